#ifndef vemoOnlyDefinedPortaVesselTreeSampler_h
#define vemoOnlyDefinedPortaVesselTreeSampler_h

#include "vemoAbstractVesselTreeSampler.h"

namespace vemo
{
/** The portal-vein vessels whose segment is a Couinaud segment (S_I to S_All, 2 to 11) take part. */
class OnlyDefinedPortaVesselTreeSampler : public AbstractVesselTreeSampler
{
public:
  std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const override;
};
} // namespace vemo

#endif
