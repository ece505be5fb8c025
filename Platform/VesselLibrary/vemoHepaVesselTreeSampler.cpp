/*
 * Samples only hepatic-vein vessels by giving sampleWhere a predicate that checks each vessel's
 * blood vessel type.
 */
#include "vemoHepaVesselTreeSampler.h"

#include "vemoVesselClassification.h"

namespace vemo
{
std::vector<SampledVessel>
HepaVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  return sampleWhere(tree,
                     [](const Vessel & vessel)
                     {
                       const VesselProperties & p = vessel.getProperties();
                       // A vessel of any other classified type is left out.
                       return p.getBloodVesselType() == VesselClassification::VT_HepaticVein;
                     });
}
} // namespace vemo
