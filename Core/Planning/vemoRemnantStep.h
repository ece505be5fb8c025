#ifndef vemoRemnantStep_h
#define vemoRemnantStep_h

#include <string>

#include "vemoFunctionalRemnant.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
/** The functional remnant of a proposal folder as one call, for every host (the
 * command line, the demo, the report and the workbench): reads the folder's
 * labels, descriptor and, for a plane proposal, its cut ("cut.json", whose
 * surface is fitted again on the proposal's organ so that its side test
 * decides the side of every sample, inside the organ or beyond), runs
 * FunctionalRemnant with the trees given, and adds the largest body weight the
 * functional remnant supports, with both correction factors, computed by
 * ResectionVolumetry as volumetry does.
 *
 * Writes "remnant.nii.gz" (labels 0 outside the remnant, 1 functional, 2 no
 * inflow, 3 no outflow, 4 neither), "remnant.seg.nrrd" (the same labels with
 * names and colours) and "remnant.json" (the figures), each under a temporary
 * name and renamed. Refuses (std::runtime_error, a message for the user) a
 * folder without labels or descriptor, an unreadable cut and a call without
 * any tree. */
class RemnantStep
{
public:
  struct Result
  {
    std::string proposalName;
    FunctionalRemnant::Pointer remnant;
    /** Whether a cut decided the side of the samples. */
    bool byCut = false;
    VolumetryReport::RemnantThresholds thresholds;
    /** Largest body weights (kg) at the thresholds' minimal ratio. */
    double remnantMaxBodyWeightCorrected1 = 0.0;
    double remnantMaxBodyWeightCorrected2 = 0.0;
    double functionalMaxBodyWeightCorrected1 = 0.0;
    double functionalMaxBodyWeightCorrected2 = 0.0;

    const FunctionalRemnant::Figures &
    Figures() const
    {
      return remnant->GetFigures();
    }
    /** The remnant's and the functional remnant's share below the minimum. */
    bool
    RemnantBelow() const;
    bool
    FunctionalBelow() const;
  };

  /** Either tree may be null, not both. `volumetry` (null: the defaults, at
   * the thresholds' minimal liver mass) gives density and correction factors. */
  static Result
  Compute(const std::string & proposalDirectory,
          const VesselTreeHandle & portal,
          const VesselTreeHandle & hepatic,
          const VolumetryReport::RemnantThresholds & thresholds = {},
          const ResectionVolumetry * volumetry = nullptr,
          unsigned int threads = 0);

  /** The same for a proposal in memory (a scene's proposal node): its label
   * image and descriptor, and for a plane proposal the points its cut was
   * fitted through (empty: the labels decide every sample's side). The cut is
   * fitted again on the proposal's organ; its resected side is the one
   * holding the proposal's resected voxels. */
  static Result
  Compute(const Image * labels,
          const ResectionProposalDescriptorProperty * descriptor,
          const std::vector<Point3D> & cutPoints,
          const VesselTreeHandle & portal,
          const VesselTreeHandle & hepatic,
          const VolumetryReport::RemnantThresholds & thresholds = {},
          const ResectionVolumetry * volumetry = nullptr,
          unsigned int threads = 0);

  /** The figures as "remnant.json" holds them. */
  static std::string
  ToJson(const Result & result);
  /** A few lines for a terminal. */
  static std::string
  ToText(const Result & result);

  /** Writes the three files into the folder (created when missing). */
  static void
  Write(const Result & result, const std::string & directory);
};
} // namespace vemo

#endif
