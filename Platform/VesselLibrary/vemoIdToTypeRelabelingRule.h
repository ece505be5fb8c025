#ifndef vemoIdToTypeRelabelingRule_h
#define vemoIdToTypeRelabelingRule_h

#include "vemoVesselPropertyRelabelingRule.h"

namespace vemo
{
/** Labels a vessel id with the vessel's blood vessel type code (0 to 4; other values give 0). */
class IdToTypeRelabelingRule : public VesselPropertyRelabelingRule
{
public:
  explicit IdToTypeRelabelingRule(const VesselTreeHandle & tree);
};
} // namespace vemo

#endif
