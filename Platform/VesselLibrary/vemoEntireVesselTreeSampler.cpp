/*
 * Samples the whole tree: sampleWhere gets a predicate accepting every vessel.
 */
#include "vemoEntireVesselTreeSampler.h"

namespace vemo
{
std::vector<SampledVessel>
EntireVesselTreeSampler::sample(const VesselTreeHandle & tree) const
{
  return sampleWhere(tree, [](const Vessel &) { return true; });
}
} // namespace vemo
