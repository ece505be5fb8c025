#ifndef vemoVesselTreeSteps_h
#define vemoVesselTreeSteps_h

#include <array>

#include "vemoPointSet.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** The vessel tree filters as one call each, for hosts that hold a tree rather
 * than a pipeline (the command line, batch runs): transform, prune, clip by a
 * plane and sample into a point set.
 *
 * Takes a tree (time step 0) and gives a new tree or point set; the given tree
 * is never changed. Refuses a null tree (std::runtime_error) and unusable
 * parameters (std::invalid_argument), each with a message for the user. */
class VesselTreeSteps
{
public:
  /** Every element position p becomes M p for the 4x4 matrix M given row by
   * row. Refuses a matrix whose last row is not 0 0 0 1 (no affine transform)
   * and numbers that are not finite. */
  static VesselTreeHandle
  Transform(const VesselTreeHandle & tree, const std::array<double, 16> & rowMajor);

  /** Removes terminal branches whose relevance is below the threshold (one
   * pass of RelevanceVesselTreeCleaner). */
  static VesselTreeHandle
  Prune(const VesselTreeHandle & tree, float threshold);

  /** Smooths centre lines and diameters along every vessel, `iterations`
   * passes of VesselTreeToSmoothedVesselTreeFilter; the ends of every vessel stay. */
  static VesselTreeHandle
  Smooth(const VesselTreeHandle & tree, unsigned int iterations);

  /** Cuts the vessels where they cross the plane through `origin` with normal
   * `normal`; pieces on the side the normal points to get `status`, the others
   * keep theirs. Refuses a zero or non-finite normal or origin. */
  static VesselTreeHandle
  ClipAbovePlane(const VesselTreeHandle & tree,
                 const Point3D & origin,
                 const Vector3D & normal,
                 VesselClassification::ResectionStatus status);

  /** The distinct element positions of the vessels that the selection type of
   * VesselTreeTypeToPointSetFilter chooses. */
  static PointSet::Pointer
  Points(const VesselTreeHandle & tree, int selectionType);
};
} // namespace vemo

#endif
