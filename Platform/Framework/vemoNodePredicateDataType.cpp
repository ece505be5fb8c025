/*
 * Matches nodes by the exact class name of their data, so data of a subclass with another name
 * does not match.
 */
#include "vemoNodePredicateDataType.h"

namespace vemo
{
NodePredicateDataType::Pointer
NodePredicateDataType::New(const std::string & className)
{
  Pointer predicate = new NodePredicateDataType(className);
  // UnRegister drops the new object's initial reference, leaving the returned smart pointer as its
  // only owner.
  predicate->UnRegister();
  return predicate;
}

bool
NodePredicateDataType::CheckNode(const DataNode * node) const
{
  return node != nullptr && node->GetData() != nullptr && m_ClassName == node->GetData()->GetNameOfClass();
}
} // namespace vemo
