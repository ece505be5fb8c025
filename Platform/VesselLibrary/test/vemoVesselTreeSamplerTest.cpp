#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vemoEntireVesselTreeSampler.h"
#include "vemoHepaVesselTreeSampler.h"
#include "vemoIdToResectionStatusRelabelingRule.h"
#include "vemoIdToSegmentRelabelingRule.h"
#include "vemoIdToTypeRelabelingRule.h"
#include "vemoOnlyDefinedHepaVesselTreeSampler.h"
#include "vemoOnlyDefinedPortaVesselTreeSampler.h"
#include "vemoPortaVesselTreeSampler.h"
#include "vemoResectionStatusVesselTreeSampler.h"
#include "vemoSuppliedTissueClassifier.h"
#include "vemoSupplyAreaTestTrees.h"

namespace vemo
{
namespace
{
using supplytest::MakeTree;
constexpr int Hepa = 1;
constexpr int Porta = 2;

/** Ids in preorder: 10 portal root (undefined segment), 11 portal S_II,
 * 12 portal S_All, 13 portal S_Unknown, 14 portal HS_LS (not valid for its type),
 * 20 hepatic HS_LSV, 21 hepatic HS_RLS, 22 hepatic S_V (not valid), 23 hepatic
 * undefined, 30 artery S_III. */
VesselTreeHandle
MixedTree()
{
  return MakeTree({ { 10, -1, Porta, 1, 1, {} },
                    { 11, 0, Porta, 3, 1, {} },
                    { 12, 1, Porta, 11, 1, {} },
                    { 13, 0, Porta, 0, 1, {} },
                    { 14, 0, Porta, 13, 1, {} },
                    { 20, 0, Hepa, 12, 1, {} },
                    { 21, 5, Hepa, 27, 1, {} },
                    { 22, 5, Hepa, 7, 1, {} },
                    { 23, 5, Hepa, 1, 1, {} },
                    { 30, 0, 3, 4, 1, {} } });
}

std::vector<int>
IdsOf(const std::vector<SampledVessel> & sampled)
{
  std::vector<int> ids;
  for (const SampledVessel & s : sampled)
  {
    EXPECT_NE(s.vessel, nullptr);
    ids.push_back(s.id);
  }
  return ids;
}

TEST(VesselTreeSampler, ChoosesVesselsByTypeAndDefinedSegment)
{
  const VesselTreeHandle tree = MixedTree();
  struct Case
  {
    std::string name;
    std::shared_ptr<AbstractVesselTreeSampler> sampler;
    std::vector<int> ids;
  };
  const std::vector<Case> cases{
    { "entire", std::make_shared<EntireVesselTreeSampler>(), { 10, 11, 12, 13, 14, 20, 21, 22, 23, 30 } },
    { "porta", std::make_shared<PortaVesselTreeSampler>(), { 10, 11, 12, 13, 14 } },
    { "hepa", std::make_shared<HepaVesselTreeSampler>(), { 20, 21, 22, 23 } },
    { "only defined porta", std::make_shared<OnlyDefinedPortaVesselTreeSampler>(), { 11, 12 } },
    { "only defined hepa", std::make_shared<OnlyDefinedHepaVesselTreeSampler>(), { 20, 21 } },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(IdsOf(c.sampler->sample(tree)), c.ids) << c.name;
    EXPECT_TRUE(c.sampler->sample(VesselTreeHandle()).empty()) << c.name;
    EXPECT_TRUE(c.sampler->sample(VesselTreeHandle(new LinkedVesselTree())).empty()) << c.name;
  }
  // The sampled pointers are the tree's own vessels.
  const std::vector<SampledVessel> hepa = HepaVesselTreeSampler().sample(tree);
  EXPECT_EQ(hepa[1].vessel->getProperties().getSegment(), 27);
}

/** Portal tree: 1 (status 2) -> 2 (1) -> 3 (0), 4 (3) -> 5 (1); 1 -> 6 (1, a
 * hepatic vein) -> 7 (4, portal) ; a second branch 8 under the root with
 * status 1 whose child 9 is undefined as well. Root 1 has status 2, so every
 * vessel without its own status finds a carrier; the tree below has a root
 * without status. */
VesselTreeHandle
StatusTree(int rootStatus)
{
  return MakeTree({ { 1, -1, Porta, 1, rootStatus, {} },
                    { 2, 0, Porta, 1, 1, {} },
                    { 3, 1, Porta, 1, 0, {} },
                    { 4, 1, Porta, 1, 3, {} },
                    { 5, 3, Porta, 1, 1, {} },
                    { 6, 0, Hepa, 1, 4, {} },
                    { 7, 5, Porta, 1, 1, {} },
                    { 8, 0, Porta, 1, 7, {} },
                    { 9, 7, Porta, 1, 1, {} } });
}

TEST(ResectionStatusVesselTreeSampler, WithoutFlagEveryVesselKeepsItsOwnId)
{
  ResectionStatusVesselTreeSampler sampler;
  EXPECT_EQ(sampler.getSelector(), 0);
  EXPECT_FALSE(sampler.getFlag());
  sampler.setSelector(Porta);
  EXPECT_EQ(IdsOf(sampler.sample(StatusTree(2))), (std::vector<int>{ 1, 2, 3, 4, 5, 7, 8, 9 }));
  sampler.setSelector(Hepa);
  EXPECT_EQ(IdsOf(sampler.sample(StatusTree(2))), (std::vector<int>{ 6 }));
}

TEST(ResectionStatusVesselTreeSampler, WithFlagAStatusAppliesToTheDownstreamSubtree)
{
  ResectionStatusVesselTreeSampler sampler;
  sampler.setSelector(Porta);
  sampler.setFlag(true);
  // 2, 3 inherit from 1; 5 from 4; 7 from its hepatic parent 6; 8 (status 7 is
  // no status) and 9 from the root.
  EXPECT_EQ(IdsOf(sampler.sample(StatusTree(2))), (std::vector<int>{ 1, 1, 1, 4, 4, 6, 1, 1 }));
  // Without a status at the root, vessels without a carrier keep their id.
  EXPECT_EQ(IdsOf(sampler.sample(StatusTree(1))), (std::vector<int>{ 1, 2, 3, 4, 4, 6, 8, 9 }));

  // The status rule then yields the inherited status.
  const VesselTreeHandle tree = StatusTree(2);
  IdToResectionStatusRelabelingRule rule(tree);
  std::vector<int> statuses;
  for (const SampledVessel & s : sampler.sample(tree))
  {
    statuses.push_back(rule.getLabel(SuppliedTissueClassifier::volumeIdOf(s.id)));
  }
  EXPECT_EQ(statuses, (std::vector<int>{ 2, 2, 2, 3, 3, 4, 2, 2 }));
}

TEST(RelabelingRule, MapsIdsToTheVesselsClassification)
{
  // Vessel 0 and a negative id take part like any other; 5 carries values
  // outside every enumeration; 6 duplicates the id of 2 (the first counts).
  const VesselTreeHandle tree = MakeTree({ { 2, -1, Porta, 3, 4, {} },
                                           { 0, 0, Hepa, 12, 3, {} },
                                           { -7, 0, 4, 27, 2, {} },
                                           { 5, 0, 9, 28, -1, {} },
                                           { 2, 0, Hepa, 20, 1, {} } });
  const IdToSegmentRelabelingRule segment(tree);
  const IdToTypeRelabelingRule type(tree);
  const IdToResectionStatusRelabelingRule status(tree);
  struct Case
  {
    std::int32_t volumeId;
    int segment;
    int type;
    int status;
  };
  const std::vector<Case> cases{
    { 0, 0, 0, 0 },   { 2, 3, Porta, 4 }, { SuppliedTissueClassifier::ZeroVesselVolumeId, 12, Hepa, 3 },
    { -7, 27, 4, 2 }, { 5, 0, 0, 0 },     { 99, 0, 0, 0 }
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(segment.getLabel(c.volumeId), c.segment) << c.volumeId;
    EXPECT_EQ(type.getLabel(c.volumeId), c.type) << c.volumeId;
    EXPECT_EQ(status.getLabel(c.volumeId), c.status) << c.volumeId;
  }
  EXPECT_EQ(SuppliedTissueClassifier::volumeIdOf(0), SuppliedTissueClassifier::ZeroVesselVolumeId);
  EXPECT_EQ(SuppliedTissueClassifier::volumeIdOf(-7), -7);
}
} // namespace
} // namespace vemo
