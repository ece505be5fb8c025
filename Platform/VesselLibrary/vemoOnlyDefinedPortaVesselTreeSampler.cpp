/*
 * Picks the portal-vein vessels of a tree whose segment code lies between S_I and S_All, and
 * leaves the walk to the base class's sampleWhere.
 */
#include "vemoOnlyDefinedPortaVesselTreeSampler.h"

#include "vemoVesselClassification.h"

namespace vemo
{
std::vector<SampledVessel>
OnlyDefinedPortaVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  return sampleWhere(tree,
                     [](const Vessel & vessel)
                     {
                       const VesselProperties & p = vessel.getProperties();
                       // Both bounds are inclusive; a portal vein with a segment outside them, or
                       // any vessel of another type, is left out.
                       return p.getBloodVesselType() == VesselClassification::VT_PortalVein &&
                              p.getSegment() >= VesselClassification::S_I &&
                              p.getSegment() <= VesselClassification::S_All;
                     });
}
} // namespace vemo
