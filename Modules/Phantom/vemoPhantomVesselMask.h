#ifndef vemoPhantomVesselMask_h
#define vemoPhantomVesselMask_h

#include <cstdint>
#include <vector>

#include "vemoPhantomCase.h"

namespace vemo
{
/** Voxelises phantom vessels as tubes on a phantom grid, the mask a vessel
 * segmentation of the case would give.
 *
 * A vessel's tube is the union of a ball around every sample (radius half the
 * sample's diameter) and, between consecutive samples a and b, the truncated
 * cone bounded by the planes through a and b perpendicular to ab, whose radius
 * runs linearly from a's radius to b's. A voxel belongs to the tube when its
 * centre lies inside or on that union; the test is exact per voxel. Each
 * segment is visited only within the bounding box of its two balls, so the
 * work grows with the tubes' volume, not with the grid.
 *
 * Tree masks are clipped to the liver, as a segmentation of the liver's vessels
 * usually is, except the root vessel: the roots enter the liver from outside,
 * and keeping the root whole keeps its entry a free, rounded end of the mask
 * where the true tree starts. A diameter below zero counts as zero. */
class PhantomVesselMask
{
public:
  /** Sets to 1 every voxel of `mask` (the volume's grid, x fastest) whose
   * centre lies inside the vessel's tube. Refuses (std::invalid_argument) a
   * mask of the wrong size. */
  static void
  AddVessel(const PhantomVolume & volume, const PhantomVessel & vessel, std::vector<std::uint8_t> & mask);

  /** The tree's tubes (0/1) on the volume's grid, clipped to `volume.liver`
   * except the root vessel (parentId -1). Refuses (std::invalid_argument) a
   * volume without its liver mask. */
  static std::vector<std::uint8_t>
  Make(const PhantomVolume & volume, const PhantomTree & tree);
};
} // namespace vemo

#endif
