#ifndef vemoVesselTreeLookupTableProperty_h
#define vemoVesselTreeLookupTableProperty_h

#include "vemoBaseProperty.h"
#include "vemoVesselTreeLookupTable.h"

namespace vemo
{
/** The colour scheme of a vessel tree node (property "VesselTreeLookupTable").
 *
 * Assignment (and so Clone()) gives the property a copy of the other's
 * table: every colour and a copy of its shared material, so that editing
 * either table or material later leaves the other as it was; no table when
 * the other has none; an equal table is kept as it is. Sharing one table
 * between properties is explicit: SetValue() with the other's table. */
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

private:
  VesselTreeLookupTable::Pointer m_LookupTable;
};
} // namespace vemo

#endif
