/*
 * Implements the helper that concrete samplers use to walk a vessel tree and keep every vessel a
 * predicate accepts, each presented under its own id.
 */
#include "vemoAbstractVesselTreeSampler.h"

#include "vemoVesselTreeTools.h"

namespace vemo
{
AbstractVesselTreeSampler::~AbstractVesselTreeSampler() = default;

std::vector<SampledVessel>
AbstractVesselTreeSampler::sampleWhere(const VesselTreeHandle & tree,
                                       const std::function<bool(const Vessel &)> & takesPart)
{
  std::vector<SampledVessel> sampled;
  VesselTreeTools::ForEachVessel(tree,
                                 [&](const Vessel & vessel, const Vessel *)
                                 {
                                   // The parent argument of the visit is ignored, so the result
                                   // keeps the order in which ForEachVessel visits the vessels.
                                   if (takesPart(vessel))
                                   {
                                     sampled.push_back({ &vessel, vessel.getId() });
                                   }
                                 });
  return sampled;
}
} // namespace vemo
