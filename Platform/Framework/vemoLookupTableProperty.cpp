/*
 * Holds a node's colour table by smart pointer. Setting marks the property modified only when the
 * pointer changes, equality compares the tables' contents, and assignment stores a clone of the
 * other's table. Its modified time also follows the table's own, so recolouring in place counts as
 * a change.
 */
#include "vemoLookupTableProperty.h"

#include <algorithm>
#include <sstream>

#include <vtkLookupTable.h>

namespace vemo
{
LookupTableProperty::Pointer
LookupTableProperty::New(LookupTable * table)
{
  Pointer property = New();
  property->SetLookupTable(table);
  return property;
}

void
LookupTableProperty::SetLookupTable(LookupTable * table)
{
  // Compares pointers only, so setting the same table again leaves the modified time alone.
  if (m_LookupTable.GetPointer() != table)
  {
    m_LookupTable = table;
    this->Modified();
  }
}

std::string
LookupTableProperty::GetValueAsString() const
{
  if (m_LookupTable.IsNull())
  {
    return "(null)";
  }
  std::ostringstream out;
  // Example: a LookupTable of 256 entries reads "LookupTable with 256 colors".
  out << m_LookupTable->GetNameOfClass() << " with " << m_LookupTable->GetVtkLookupTable()->GetNumberOfTableValues()
      << " colors";
  return out.str();
}

bool
LookupTableProperty::IsEqual(const BaseProperty & other) const
{
  const LookupTable * otherTable = static_cast<const LookupTableProperty &>(other).m_LookupTable;
  if (m_LookupTable.IsNull() || otherTable == nullptr)
  {
    return m_LookupTable.IsNull() && otherTable == nullptr;
  }
  return *m_LookupTable == *otherTable;
}

bool
LookupTableProperty::Assign(const BaseProperty & other)
{
  if (this->IsEqual(other))
  {
    return true;
  }
  const LookupTable * otherTable = static_cast<const LookupTableProperty &>(other).m_LookupTable;
  // Stores a clone, not the same object, so later changes to the other's table do not reach this
  // one.
  this->SetLookupTable(otherTable != nullptr ? otherTable->Clone().GetPointer() : nullptr);
  return true;
}

itk::ModifiedTimeType
LookupTableProperty::GetMTime() const
{
  const itk::ModifiedTimeType own = Superclass::GetMTime();
  return m_LookupTable.IsNotNull() ? std::max(own, m_LookupTable->GetMTime()) : own;
}
} // namespace vemo
