#ifndef vemoAbstractVesselTreeSampler_h
#define vemoAbstractVesselTreeSampler_h

#include <cstdint>
#include <functional>
#include <vector>

#include "vemoVesselTree.h"

namespace vemo
{
/** A vessel that takes part in the supplied-tissue classification, and the id
 * under which its centre-line samples are presented. The id is the vessel's
 * own unless the sampler says otherwise (see ResectionStatusVesselTreeSampler).
 * The pointer is valid as long as the sampled tree holds the vessel. */
struct SampledVessel
{
  const Vessel * vessel;
  std::int32_t id;
};

/** Chooses which vessels of a tree take part in the supplied-tissue
 * classification. Every element (centre-line sample) of a chosen vessel becomes
 * a seed carrying the presented id. */
class AbstractVesselTreeSampler
{
public:
  /** The chosen vessels in preorder. A null or empty tree gives none. */
  virtual std::vector<SampledVessel>
  sample(const VesselTreeHandle & tree) const = 0;
  virtual ~AbstractVesselTreeSampler();

protected:
  /** Every vessel for which `takesPart` holds, presented with its own id. */
  static std::vector<SampledVessel>
  sampleWhere(const VesselTreeHandle & tree, const std::function<bool(const Vessel &)> & takesPart);
};
} // namespace vemo

#endif
