#ifndef vemoNodePredicateDataType_h
#define vemoNodePredicateDataType_h

#include <string>

#include "vemoNodePredicateBase.h"

namespace vemo
{
/** True for nodes whose data's class name (GetNameOfClass()) is the given
 * name, e.g. "Image" or "Surface". */
class NodePredicateDataType : public NodePredicateBase
{
public:
  vemoClassMacro(NodePredicateDataType, NodePredicateBase);
  static Pointer
  New(const std::string & className);

  bool
  CheckNode(const DataNode * node) const override;

protected:
  explicit NodePredicateDataType(const std::string & className)
    : m_ClassName(className)
  {
  }
  ~NodePredicateDataType() override = default;

private:
  std::string m_ClassName;
};
} // namespace vemo

#endif
