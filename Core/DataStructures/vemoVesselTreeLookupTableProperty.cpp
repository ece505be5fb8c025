#include "vemoVesselTreeLookupTableProperty.h"

#include <algorithm>
#include <vtkLookupTable.h>

#include <sstream>

namespace vemo
{
VesselTreeLookupTableProperty::Pointer
VesselTreeLookupTableProperty::New(VesselTreeLookupTable * table)
{
  Pointer property = New();
  property->SetValue(table);
  return property;
}

void
VesselTreeLookupTableProperty::SetValue(VesselTreeLookupTable::Pointer table)
{
  if (m_LookupTable != table)
  {
    m_LookupTable = table;
    this->Modified();
  }
}

VesselTreeLookupTable *
VesselTreeLookupTableProperty::GetValue() const
{
  return m_LookupTable;
}

std::string
VesselTreeLookupTableProperty::GetValueAsString() const
{
  if (m_LookupTable.IsNull())
  {
    return "(null)";
  }
  std::ostringstream out;
  out << m_LookupTable->GetNameOfClass() << " with " << m_LookupTable->GetVtkLookupTable()->GetNumberOfTableValues()
      << " colors";
  return out.str();
}

bool
VesselTreeLookupTableProperty::IsEqual(const BaseProperty & other) const
{
  const VesselTreeLookupTable * otherTable = static_cast<const Self &>(other).m_LookupTable;
  if (m_LookupTable.IsNull() || otherTable == nullptr)
  {
    return m_LookupTable.IsNull() && otherTable == nullptr;
  }
  return *m_LookupTable == *otherTable;
}

bool
VesselTreeLookupTableProperty::Assign(const BaseProperty & other)
{
  const VesselTreeLookupTable * otherTable = static_cast<const Self &>(other).m_LookupTable;
  if (otherTable != nullptr)
  {
    auto table = VesselTreeLookupTable::New();
    table->SetSharedMaterialProperties(otherTable->GetSharedMaterialProperties());
    table->SetColorsFromMaterialProperties(otherTable->GetColorsAsMaterialProperties());
    this->SetValue(table);
  }
  return true;
}

itk::LightObject::Pointer
VesselTreeLookupTableProperty::InternalClone() const
{
  Pointer clone = dynamic_cast<Self *>(this->CreateAnother().GetPointer());
  if (clone.IsNull())
  {
    vemoExceptionMacro(<< "cannot clone a property of class " << this->GetNameOfClass());
  }
  if (m_LookupTable.IsNotNull())
  {
    clone->SetValue(m_LookupTable->Clone());
  }
  return clone.GetPointer();
}

itk::ModifiedTimeType
VesselTreeLookupTableProperty::GetMTime() const
{
  const itk::ModifiedTimeType own = Superclass::GetMTime();
  return m_LookupTable.IsNotNull() ? std::max(own, m_LookupTable->GetMTime()) : own;
}
} // namespace vemo
