/*
 * Wraps a vtkLookupTable built with VTK defaults at construction, forwarding colour queries and
 * calling Modified() on changes made through the wrapper. Equality compares entries and table
 * range; assignment and cloning deep-copy the VTK table, so copies share no state.
 */
#include "vemoLookupTable.h"

#include <vtkLookupTable.h>

namespace vemo
{
LookupTable::LookupTable()
  : m_LookupTable(vtkSmartPointer<vtkLookupTable>::New())
{
  m_LookupTable->Build();
}

LookupTable::~LookupTable() = default;

vtkLookupTable *
LookupTable::GetVtkLookupTable() const
{
  return m_LookupTable;
}

void
LookupTable::SetVtkLookupTable(vtkLookupTable * table)
{
  // Null is ignored; the given table is held by reference, so changes made on it directly bypass
  // Modified().
  if (table != nullptr && table != m_LookupTable.GetPointer())
  {
    m_LookupTable = table;
    this->Modified();
  }
}

void
LookupTable::GetColor(double value, double rgb[3]) const
{
  m_LookupTable->GetColor(value, rgb);
}

void
LookupTable::GetTableValue(int index, double rgba[4]) const
{
  m_LookupTable->GetTableValue(index, rgba);
}

void
LookupTable::SetTableValue(int index, const double rgba[4])
{
  // Out-of-range indices are ignored without touching the modified time.
  if (index < 0 || index >= m_LookupTable->GetNumberOfTableValues())
  {
    return;
  }
  m_LookupTable->SetTableValue(index, rgba);
  this->Modified();
}

void
LookupTable::ChangeOpacityForAll(double opacity)
{
  const vtkIdType count = m_LookupTable->GetNumberOfTableValues();
  for (vtkIdType i = 0; i < count; ++i)
  {
    // Modified() runs once per entry, not once for the whole pass.
    this->ChangeOpacity(static_cast<int>(i), opacity);
  }
}

void
LookupTable::ChangeOpacity(int index, double opacity)
{
  if (index < 0 || index >= m_LookupTable->GetNumberOfTableValues())
  {
    return;
  }
  double rgba[4];
  m_LookupTable->GetTableValue(index, rgba);
  rgba[3] = opacity;
  m_LookupTable->SetTableValue(index, rgba);
  this->Modified();
}

bool
LookupTable::operator==(const LookupTable & other) const
{
  // The same VTK table is equal at once; otherwise equality needs the same count, table range and
  // every RGBA component exactly, and no other table setting is compared.
  vtkLookupTable * a = m_LookupTable;
  vtkLookupTable * b = other.m_LookupTable;
  if (a == b)
  {
    return true;
  }
  if (a->GetNumberOfTableValues() != b->GetNumberOfTableValues())
  {
    return false;
  }
  const double * rangeA = a->GetTableRange();
  const double * rangeB = b->GetTableRange();
  if (rangeA[0] != rangeB[0] || rangeA[1] != rangeB[1])
  {
    return false;
  }
  for (vtkIdType i = 0; i < a->GetNumberOfTableValues(); ++i)
  {
    double rgbaA[4];
    double rgbaB[4];
    a->GetTableValue(i, rgbaA);
    b->GetTableValue(i, rgbaB);
    for (int c = 0; c < 4; ++c)
    {
      if (rgbaA[c] != rgbaB[c])
      {
        return false;
      }
    }
  }
  return true;
}

LookupTable &
LookupTable::operator=(const LookupTable & other)
{
  if (this != &other)
  {
    // Copies into a fresh table rather than the held one, so a table shared through
    // SetVtkLookupTable is left untouched.
    auto copy = vtkSmartPointer<vtkLookupTable>::New();
    copy->DeepCopy(other.m_LookupTable);
    m_LookupTable = copy;
    this->Modified();
  }
  return *this;
}

itk::LightObject::Pointer
LookupTable::InternalClone() const
{
  // CreateAnother gives an instance of the dynamic class; the copy then goes through operator=, so
  // the clone owns its own deep-copied VTK table.
  itk::LightObject::Pointer another = this->CreateAnother();
  auto * table = dynamic_cast<LookupTable *>(another.GetPointer());
  if (table == nullptr)
  {
    vemoExceptionMacro(<< "cannot clone a lookup table of class " << this->GetNameOfClass());
  }
  *table = *this;
  return another;
}
} // namespace vemo
