#ifndef vemoCutFeedbackSteps_h
#define vemoCutFeedbackSteps_h

#include <string>
#include <vector>

#include "vemoCuttingSurface.h"
#include "vemoDataNode.h"
#include "vemoDataStorage.h"
#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"
#include "vemoTumourDistanceMap.h"
#include "vemoVesselCrossings.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** What a surgeon checks on a cut, as one call for every host: the cutting
 * surface's distance to the tumour and the vessels it severs.
 *
 * Takes the fitted cutting surface, the organ mask, the tumour masks (may be
 * empty) and the vessel trees (may be empty). Gives the surface mesh
 * (CuttingSurface::Mesh) carrying the point array "TumourDistance"
 * (TumourDistanceMap) when there is a tumour, the smallest distance, and the
 * crossings of every tree's centre lines with the cut (VesselCrossings with
 * the side test that labels the voxels), largest first. Refuses
 * (std::runtime_error, a message for the user) an unfitted surface and what
 * TumourDistanceMap and CuttingSurface::Mesh refuse. */
class CutFeedbackSteps
{
public:
  /** The default safety margin (mm) the distance is judged against. */
  static constexpr double DefaultMarginMm = 10.0;

  struct Feedback
  {
    /** The surface clipped to the organ's box, with "TumourDistance" when a
     * tumour was given. */
    Surface::Pointer mesh;
    /** True when a tumour was given. */
    bool measuredTumour = false;
    /** Smallest value of "TumourDistance" (mm). */
    double tumourDistanceMm = 0.0;
    /** True when trees were given. */
    bool measuredVessels = false;
    /** Every crossing, largest diameter first. */
    std::vector<VesselCrossings::Crossing> crossings;
  };

  static Feedback
  Measure(const CuttingSurface * cut,
          const Image * organ,
          const std::vector<const Image *> & tumours,
          const std::vector<VesselTreeHandle> & trees,
          unsigned int resolution = 200);

  /** Puts the distance and the crossings into the proposal's descriptor
   * ("tumourDistanceMm" and "cutVessels" of proposal.json). */
  static void
  Record(const Feedback & feedback, ResectionProposalDescriptorProperty * descriptor);

  /** Lines for the user: "tumour distance: 4.2 mm, below the 10 mm margin"
   * (or "... at least the 10 mm margin") and "cut vessels: N" followed by one
   * line per crossing ("  portal vein 12: 5.1 mm at (x, y, z)"), at most
   * `maxVessels` of them (then a line "  ... and N more"). */
  static std::string
  Describe(const ResectionProposalDescriptorProperty & descriptor,
           double marginMm,
           std::size_t maxVessels = static_cast<std::size_t>(-1));

  /** Writes the feedback's mesh (with its arrays) as ".vtp", under a
   * temporary name and renamed. */
  static void
  WriteMesh(const Feedback & feedback, const std::string & fileName);

  /** Shows the feedback with a plane proposal added by
   * HostScene::AddPlaneProposal: its node "NAME cutting surface" takes the
   * measured mesh, coloured in the bands of its distance to the tumour
   * against `marginMm` (TumourDistanceMap::Colour, drawn by its colours), and
   * the crossings become a point set "NAME cut vessels" below the proposal's
   * node. Nothing is changed for what was not measured. */
  static void
  AddToStorage(DataStorage * storage,
               DataNode * proposalNode,
               const std::string & name,
               const Feedback & feedback,
               double marginMm);

  /** The name of a blood vessel type ("portal vein", "hepatic vein", ...). */
  static std::string
  VesselTypeName(int type);
};
} // namespace vemo

#endif
