/*
 * Combines child predicates with logical AND, checking them in order and stopping at the first one
 * that rejects the node.
 */
#include "vemoNodePredicateAnd.h"

#include <algorithm>

namespace vemo
{
NodePredicateAnd::Pointer
NodePredicateAnd::New(const NodePredicateBase * first, const NodePredicateBase * second)
{
  Pointer predicate = New();
  predicate->AddPredicate(first);
  predicate->AddPredicate(second);
  return predicate;
}

bool
NodePredicateAnd::CheckNode(const DataNode * node) const
{
  if (node == nullptr)
  {
    return false;
  }
  const auto check = [node](const NodePredicateBase::ConstPointer & child) { return child->CheckNode(node); };
  // std::all_of is true on an empty range, so the explicit emptiness test makes an AND without
  // children reject every node.
  return !m_Children.empty() && std::all_of(m_Children.begin(), m_Children.end(), check);
}
} // namespace vemo
