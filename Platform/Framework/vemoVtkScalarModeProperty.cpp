/*
 * Stores a VTK scalar mode as an integer from 0 to 4 and converts it to and from its text name
 * through one table, whose positions are the VTK mode numbers.
 */
#include "vemoVtkScalarModeProperty.h"

#include <array>

namespace vemo
{
namespace
{
const std::array<const char *, 5> modeNames = { "Default", "PointData", "CellData", "PointFieldData", "CellFieldData" };
}

VtkScalarModeProperty::Pointer
VtkScalarModeProperty::New(int vtkScalarMode)
{
  Pointer property = New();
  property->SetValue(vtkScalarMode);
  return property;
}

bool
VtkScalarModeProperty::SetValue(int vtkScalarMode)
{
  if (vtkScalarMode < 0 || vtkScalarMode >= static_cast<int>(modeNames.size()))
  {
    return false;
  }
  // Setting the same mode again does not mark the property modified.
  if (m_Mode != vtkScalarMode)
  {
    m_Mode = vtkScalarMode;
    this->Modified();
  }
  return true;
}

bool
VtkScalarModeProperty::SetValue(const std::string & name)
{
  for (std::size_t i = 0; i < modeNames.size(); ++i)
  {
    if (name == modeNames[i])
    {
      return this->SetValue(static_cast<int>(i));
    }
  }
  return false;
}

std::string
VtkScalarModeProperty::GetValueAsString() const
{
  // m_Mode is only ever set through SetValue's range check or its default of 0, so the index stays
  // within the table.
  return modeNames[m_Mode];
}

bool
VtkScalarModeProperty::IsEqual(const BaseProperty & other) const
{
  return m_Mode == static_cast<const VtkScalarModeProperty &>(other).m_Mode;
}

bool
VtkScalarModeProperty::Assign(const BaseProperty & other)
{
  return this->SetValue(static_cast<const VtkScalarModeProperty &>(other).m_Mode);
}
} // namespace vemo
