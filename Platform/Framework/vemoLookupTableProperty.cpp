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
  this->SetLookupTable(static_cast<const LookupTableProperty &>(other).m_LookupTable);
  return true;
}

itk::LightObject::Pointer
LookupTableProperty::InternalClone() const
{
  Pointer clone = dynamic_cast<LookupTableProperty *>(this->CreateAnother().GetPointer());
  if (clone.IsNull())
  {
    vemoExceptionMacro(<< "cannot clone a property of class " << this->GetNameOfClass());
  }
  if (m_LookupTable.IsNotNull())
  {
    clone->SetLookupTable(m_LookupTable->Clone());
  }
  return clone.GetPointer();
}

itk::ModifiedTimeType
LookupTableProperty::GetMTime() const
{
  const itk::ModifiedTimeType own = Superclass::GetMTime();
  return m_LookupTable.IsNotNull() ? std::max(own, m_LookupTable->GetMTime()) : own;
}
} // namespace vemo
