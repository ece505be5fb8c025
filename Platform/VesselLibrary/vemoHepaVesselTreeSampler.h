#ifndef vemoHepaVesselTreeSampler_h
#define vemoHepaVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** The hepatic-vein vessels take part. */
class HepaVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;
};
} // namespace vemo

#endif
