#ifndef vemoEntireVesselTreeSampler_h
#define vemoEntireVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** Every vessel of the tree takes part. */
class EntireVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;
};
} // namespace vemo

#endif
