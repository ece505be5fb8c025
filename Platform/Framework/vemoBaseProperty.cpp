/*
 * Class-checked comparison, assignment and cloning shared by all properties. Subclasses supply
 * IsEqual and Assign, which are reached only after the dynamic classes match.
 */
#include "vemoBaseProperty.h"

#include <typeinfo>

namespace vemo
{
std::string
BaseProperty::GetValueAsString() const
{
  return "n/a";
}

bool
BaseProperty::operator==(const BaseProperty & other) const
{
  return typeid(*this) == typeid(other) && this->IsEqual(other);
}

bool
BaseProperty::AssignProperty(const BaseProperty & other)
{
  if (typeid(*this) != typeid(other))
  {
    return false;
  }
  // Self-assignment succeeds without calling Assign, so the value is not touched.
  if (this == &other)
  {
    return true;
  }
  return this->Assign(other);
}

BaseProperty::Pointer
BaseProperty::Clone() const
{
  return dynamic_cast<BaseProperty *>(this->InternalClone().GetPointer());
}

itk::LightObject::Pointer
BaseProperty::InternalClone() const
{
  itk::LightObject::Pointer another = this->CreateAnother();
  auto * property = dynamic_cast<BaseProperty *>(another.GetPointer());
  // Cloning throws when CreateAnother does not give a property or Assign refuses the value.
  if (property == nullptr || !property->AssignProperty(*this))
  {
    vemoExceptionMacro(<< "cannot clone a property of class " << this->GetNameOfClass());
  }
  return another;
}
} // namespace vemo
