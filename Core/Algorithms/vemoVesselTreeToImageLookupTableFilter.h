#ifndef vemoVesselTreeToImageLookupTableFilter_h
#define vemoVesselTreeToImageLookupTableFilter_h

#include "vemoLevelWindow.h"
#include "vemoVesselTreeToLookupTableFilter.h"

namespace vemo
{
/** Computes a 256-entry colour table for label images whose labels are
 * segment values (supply areas labelled by segment): entry 0 the colour for
 * invisible vessels, entry 1 the portal vein colour and entries 2 to 27 the
 * segment colours, the latter half transparent. The colours come from the
 * data node's table as for the vessel table; the node is not changed. */
class VesselTreeToImageLookupTableFilter : public VesselTreeToLookupTableFilter
{
public:
  vemoClassMacro(VesselTreeToImageLookupTableFilter, VesselTreeToLookupTableFilter);
  vemoNewMacro(Self);

  /** Number of entries of the image table. */
  static constexpr int NumberOfEntries = 256;

  void
  FillLookupTable(VesselTreeLookupTable * table) override;

  /** The grey-value window matching the table: range and window 0 to 255, fixed. */
  const LevelWindow &
  GetLevelWindow() const
  {
    return m_LevelWindow;
  }

protected:
  VesselTreeToImageLookupTableFilter();
  ~VesselTreeToImageLookupTableFilter() override = default;

private:
  LevelWindow m_LevelWindow;
};
} // namespace vemo

#endif
