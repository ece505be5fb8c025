#ifndef vemoIdToResectionStatusRelabelingRule_h
#define vemoIdToResectionStatusRelabelingRule_h

#include "vemoVesselPropertyRelabelingRule.h"

namespace vemo
{
/** Labels a vessel id with the vessel's resection status code (0 to 4; other values give 0). With the flagged
 * ResectionStatusVesselTreeSampler the id volume holds the ids of the status carriers, so this yields the inherited
 * status. */
class IdToResectionStatusRelabelingRule : public VesselPropertyRelabelingRule
{
public:
  explicit IdToResectionStatusRelabelingRule(const VesselTreeHandle & tree);
};
} // namespace vemo

#endif
