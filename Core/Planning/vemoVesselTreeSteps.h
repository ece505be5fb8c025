#ifndef vemoVesselTreeSteps_h
#define vemoVesselTreeSteps_h

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "vemoPointSet.h"
#include "vemoVesselTreeClassificationOperation.h"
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

  /** The classifications to give to vessels; unset ones stay. */
  struct Classification
  {
    std::optional<VesselClassification::BloodVesselType> type;
    std::optional<VesselClassification::SegmentType> segment;
    std::optional<VesselClassification::ResectionStatus> status;
  };
  struct Classified
  {
    VesselTreeHandle tree;
    /** Vessels selected by the picks. */
    std::size_t selected = 0;
    /** How many of them carry the given type, segment and status afterwards. */
    std::size_t withType = 0;
    std::size_t withSegment = 0;
    std::size_t withStatus = 0;
  };
  /** Classifies vessels as a user does by clicking them: the first id is
   * picked (operation 705) and the others are added to the selection
   * (operation 703), and ClassifySelection classifies that selection (with
   * the subtree of every selected vessel when `subtree` is set). Refuses an
   * empty id list and an id the tree does not hold (std::invalid_argument). */
  static Classified
  Classify(const VesselTreeHandle & tree,
           const std::vector<int> & ids,
           bool subtree,
           const Classification & classification);

  /** What classifying a tree's selection did, with the states undo and redo
   * put back. */
  struct SelectionClassified
  {
    /** Vessels classified: the selection, with the subtrees when asked. */
    std::size_t selected = 0;
    /** How many of them carry the given type, segment and status afterwards. */
    std::size_t withType = 0;
    std::size_t withSegment = 0;
    std::size_t withStatus = 0;
    /** The picked vessel and the selected vessels (preorder) before. */
    int picked = VesselTreeData::ErrorId;
    std::vector<int> selection;
    /** Every vessel's classification before and after. */
    std::vector<VesselTreeClassificationOperation::Entry> before;
    std::vector<VesselTreeClassificationOperation::Entry> after;

    /** Puts the classifications and the selection back as they were. */
    std::unique_ptr<VesselTreeClassificationOperation>
    MakeUndo() const;
    /** Classifies again: the classifications after, nothing selected. */
    std::unique_ptr<VesselTreeClassificationOperation>
    MakeRedo() const;
  };

  /** Classifies the vessels selected in the data object (time step 0), as
   * the workbench's palette does after picking: with the subtree of every
   * selected vessel when `subtree` is set (as a pick in subtree activation
   * mode selects it), the data object's Set...ForActive calls give type
   * first, then segment, then status, selecting again before each. A segment
   * that does not fit a vessel's type leaves that vessel's segment as it
   * was; a new type resets a segment it cannot carry. Afterwards nothing is
   * selected; the picked id and the activation mode stay. Refuses a null
   * data object and an empty selection (std::invalid_argument). */
  static SelectionClassified
  ClassifySelection(VesselTreeData * data, bool subtree, const Classification & classification);

  /** The distinct element positions of the vessels that the selection type of
   * VesselTreeTypeToPointSetFilter chooses. */
  static PointSet::Pointer
  Points(const VesselTreeHandle & tree, int selectionType);
};
} // namespace vemo

#endif
