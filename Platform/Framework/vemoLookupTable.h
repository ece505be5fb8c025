#ifndef vemoLookupTable_h
#define vemoLookupTable_h

#include <itkDataObject.h>
#include <vtkSmartPointer.h>

#include "vemoMacros.h"

class vtkLookupTable;

namespace vemo
{
/** A colour table: the framework's reference-counted wrapper of a
 * vtkLookupTable, so that tables can be pipeline outputs and node properties.
 * A new table holds a fresh vtkLookupTable with VTK's defaults. */
class LookupTable : public itk::DataObject
{
public:
  vemoClassMacro(LookupTable, itk::DataObject);
  vemoNewMacro(Self);

  vtkLookupTable *
  GetVtkLookupTable() const;
  /** Uses the given table (not a copy); a null table is ignored. */
  virtual void
  SetVtkLookupTable(vtkLookupTable * table);

  /** The colour the table gives a scalar value. */
  void
  GetColor(double value, double rgb[3]) const;
  /** Entry `index` (0 to number of colours - 1). */
  void
  GetTableValue(int index, double rgba[4]) const;
  void
  SetTableValue(int index, const double rgba[4]);
  /** Sets the alpha of every entry. */
  void
  ChangeOpacityForAll(double opacity);
  /** Sets the alpha of one entry; an index outside the table is ignored. */
  void
  ChangeOpacity(int index, double opacity);

  /** Equal number of colours, equal entries and equal table range. */
  virtual bool
  operator==(const LookupTable & other) const;
  bool
  operator!=(const LookupTable & other) const
  {
    return !(*this == other);
  }
  /** Copies the other table's VTK table (deep copy). */
  virtual LookupTable &
  operator=(const LookupTable & other);

protected:
  LookupTable();
  ~LookupTable() override;
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  vtkSmartPointer<vtkLookupTable> m_LookupTable;
};
} // namespace vemo

#endif
