/*
 * Picks the hepatic-vein vessels of a tree whose segment code lies between HS_LSV and HS_RLS, and
 * leaves the walk to the base class's sampleWhere.
 */
#include "vemoOnlyDefinedHepaVesselTreeSampler.h"

#include "vemoVesselClassification.h"

namespace vemo
{
std::vector<SampledVessel>
OnlyDefinedHepaVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  return sampleWhere(tree,
                     [](const Vessel & vessel)
                     {
                       const VesselProperties & p = vessel.getProperties();
                       // Both bounds are inclusive; a hepatic vein with a segment outside them, or
                       // any vessel of another type, is left out.
                       return p.getBloodVesselType() == VesselClassification::VT_HepaticVein &&
                              p.getSegment() >= VesselClassification::HS_LSV &&
                              p.getSegment() <= VesselClassification::HS_RLS;
                     });
}
} // namespace vemo
