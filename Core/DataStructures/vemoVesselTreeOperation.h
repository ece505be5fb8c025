#ifndef vemoVesselTreeOperation_h
#define vemoVesselTreeOperation_h

#include "vemoOperation.h"

namespace vemo
{
/** An undoable picking operation on a vessel tree data object, carrying the
 * id of the vessel it concerns. The data object executes the types below on
 * time step 0. */
class VesselTreeOperation : public Operation
{
public:
  /** Picks the vessel (activates it according to the activation mode). */
  static constexpr OperationType OpPickVessel = 705;
  /** Clears the pick. */
  static constexpr OperationType OpClearPick = 805;
  /** Toggles the vessel in a multiple pick. */
  static constexpr OperationType OpTogglePick = 703;

  VesselTreeOperation(OperationType operationType, int vesselId)
    : Operation(operationType)
    , m_VesselId(vesselId)
  {
  }

  int
  GetVesselId() const
  {
    return m_VesselId;
  }
  void
  SetVesselId(const int & vesselId)
  {
    m_VesselId = vesselId;
  }

private:
  int m_VesselId;
};
} // namespace vemo

#endif
