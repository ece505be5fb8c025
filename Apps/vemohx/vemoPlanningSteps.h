#ifndef vemoPlanningSteps_h
#define vemoPlanningSteps_h

#include <string>

#include "vemoImage.h"
#include "vemoSupplyAreaBasedRPG.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** The planning steps of the command-line host, shared by the single commands
 * and the demo. Failures throw std::runtime_error with a message for the user. */
class PlanningSteps
{
public:
  static Image::Pointer
  SupplyAreas(const Image * organ, const VesselTreeData * tree, VascularSupplyAreasCalculator::CalculationMode mode);

  /** The segmentation grown by `millimetres` (unsigned 8-bit, 0/1). */
  static Image::Pointer
  SafetyMargin(const Image * segmentation, double millimetres);

  enum class ProposalKind
  {
    Couinaud,
    ResectionStatus
  };

  /** Runs the generator; the Couinaud proposal needs the safety margin. The
   * descriptor gets a proposal name when the generator gave none. */
  static SupplyAreaBasedRPG::Pointer
  Propose(ProposalKind kind, const Image * organ, const VesselTreeData * tree, const Image * margin);

  /** Writes labels.nii.gz, labels.seg.nrrd, surface_<index>_<label>.vtp and
   * proposal.json into the folder (created when missing). */
  static void
  WriteProposal(SupplyAreaBasedRPG * generator, const std::string & directory);
};
} // namespace vemo

#endif
