#ifndef vemoCasePlan_h
#define vemoCasePlan_h

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "vemoCombinedResectionRPG.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoImage.h"
#include "vemoPlanningSteps.h"
#include "vemoRemnantStep.h"
#include "vemoSupplyAreaBasedRPG.h"
#include "vemoVesselTreeData.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
/** The whole plan of one case as one call, shared by the demo and cohort runs:
 * vessel trees from vessel masks (when no tree is given), the portal supply
 * areas by segment, the safety margin around the tumour, the Couinaud
 * proposal, the resection-status proposal (hepatic tree), the proposal by a
 * curved cutting surface through the landmarks and what that cut passes, the
 * cut and the status proposal combined, the volumetry and the functional
 * remnant of every proposal, the scene file and, when asked to draw, the
 * anatomical screenshots and the planning report.
 *
 * Takes the case's data by role (the liver is required; everything else may
 * be missing) and writes the case folder: supply_segments.nii.gz,
 * margin.nii.gz, couinaud/, status/, plane/ (each with remnant/), combined/,
 * scene/case.rs, and with drawing screenshots/ and report.html; a tree built
 * from a mask also as ROLE_from_mask.ves.
 *
 * Gives the organ volume, per proposal its resected, remnant and functional
 * remnant volumes, the steps it skipped with the reason (a missing role, or a
 * proposal step that failed on this case's data: the other proposals still
 * run), and the time of every step. Refuses (std::runtime_error) a case
 * without a liver or with an empty one; failures of the steps that every
 * proposal needs (margin, scene, pictures) pass through. */
class CasePlan
{
public:
  /** The case's data by role. A tree wins over the mask of the same role. */
  struct Inputs
  {
    Image::Pointer liver;
    Image::Pointer tumour;
    VesselTreeData::Pointer portal;
    VesselTreeData::Pointer hepatic;
    Image::Pointer portalMask;
    Image::Pointer hepaticMask;
    /** The grey-value image, shown under the masks in the scene and pictures. */
    Image::Pointer ct;
    /** Points of the curved cut (world mm); none: no plane proposal. */
    std::vector<Point3D> landmarks;
  };

  struct Options
  {
    double marginMm = 10.0;
    /** Screenshots and report; needs a display. */
    bool draw = true;
  };

  /** The figures of one proposal, volumes in ml. */
  struct ProposalFigures
  {
    /** "couinaud", "status" or "plane". */
    std::string key;
    double resectedMl = 0.0;
    double remnantMl = 0.0;
    /** The remnant's share of the organ (%). */
    double remnantPercent = 0.0;
    /** Without any tree for the functional remnant: not computed. */
    std::optional<double> functionalRemnantMl;
  };

  struct Skipped
  {
    std::string step;
    std::string reason;
  };

  struct StepTime
  {
    std::string step;
    double seconds = 0.0;
  };

  struct Result
  {
    /** Volume of the liver mask's voxels above 0. */
    double organMl = 0.0;
    std::vector<ProposalFigures> proposals;
    std::vector<Skipped> skipped;
    std::vector<StepTime> timings;

    /** What the steps made, for hosts that show more than the figures. */
    VesselTreeData::Pointer portal;
    VesselTreeData::Pointer hepatic;
    Image::Pointer areas;
    Image::Pointer margin;
    SupplyAreaBasedRPG::Pointer couinaud;
    SupplyAreaBasedRPG::Pointer status;
    std::optional<PlanningSteps::PlaneProposal> plane;
    std::optional<CutFeedbackSteps::Feedback> cutFeedback;
    CombinedResectionRPG::Pointer combined;
    /** Per proposal key, in the order couinaud, status, plane. */
    std::vector<std::pair<std::string, VolumetryReport>> volumetry;
    /** The figures only: their label volumes are released once written. */
    std::vector<std::pair<std::string, RemnantStep::Result>> remnants;
    std::string sceneFile;
    std::vector<std::string> pictures;
    /** Empty without drawing. */
    std::string reportFile;

    const ProposalFigures *
    Find(const std::string & key) const;
  };

  /** The proposal keys in the order they run. */
  static const std::vector<std::string> &
  ProposalKeys();

  /** Called before each step with its name, for progress. */
  using StepObserver = void (*)(const std::string & step, void * context);

  static Result
  Run(const Inputs & inputs,
      const Options & options,
      const std::string & directory,
      StepObserver observer = nullptr,
      void * context = nullptr);

  /** Volume (ml) of the voxels above 0. */
  static double
  MaskMl(const Image * mask);
};
} // namespace vemo

#endif
