/*
 * Holds one vessel tree lookup table as a node property. SetValue stores the pointer and marks the
 * property modified only on change. Assign gives this property its own copy of the other's table
 * and shared material unless both are already equal. GetMTime folds in the table's own time, so
 * recolouring a table in place counts as a change.
 */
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
  // The other property is taken to be of this class.
  const VesselTreeLookupTable * otherTable = static_cast<const Self &>(other).m_LookupTable;
  if (m_LookupTable.IsNull() || otherTable == nullptr)
  {
    // Two missing tables are equal; one missing and one present are not.
    return m_LookupTable.IsNull() && otherTable == nullptr;
  }
  return *m_LookupTable == *otherTable;
}

bool
VesselTreeLookupTableProperty::Assign(const BaseProperty & other)
{
  if (this->IsEqual(other))
  {
    return true;
  }
  const VesselTreeLookupTable * otherTable = static_cast<const Self &>(other).m_LookupTable;
  VesselTreeLookupTable::Pointer table;
  if (otherTable != nullptr)
  {
    // The table's own copy shares the material; the property's copy does not.
    table = otherTable->Clone();
    if (const Material * material = otherTable->GetSharedMaterialProperties())
    {
      BaseProperty::Pointer copy = material->Clone();
      // Clone hands back a BaseProperty, hence the cast back to Material.
      table->SetSharedMaterialProperties(dynamic_cast<Material *>(copy.GetPointer()));
    }
  }
  // When the other has no table, table stays null and this clears the property.
  this->SetValue(table);
  return true;
}

itk::ModifiedTimeType
VesselTreeLookupTableProperty::GetMTime() const
{
  const itk::ModifiedTimeType own = Superclass::GetMTime();
  // For example, own time 40 and table time 55 give 55.
  return m_LookupTable.IsNotNull() ? std::max(own, m_LookupTable->GetMTime()) : own;
}
} // namespace vemo
