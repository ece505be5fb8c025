/*
 * Builds the relabeling rule from a reader that maps each vessel's properties to its resection
 * status code.
 */
#include "vemoIdToResectionStatusRelabelingRule.h"

#include "vemoVesselClassification.h"

namespace vemo
{
// The number of resection statuses bounds the accepted codes.
IdToResectionStatusRelabelingRule::IdToResectionStatusRelabelingRule(const VesselTreeHandle & tree)
  : VesselPropertyRelabelingRule(
      tree,
      [](const VesselProperties & p)
      { return codeInRange(p.getResectionStatus(), VesselClassification::NumberOfResectionStatuses); })
{
}
} // namespace vemo
