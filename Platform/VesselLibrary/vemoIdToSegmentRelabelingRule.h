#ifndef vemoIdToSegmentRelabelingRule_h
#define vemoIdToSegmentRelabelingRule_h

#include "vemoVesselPropertyRelabelingRule.h"

namespace vemo
{
/** Labels a vessel id with the vessel's segment code (0 to 27; other values give 0). */
class IdToSegmentRelabelingRule : public VesselPropertyRelabelingRule
{
public:
  explicit IdToSegmentRelabelingRule(const VesselTreeHandle & tree);
};
} // namespace vemo

#endif
