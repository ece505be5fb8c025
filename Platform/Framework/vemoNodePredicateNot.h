#ifndef vemoNodePredicateNot_h
#define vemoNodePredicateNot_h

#include "vemoNodePredicateBase.h"

namespace vemo
{
/** True for a node that the child predicate rejects (false for a null node). */
class NodePredicateNot : public NodePredicateBase
{
public:
  vemoClassMacro(NodePredicateNot, NodePredicateBase);
  /** Throws itk::ExceptionObject without a child predicate. */
  static Pointer
  New(const NodePredicateBase * predicate);

  bool
  CheckNode(const DataNode * node) const override
  {
    return node != nullptr && !m_Predicate->CheckNode(node);
  }

protected:
  explicit NodePredicateNot(const NodePredicateBase * predicate)
    : m_Predicate(predicate)
  {
  }
  ~NodePredicateNot() override = default;

private:
  NodePredicateBase::ConstPointer m_Predicate;
};
} // namespace vemo

#endif
