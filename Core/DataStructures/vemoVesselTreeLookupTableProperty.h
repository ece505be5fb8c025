#ifndef vemoVesselTreeLookupTableProperty_h
#define vemoVesselTreeLookupTableProperty_h

#include "vemoBaseProperty.h"
#include "vemoVesselTreeLookupTable.h"

namespace vemo
{
/** The colour scheme of a vessel tree node (property "VesselTreeLookupTable").
 *
 * Assignment takes over the editable colours (the list of all colours) and
 * the shared material of the other property's table into a new table, so the
 * colours for invisible and unknown vessels and the colours that are in no
 * material list keep their defaults. Clone() holds a clone of the table. */
class VesselTreeLookupTableProperty : public BaseProperty
{
public:
  vemoClassMacro(VesselTreeLookupTableProperty, BaseProperty);
  vemoNewMacro(Self);
  static Pointer
  New(VesselTreeLookupTable * table);

  /** Marks the property modified when the table differs. */
  virtual void
  SetValue(VesselTreeLookupTable::Pointer table);
  virtual VesselTreeLookupTable *
  GetValue() const;

  /** The printed table, or "(null)". */
  std::string
  GetValueAsString() const override;

  /** The later of its own and its table's modified time: a table changed in
   * place (recoloured) counts as a change of the property. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  VesselTreeLookupTableProperty() = default;
  ~VesselTreeLookupTableProperty() override = default;
  /** Both without a table, or both tables equal. */
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  VesselTreeLookupTable::Pointer m_LookupTable;
};
} // namespace vemo

#endif
