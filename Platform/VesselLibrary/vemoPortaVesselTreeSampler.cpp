/*
 * Picks every portal-vein vessel of a tree through the base class's sampleWhere.
 */
#include "vemoPortaVesselTreeSampler.h"

#include "vemoVesselClassification.h"

namespace vemo
{
std::vector<SampledVessel>
PortaVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  return sampleWhere(tree,
                     [](const Vessel & vessel)
                     {
                       const VesselProperties & p = vessel.getProperties();
                       // Only the type is tested, so the segment and every other property play no
                       // part.
                       return p.getBloodVesselType() == VesselClassification::VT_PortalVein;
                     });
}
} // namespace vemo
