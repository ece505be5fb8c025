#ifndef vemoPlanningSteps_h
#define vemoPlanningSteps_h

#include <string>

#include "vemoImage.h"
#include "vemoSupplyAreaBasedRPG.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
/** The planning steps as one call each, for hosts that run them without a
 * data storage of their own (the command line, batch runs, the workbench's
 * background jobs): supply areas, safety margin and proposals by generator
 * name (ResectionProposalGeneratorRegistry), and the proposal as a folder of
 * files.
 *
 * Takes framework images and vessel tree data objects; gives new images or
 * the generator that holds the proposal. Refuses missing inputs, an unknown
 * generator and a proposal without any labelled region: every failure throws
 * std::runtime_error with a message for the user (without the class and
 * address prefix of framework errors). */
class PlanningSteps
{
public:
  static Image::Pointer
  SupplyAreas(const Image * organ, const VesselTreeData * tree, VascularSupplyAreasCalculator::CalculationMode mode);

  /** The segmentation grown by `millimetres` (unsigned 8-bit, 0/1). */
  static Image::Pointer
  SafetyMargin(const Image * segmentation, double millimetres);

  /** Runs the generator registered under `generatorName`; `margin` may be null
   * for generators that need none. The descriptor gets the registry's
   * proposal name when the generator gave none. */
  static SupplyAreaBasedRPG::Pointer
  Propose(const std::string & generatorName, const Image * organ, const VesselTreeData * tree, const Image * margin);

  /** Writes the generator's proposal as a folder (ResectionProposalFolder). */
  static void
  WriteProposal(ResectionProposalSource * generator, const std::string & directory);
};
} // namespace vemo

#endif
