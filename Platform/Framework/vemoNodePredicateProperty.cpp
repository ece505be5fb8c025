/*
 * Tests a node for a property of a given name and, when a value was given, for equality with that
 * value.
 */
#include "vemoNodePredicateProperty.h"

namespace vemo
{
NodePredicateProperty::NodePredicateProperty(const std::string & name, const BaseProperty * value)
  : m_Name(name)
  , m_Value(value)
{
}

NodePredicateProperty::Pointer
NodePredicateProperty::New(const std::string & name, const BaseProperty * value)
{
  Pointer predicate = new NodePredicateProperty(name, value);
  predicate->UnRegister();
  return predicate;
}

bool
NodePredicateProperty::CheckNode(const DataNode * node) const
{
  if (node == nullptr)
  {
    return false;
  }
  // A missing property rejects the node, whatever value is wanted.
  const BaseProperty * property = node->GetProperty(m_Name);
  if (property == nullptr)
  {
    return false;
  }
  // With no value given, having the property is enough; otherwise the BaseProperty equality
  // operator decides.
  return m_Value.IsNull() || *property == *m_Value;
}
} // namespace vemo
