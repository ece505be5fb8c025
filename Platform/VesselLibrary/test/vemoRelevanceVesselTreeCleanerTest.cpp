/*
 * Checks RelevanceVesselTreeCleaner against small hand-built trees. MakeVessel turns (x, y, z,
 * diameter) quadruples into vessel elements, MakeTree links seven of them by parent indices, and
 * Ids reads back which vessel ids survive a cleaning. The expected sets assume three things:
 * relevance is the branch length over the magnitude of the parent's diameter at the element
 * nearest the branch's start, and a branch goes only when its relevance is strictly below the
 * threshold. In a single pass, only branches that are terminal when the pass starts are judged.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "vemoRelevanceVesselTreeCleaner.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
VesselHandle
MakeVessel(int id, const std::vector<std::array<float, 4>> & elements)
{
  VesselHandle vessel(new Vessel(id));
  for (const auto & e : elements)
  {
    VesselElement element;
    element.x = e[0];
    element.y = e[1];
    element.z = e[2];
    element.diameter = e[3];
    vessel->getElementsList().add(element);
  }
  return vessel;
}

std::set<int>
Ids(const VesselTreeHandle & tree)
{
  std::set<int> ids;
  VesselTreeTools::ForEachVessel(tree, [&ids](const Vessel & vessel, const Vessel *) { ids.insert(vessel.getId()); });
  return ids;
}

/** Root 1 along x with diameters 10, -8 (stored negative), 6 at x = 0, 10, 20.
 *  - 2 leaves the root at x = 10 and runs 3 mm: 3 / 8 = 0.375 (0.3 if the
 *    root's first diameter were taken instead of the nearest element's).
 *  - 3 leaves at x = 20 and runs 4 mm: 4 / 6 = 0.667; its diameter is 4.
 *    - 4 leaves 3 and runs 1 mm: 1 / 4 = 0.25.
 *  - 5 has no elements: 0.
 *  - 6 leaves at x = 0 (diameter 10) and runs 5 mm: 0.5.
 *    - 7 has no elements: 0. */
VesselTreeHandle
MakeTree()
{
  // Parent indices point into the vessel list, so 2, 3, 5 and 6 hang off 1, 4 hangs off 3 and 7
  // off 6; -1 marks the root.
  return VesselTreeTools::FromParentIndices({ MakeVessel(1, { { 0, 0, 0, 10 }, { 10, 0, 0, -8 }, { 20, 0, 0, 6 } }),
                                              MakeVessel(2, { { 10, 0.5f, 0, 1 }, { 10, 3.5f, 0, 1 } }),
                                              MakeVessel(3, { { 20, 0, 0, 4 }, { 20, 0, 2, 4 }, { 20, 0, 4, 4 } }),
                                              MakeVessel(4, { { 20, 0, 4, 1 }, { 20, 1, 4, 1 } }),
                                              MakeVessel(5, {}),
                                              MakeVessel(6, { { 0, -1, 0, 2 }, { 0, -4, 4, 2 } }),
                                              MakeVessel(7, {}) },
                                            { -1, 0, 0, 2, 0, 0, 5 });
}

TEST(RelevanceVesselTreeCleaner, RelevanceIsLengthOverParentDiameterAtTheBranchPoint)
{
  const VesselHandle root = MakeVessel(1, { { 0, 0, 0, 10 }, { 10, 0, 0, -8 }, { 20, 0, 0, 6 } });
  struct Case
  {
    VesselHandle branch;
    double expected;
  };
  // Vessel 3 runs 5 mm to (19, 3, 4) and then 1 mm more, 6 mm in all. Its start is nearest the
  // root element at x = 20, whose diameter is 6, which gives 1. One element or none gives length 0
  // and so relevance 0.
  const Case cases[] = {
    { MakeVessel(2, { { 10, 0.5f, 0, 1 }, { 10, 3.5f, 0, 1 } }), 3.0 / 8.0 },
    { MakeVessel(3, { { 19, 0, 0, 4 }, { 19, 3, 4, 4 }, { 19, 3, 5, 4 } }), 6.0 / 6.0 },
    { MakeVessel(4, { { 1, 1, 1, 1 } }), 0.0 },
    { MakeVessel(5, {}), 0.0 },
  };
  for (const Case & c : cases)
  {
    EXPECT_DOUBLE_EQ(RelevanceVesselTreeCleaner::relevance(*c.branch, *root), c.expected) << c.branch->getId();
  }
  // A parent without elements or without a diameter there gives no measure.
  const VesselHandle twig = MakeVessel(9, { { 0, 0, 0, 1 }, { 0, 0, 1, 1 } });
  EXPECT_TRUE(std::isinf(RelevanceVesselTreeCleaner::relevance(*twig, *MakeVessel(8, {}))));
  EXPECT_TRUE(std::isinf(RelevanceVesselTreeCleaner::relevance(*twig, *MakeVessel(8, { { 0, 0, 0, 0 } }))));
}

TEST(RelevanceVesselTreeCleaner, RemovesTerminalBranchesBelowTheThreshold)
{
  struct Case
  {
    float threshold;
    bool repeat;
    std::set<int> kept;
  };
  // Relevances from the tree's description: 2: 0.375, 3: 0.667, 4: 0.25, 5: 0,
  // 6: 0.5 (terminal only once 7, relevance 0, is gone).
  const Case cases[] = {
    { 0.0f, false, { 1, 2, 3, 4, 5, 6, 7 } },
    { 0.3f, false, { 1, 2, 3, 6 } },
    { 0.35f, false, { 1, 2, 3, 6 } },
    { 0.4f, false, { 1, 3, 6 } },
    { 0.7f, false, { 1, 3, 6 } },
    { 0.4f, true, { 1, 3, 6 } },
    { 0.6f, true, { 1, 3 } },
    { 0.7f, true, { 1 } },
    { 1000.0f, true, { 1 } },
  };
  // At 0.7 with one pass, 3 (0.667) and 6 (0.5) survive because 4 and 7 still hang under them when
  // the pass starts; repeated passes see them as terminal. Threshold 0 keeps the relevance-0
  // branches.
  for (const Case & c : cases)
  {
    // Each case gets a fresh tree, because clean removes vessels from the tree it is given.
    const VesselTreeHandle tree = MakeTree();
    RelevanceVesselTreeCleaner cleaner(c.threshold, c.repeat);
    const std::size_t removed = cleaner.clean(tree);
    EXPECT_EQ(Ids(tree), c.kept) << c.threshold << " " << c.repeat;
    // The return value counts the vessels removed over all passes.
    EXPECT_EQ(removed, 7u - c.kept.size()) << c.threshold << " " << c.repeat;
  }
}

TEST(RelevanceVesselTreeCleaner, KeepsTheRootAndLeavesNothingToCleanAlone)
{
  // A huge threshold with repeat prunes everything it can, yet null, empty and root-only trees
  // must report zero removals and keep the root.
  RelevanceVesselTreeCleaner cleaner(1e9f, true);
  EXPECT_EQ(cleaner.clean(VesselTreeHandle()), 0u);
  const VesselTreeHandle empty(new LinkedVesselTree());
  EXPECT_EQ(cleaner.clean(empty), 0u);
  const VesselTreeHandle single = VesselTreeTools::FromParentIndices({ MakeVessel(1, {}) }, { -1 });
  EXPECT_EQ(cleaner.clean(single), 0u);
  EXPECT_EQ(Ids(single), std::set<int>{ 1 });
}

TEST(RelevanceVesselTreeCleaner, RepeatedCleaningOfADeepChainNeedsNoRecursion)
{
  // A chain of 200000 vessels of 1 mm with diameter 10: every one is 0.1.
  const long n = 200000;
  std::vector<VesselHandle> vessels;
  std::vector<long> parents;
  for (long i = 0; i < n; ++i)
  {
    // Vessel i starts at z = i, where its parent ends, so the nearest parent element has diameter
    // 10 and each 1 mm vessel scores 0.1.
    vessels.push_back(MakeVessel(static_cast<int>(i), { { 0, 0, float(i), 10 }, { 0, 0, float(i + 1), 10 } }));
    // i - 1 gives -1 for vessel 0, which makes it the root of one chain 200000 levels deep.
    parents.push_back(i - 1);
  }
  const VesselTreeHandle tree = VesselTreeTools::FromParentIndices(vessels, parents);
  EXPECT_EQ(RelevanceVesselTreeCleaner(0.05f, true).clean(tree), 0u);
  // One pass removes only the single terminal vessel at the end of the chain.
  EXPECT_EQ(RelevanceVesselTreeCleaner(0.2f, false).clean(tree), 1u);
  // Repeating peels the remaining n - 2 non-root vessels one per pass, leaving root 0 alone.
  EXPECT_EQ(RelevanceVesselTreeCleaner(0.2f, true).clean(tree), static_cast<std::size_t>(n - 2));
  EXPECT_EQ(Ids(tree), std::set<int>{ 0 });
}
} // namespace
} // namespace vemo
