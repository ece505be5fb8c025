#ifndef vemoSupplyAreaBasedRPG_h
#define vemoSupplyAreaBasedRPG_h

#include "vemoResectionProposalGeneratorBase.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeLookupTable.h"

namespace vemo
{
class VesselTreeData;

/** Base of the generators that derive a proposal from the supply areas of a
 * vessel tree. Adds input 2, the vessel tree, and an optional colour lookup
 * table (a new default table is used for a run when none is set). */
class SupplyAreaBasedRPG : public ResectionProposalGeneratorBase
{
public:
  vemoClassMacro(SupplyAreaBasedRPG, ResectionProposalGeneratorBase);

  using CalculationMode = VascularSupplyAreasCalculator::CalculationMode;
  using ColorListType = VesselTreeLookupTable::ColorListType;

  /** Sets input 2. */
  virtual void
  SetVesselTree(const VesselTreeData * tree);
  /** Input 2 as vessel tree data; null when absent or of another type. */
  virtual VesselTreeData *
  GetVesselTree();
  /** Stores the table; the generator is marked modified when it changes. */
  virtual void
  SetVesselTreeLookupTable(VesselTreeLookupTable * table);
  virtual VesselTreeLookupTable *
  GetVesselTreeLookupTable();

protected:
  SupplyAreaBasedRPG() = default;
  ~SupplyAreaBasedRPG() override = default;

  /** The supply areas of the organ by the vessel tree in the given mode,
   * disconnected from the calculator's pipeline. Errors of the calculator
   * (unusable segmentation or vessel tree) propagate. */
  static Image::Pointer
  ComputeSupplyAreas(const VesselTreeData * tree, const Image * organ, CalculationMode mode);

  /** The table set by SetVesselTreeLookupTable(), or a new default table
   * (which the generator does not keep). */
  VesselTreeLookupTable::Pointer
  GetLookupTableForRun() const;

  /** Sets the descriptor's colour to entry [label] of the list, narrowed to
   * float. A label without an entry (a table with a short list) gets the
   * colour for unknown vessels of `table` instead of a read past the list. */
  static void
  SetColorOfLabel(LabelDescriptor & descriptor, const ColorListType & colors, const VesselTreeLookupTable & table);

private:
  VesselTreeLookupTable::Pointer m_VesselTreeLookupTable;
};
} // namespace vemo

#endif
