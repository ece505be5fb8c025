#ifndef vemoVesselTreeSelectionOperation_h
#define vemoVesselTreeSelectionOperation_h

#include <vector>

#include "vemoVesselTreeOperation.h"

namespace vemo
{
/** Puts the selection of a vessel tree data object back as it was: the
 * picked vessel (the operation's vessel id, ErrorId for none) and exactly
 * which vessels are active, on time step 0, without applying the activation
 * mode. Interactors take it, captured before they change the selection, as
 * the undo operation of that change: a pick alone cannot bring back a
 * selection that several picks built. */
class VesselTreeSelectionOperation : public VesselTreeOperation
{
public:
  static constexpr OperationType OpRestoreSelection = 706;

  VesselTreeSelectionOperation(int pickedVesselId, std::vector<int> activeVesselIds)
    : VesselTreeOperation(OpRestoreSelection, pickedVesselId)
    , m_ActiveVesselIds(std::move(activeVesselIds))
  {
  }

  const std::vector<int> &
  GetActiveVesselIds() const
  {
    return m_ActiveVesselIds;
  }

private:
  std::vector<int> m_ActiveVesselIds;
};
} // namespace vemo

#endif
