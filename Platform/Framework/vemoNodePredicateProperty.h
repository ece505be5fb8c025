#ifndef vemoNodePredicateProperty_h
#define vemoNodePredicateProperty_h

#include <string>

#include "vemoNodePredicateBase.h"

namespace vemo
{
/** True for nodes that have a (global) property of the given name and, when a
 * value property is given, whose property equals it (same class and value). */
class NodePredicateProperty : public NodePredicateBase
{
public:
  vemoClassMacro(NodePredicateProperty, NodePredicateBase);
  static Pointer
  New(const std::string & name, const BaseProperty * value = nullptr);

  bool
  CheckNode(const DataNode * node) const override;

protected:
  NodePredicateProperty(const std::string & name, const BaseProperty * value);
  ~NodePredicateProperty() override = default;

private:
  std::string m_Name;
  BaseProperty::ConstPointer m_Value;
};
} // namespace vemo

#endif
