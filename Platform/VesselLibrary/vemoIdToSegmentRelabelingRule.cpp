/*
 * Sets up a vessel property relabeling rule that labels each vessel by its segment code.
 */
#include "vemoIdToSegmentRelabelingRule.h"

#include "vemoVesselClassification.h"

namespace vemo
{
// The code's bound is VesselClassification::NumberOfSegmentTypes, passed to codeInRange.
IdToSegmentRelabelingRule::IdToSegmentRelabelingRule(const VesselTreeHandle & tree)
  : VesselPropertyRelabelingRule(tree,
                                 [](const VesselProperties & p)
                                 { return codeInRange(p.getSegment(), VesselClassification::NumberOfSegmentTypes); })
{
}
} // namespace vemo
