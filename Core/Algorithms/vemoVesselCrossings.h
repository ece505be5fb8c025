#ifndef vemoVesselCrossings_h
#define vemoVesselCrossings_h

#include <functional>
#include <vector>

#include "vemoCuttingSurface.h"
#include "vemoImage.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Where the centre lines of a vessel tree cross a cut: the vessels a surgeon
 * must ligate.
 *
 * Takes a vessel tree (world mm), the side test of the cut (a function whose
 * value is > 0 on one side and <= 0 on the other; CuttingSurface::SideOf, the
 * test that labels the proposal's voxels) and the organ mask (a 3D image, a
 * voxel above 0 being organ). Every pair of consecutive samples of a vessel
 * on different sides is a crossing, and so is a vessel's first sample on the
 * other side than its parent's last sample (the joint of the branch). The
 * crossing point lies where the side value, taken linear between the two
 * samples, is 0; its diameter is interpolated in the same proportion. Only
 * crossings whose point's nearest organ voxel centre is organ count.
 *
 * Each crossing says whether it is the first on the way from the root: no
 * earlier sample pair of its vessel and no ancestor vessel crosses the cut
 * inside the organ. Everything beyond such a crossing is cut off from the
 * root's side.
 *
 * Refuses nothing: an empty or null tree, a null side test or an organ that is
 * missing or not 3D give no crossing. */
class VesselCrossings
{
public:
  struct Crossing
  {
    /** The vessel's blood vessel type (VesselClassification::BloodVesselType). */
    int type = 0;
    /** The vessel's id. */
    int vessel = 0;
    /** Diameter (mm) at the crossing point, interpolated between the samples. */
    double diameterMm = 0.0;
    /** The crossing point (world mm). */
    Point3D point;
    /** Index of the sample before the crossing in the vessel's samples; -1 for
     * the joint from the parent's last sample to the vessel's first. */
    int sample = 0;
    /** True when the earlier sample (nearer the root) lies on the side > 0. */
    bool fromPositiveSide = false;
    /** No crossing lies between it and the root (see the class description). */
    bool firstOnPath = false;
  };

  using SideTest = std::function<double(const Point3D &)>;

  /** Every crossing, in the tree's preorder, and along each vessel from its
   * first sample. */
  static std::vector<Crossing>
  Find(const VesselTreeHandle & tree, const SideTest & side, const Image * organ);

  /** Find() with the side test of a fitted cutting surface (none when it is
   * null or not fitted). */
  static std::vector<Crossing>
  Find(const VesselTreeHandle & tree, const CuttingSurface * cut, const Image * organ);

  /** Orders crossings by diameter, largest first (ties keep their order). */
  static void
  SortLargestFirst(std::vector<Crossing> & crossings);
};
} // namespace vemo

#endif
