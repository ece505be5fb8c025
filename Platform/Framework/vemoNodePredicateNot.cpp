/*
 * Builds the negating predicate and refuses to build one without a child.
 */
#include "vemoNodePredicateNot.h"

namespace vemo
{
NodePredicateNot::Pointer
NodePredicateNot::New(const NodePredicateBase * predicate)
{
  if (predicate == nullptr)
  {
    // Throwing here keeps m_Predicate non-null, which CheckNode relies on when it calls the child
    // without a test.
    vemoGenericExceptionMacro(<< "NodePredicateNot needs a predicate to negate");
  }
  Pointer result = new NodePredicateNot(predicate);
  result->UnRegister();
  return result;
}
} // namespace vemo
