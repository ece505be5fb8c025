/*
 * Combines child predicates with logical OR, checking them in order and stopping at the first one
 * that accepts the node.
 */
#include "vemoNodePredicateOr.h"

#include <algorithm>

namespace vemo
{
NodePredicateOr::Pointer
NodePredicateOr::New(const NodePredicateBase * first, const NodePredicateBase * second)
{
  Pointer predicate = New();
  predicate->AddPredicate(first);
  predicate->AddPredicate(second);
  return predicate;
}

bool
NodePredicateOr::CheckNode(const DataNode * node) const
{
  if (node == nullptr)
  {
    return false;
  }
  const auto check = [node](const NodePredicateBase::ConstPointer & child) { return child->CheckNode(node); };
  // std::any_of is false on an empty range, so an OR without children rejects every node.
  return std::any_of(m_Children.begin(), m_Children.end(), check);
}
} // namespace vemo
