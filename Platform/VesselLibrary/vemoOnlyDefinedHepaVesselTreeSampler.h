#ifndef vemoOnlyDefinedHepaVesselTreeSampler_h
#define vemoOnlyDefinedHepaVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** The hepatic-vein vessels whose segment is a hepatic-vein territory (HS_LSV to HS_RLS, 12 to 27) take part. */
class OnlyDefinedHepaVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;
};
} // namespace vemo

#endif
