#ifndef vemoLookupTableProperty_h
#define vemoLookupTableProperty_h

#include "vemoBaseProperty.h"
#include "vemoLookupTable.h"

namespace vemo
{
/** A node's colour table ("LookupTable").
 *
 * Assignment (and so Clone()) gives the property a copy of the other's
 * table, or no table when the other has none; an equal table is kept as it
 * is. Sharing one table between properties is explicit: SetLookupTable()
 * with the other's table. */
class LookupTableProperty : public BaseProperty
{
public:
  vemoClassMacro(LookupTableProperty, BaseProperty);
  vemoNewMacro(Self);
  static Pointer
  New(LookupTable * table);

  LookupTable *
  GetLookupTable() const
  {
    return m_LookupTable;
  }
  LookupTable *
  GetValue() const
  {
    return m_LookupTable;
  }
  /** Marks the property modified when the table differs. */
  virtual void
  SetLookupTable(LookupTable * table);
  void
  SetValue(LookupTable * table)
  {
    this->SetLookupTable(table);
  }

  std::string
  GetValueAsString() const override;

  /** The later of its own and its table's modified time: a table changed in
   * place (recoloured) counts as a change of the property. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  LookupTableProperty() = default;
  ~LookupTableProperty() override = default;
  /** Both without a table, or both tables equal. */
  bool
  IsEqual(const BaseProperty & other) const override;
  bool
  Assign(const BaseProperty & other) override;

private:
  LookupTable::Pointer m_LookupTable;
};
} // namespace vemo

#endif
