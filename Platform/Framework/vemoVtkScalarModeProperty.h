#ifndef vemoVtkScalarModeProperty_h
#define vemoVtkScalarModeProperty_h

#include "vemoBaseProperty.h"

namespace vemo
{
/** Which scalars a VTK mapper colours by ("scalar mode"): one of VTK's scalar
 * modes 0 default, 1 point data, 2 cell data, 3 point field data, 4 cell field
 * data. Text form: "Default", "PointData", "CellData", "PointFieldData",
 * "CellFieldData". */
class VtkScalarModeProperty : public BaseProperty
{
public:
  vemoClassMacro(VtkScalarModeProperty, BaseProperty);
  vemoNewMacro(Self);
  static Pointer
  New(int vtkScalarMode);

  int
  GetVtkScalarMode() const
  {
    return m_Mode;
  }
  int
  GetValue() const
  {
    return m_Mode;
  }
  /** False (and no change) for a value outside 0 to 4. */
  bool
  SetValue(int vtkScalarMode);
  /** False (and no change) for an unknown name. */
  bool
  SetValue(const std::string & name);
  void
  SetScalarModeToDefault()
  {
    this->SetValue(0);
  }
  void
  SetScalarModeToPointData()
  {
    this->SetValue(1);
  }
  void
  SetScalarModeToCellData()
  {
    this->SetValue(2);
  }
  void
  SetScalarModeToPointFieldData()
  {
    this->SetValue(3);
  }
  void
  SetScalarModeToCellFieldData()
  {
    this->SetValue(4);
  }

  std::string
  GetValueAsString() const override;

protected:
  VtkScalarModeProperty() = default;
  ~VtkScalarModeProperty() override = default;
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  int m_Mode = 0;
};
} // namespace vemo

#endif
