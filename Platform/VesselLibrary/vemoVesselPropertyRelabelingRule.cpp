/*
 * Builds an id-to-label table from a vessel tree once, then answers each label query from that
 * table alone.
 */
#include "vemoVesselPropertyRelabelingRule.h"

#include "vemoSuppliedTissueClassifier.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
VesselPropertyRelabelingRule::VesselPropertyRelabelingRule(const VesselTreeHandle & tree,
                                                           std::uint8_t (*labelOf)(const VesselProperties &))
{
  // emplace does not overwrite an existing key, so when two vessels map to the same volume id, the
  // one visited first in preorder wins.
  VesselTreeTools::ForEachVessel(
    tree,
    [&](const Vessel & vessel, const Vessel *)
    { m_Labels.emplace(SuppliedTissueClassifier::volumeIdOf(vessel.getId()), labelOf(vessel.getProperties())); });
}

std::uint8_t
VesselPropertyRelabelingRule::getLabel(std::int32_t volumeId) const
{
  const auto found = m_Labels.find(volumeId);
  // Id 0 yields 0 even if some vessel maps to it.
  return volumeId == 0 || found == m_Labels.end() ? 0 : found->second;
}

std::uint8_t
VesselPropertyRelabelingRule::codeInRange(int value, int count)
{
  // Example: a segment of 30 with count 28 gives 0, and so does -1.
  return value >= 0 && value < count ? static_cast<std::uint8_t>(value) : 0;
}
} // namespace vemo
