/*
 * Keeps a counted reference to an ITK object as a property. Setting it marks the property modified
 * only when a different object is given. Equality compares object identity, and assignment copies
 * the reference, so both properties share one object.
 */
#include "vemoSmartPointerProperty.h"

#include <sstream>

namespace vemo
{
SmartPointerProperty::Pointer
SmartPointerProperty::New(itk::Object * object)
{
  Pointer property = New();
  property->SetSmartPointer(object);
  return property;
}

void
SmartPointerProperty::SetSmartPointer(itk::Object * object)
{
  // Setting the same object again leaves the modified time untouched, so observers see no change.
  if (m_Object.GetPointer() != object)
  {
    m_Object = object;
    this->Modified();
  }
}

std::string
SmartPointerProperty::GetValueAsString() const
{
  if (m_Object.IsNull())
  {
    return "(null)";
  }
  std::ostringstream out;
  out << m_Object->GetNameOfClass() << " (" << m_Object.GetPointer() << ")";
  return out.str();
}

bool
SmartPointerProperty::IsEqual(const BaseProperty & other) const
{
  // Compares addresses, not contents. The cast is unchecked, so `other` must be a
  // SmartPointerProperty.
  return m_Object == static_cast<const SmartPointerProperty &>(other).m_Object;
}

bool
SmartPointerProperty::Assign(const BaseProperty & other)
{
  this->SetSmartPointer(static_cast<const SmartPointerProperty &>(other).m_Object);
  return true;
}
} // namespace vemo
