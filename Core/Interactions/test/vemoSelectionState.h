/*
 * Records what picking and classifying can change in time step 0 of a VesselTreeData, so that
 * tests can compare the state before and after an action. Capture reads the picked id, then walks
 * the tree in preorder and stores each vessel's id, its two flags and its three classification
 * values. Equality compares every field in that order. The stream operator prints only the picked
 * id and the active ids, for gtest failure messages.
 */
#ifndef vemoSelectionState_h
#define vemoSelectionState_h

#include <ostream>
#include <tuple>
#include <vector>

#include "vemoVesselTreeData.h"

namespace vemo
{
namespace testselection
{
/** Everything of time step 0 that picking and classifying can change: the
 * picked id and, per vessel in preorder, its id, flags and classification. */
struct SelectionState
{
  struct VesselState
  {
    int id;
    bool active;
    bool visible;
    std::int32_t type;
    std::int32_t segment;
    std::int32_t status;

    // std::tie compares the six fields as tuples, so two states are equal only if every field
    // matches.
    bool
    operator==(const VesselState & other) const
    {
      return std::tie(id, active, visible, type, segment, status) ==
             std::tie(other.id, other.active, other.visible, other.type, other.segment, other.status);
    }
  };
  int picked = 0;
  std::vector<VesselState> vessels;

  bool
  operator==(const SelectionState & other) const
  {
    // Vector equality needs the same number of vessels in the same preorder order, not just the
    // same set of vessels.
    return picked == other.picked && vessels == other.vessels;
  }
  bool
  operator!=(const SelectionState & other) const
  {
    return !(*this == other);
  }
};

// Only active ids are printed, so a failure caused by visibility or classification shows two
// messages that look the same.
inline std::ostream &
operator<<(std::ostream & os, const SelectionState & state)
{
  os << "picked " << state.picked << ", active {";
  for (const auto & vessel : state.vessels)
  {
    if (vessel.active)
    {
      os << " " << vessel.id;
    }
  }
  return os << " }";
}

inline SelectionState
Capture(const VesselTreeData * data)
{
  SelectionState state;
  state.picked = data->GetPickedVesselId(0);
  // The handle owns the preorder iterator; each next() returns the following vessel until
  // hasNext() is false.
  VesselTreeIteratorHandle it(data->GetVesselTreeData(0)->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    const VesselProperties & p = vessel->getProperties();
    state.vessels.push_back(
      { vessel->getId(), p.isActive(), p.isVisible(), p.getBloodVesselType(), p.getSegment(), p.getResectionStatus() });
  }
  return state;
}
} // namespace testselection
} // namespace vemo

#endif
