/*
 * Holds the children that the AND and OR predicates evaluate, filled through AddPredicate.
 */
#ifndef vemoNodePredicateCompositeBase_h
#define vemoNodePredicateCompositeBase_h

#include <vector>

#include "vemoNodePredicateBase.h"

namespace vemo
{
/** A predicate combining other predicates (null children are ignored). */
class NodePredicateCompositeBase : public NodePredicateBase
{
public:
  vemoClassMacro(NodePredicateCompositeBase, NodePredicateBase);

  void
  AddPredicate(const NodePredicateBase * predicate)
  {
    // A null child is dropped, so the subclasses' CheckNode can call every stored child without
    // testing it.
    if (predicate != nullptr)
    {
      m_Children.emplace_back(predicate);
    }
  }

protected:
  NodePredicateCompositeBase() = default;
  ~NodePredicateCompositeBase() override = default;

  // The smart pointers keep each child alive as long as the composite.
  std::vector<NodePredicateBase::ConstPointer> m_Children;
};
} // namespace vemo

#endif
