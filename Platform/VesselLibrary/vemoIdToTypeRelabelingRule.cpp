/*
 * Sets up a vessel property relabeling rule that labels each vessel by its blood vessel type code.
 */
#include "vemoIdToTypeRelabelingRule.h"

#include "vemoVesselClassification.h"

namespace vemo
{
IdToTypeRelabelingRule::IdToTypeRelabelingRule(const VesselTreeHandle & tree)
  : VesselPropertyRelabelingRule(
      tree,
      [](const VesselProperties & p)
      { return codeInRange(p.getBloodVesselType(), VesselClassification::NumberOfBloodVesselTypes); })
{
}
} // namespace vemo
