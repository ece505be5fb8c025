/*
 * Samples the vessels of the selected blood vessel type. With the flag set, it presents each one
 * under the id of its nearest vessel that carries a status of its own. It does this in one
 * preorder pass, recording each vessel's carrier in a map, so a child looks up its parent's
 * carrier.
 */
#include "vemoResectionStatusVesselTreeSampler.h"

#include <unordered_map>

#include "vemoVesselClassification.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
bool
hasOwnStatus(const Vessel & vessel)
{
  const int status = vessel.getProperties().getResectionStatus();
  return status == VesselClassification::RS_NotToBeResected || status == VesselClassification::RS_ToBeResected ||
         status == VesselClassification::RS_AreaAtRisk;
}
} // namespace

std::vector<SampledVessel>
ResectionStatusVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  const int selector = m_Selector;
  // Without inheritance every selected vessel keeps its own id.
  if (!m_Flag)
  {
    return sampleWhere(
      tree, [selector](const Vessel & vessel) { return vessel.getProperties().getBloodVesselType() == selector; });
  }
  // Preorder visits a parent before its children, so the status carrier of
  // the parent is known when a child is reached.
  std::unordered_map<const Vessel *, const Vessel *> carrierOf;
  std::vector<SampledVessel> sampled;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel * parent)
                                 {
                                   const Vessel * carrier = nullptr;
                                   // A vessel with its own status carries itself, so it is
                                   // presented with its own id.
                                   if (hasOwnStatus(vessel))
                                   {
                                     carrier = &vessel;
                                   }
                                   else if (parent)
                                   {
                                     carrier = carrierOf[parent];
                                   }
                                   // Recorded for every vessel, selected or not, so a carrier
                                   // passes down through vessels of other types.
                                   carrierOf[&vessel] = carrier;
                                   if (vessel.getProperties().getBloodVesselType() == selector)
                                   {
                                     // For example, portal vein B has no status and hangs below
                                     // hepatic vein A marked RS_ToBeResected. B is then sampled
                                     // with A's id, and with no carrier it falls back to its own
                                     // id.
                                     sampled.push_back({ &vessel, carrier ? carrier->getId() : vessel.getId() });
                                   }
                                 });
  return sampled;
}
} // namespace vemo
