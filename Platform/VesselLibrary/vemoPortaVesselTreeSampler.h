#ifndef vemoPortaVesselTreeSampler_h
#define vemoPortaVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** The portal-vein vessels take part. */
class PortaVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;
};
} // namespace vemo

#endif
