#ifndef vemoPlanningPlausibility_h
#define vemoPlanningPlausibility_h

#include <string>

#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Checks that catch a planning step's result that is most likely the fruit
 * of a wrong input, such as the organ mask chosen where a margin or a vessel
 * mask belongs: a safety margin covering (nearly) the whole organ, a proposal
 * resecting more than nine tenths of the organ, a vessel tree built from a
 * mask that fills half the organ or more.
 *
 * Takes images (masks: voxels above 0 are inside; two masks are compared by
 * the world position of each voxel, so their grids may differ) and proposal
 * descriptors. Gives a sentence for the clinician naming what is implausible,
 * or an empty string when nothing is. Refuses nothing: a missing or empty
 * input gives an empty string (the steps refuse those themselves). Any
 * thread; reads the voxels only. */
class PlanningPlausibility
{
public:
  /** Above these shares a result is implausible. */
  static constexpr double MaximalMarginShareOfOrgan = 0.9;
  static constexpr double MaximalResectedShare = 0.9;
  static constexpr double MaximalVesselShareOfOrgan = 0.5;

  /** The share (0 to 1) of the organ's voxels that lie inside the mask; 0
   * for an empty organ. */
  static double
  ShareOfOrganCovered(const Image * organ, const Image * mask);

  /** The mask's voxels above 0 counted. */
  static std::size_t
  CountInside(const Image * mask);

  /** A margin covering more than MaximalMarginShareOfOrgan of the organ. */
  static std::string
  MarginProblem(const Image * organ, const Image * margin);

  /** A proposal resecting more than MaximalResectedShare of its labels' volume. */
  static std::string
  ResectionProblem(const ResectionProposalDescriptorProperty * descriptor);

  /** A vessel mask that is marked or named as the organ (`isOrganMask`), or
   * whose inside is MaximalVesselShareOfOrgan of the organ's or more. */
  static std::string
  VesselMaskProblem(const Image * mask, bool isOrganMask, const Image * organ);
};
} // namespace vemo

#endif
