/*
 * Checks the counts, bounds, length and the text and JSON output of VesselTreeSummary on small
 * trees built with testtrees::MakeTree.
 */
#include <gtest/gtest.h>

#include <limits>

#include "vemoVesselTreeSummary.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
TEST(VesselTreeSummaryTest, SummaryCounts)
{
  const float tiny = std::numeric_limits<float>::denorm_min();
  const auto tree = testtrees::MakeTree({
    { 1, -1, 2, 1, 2, true, { { 0.1f, 0.2f, 0.3f, 12.5f }, { 1.0f / 3.0f, 2.0f, 3.0f, 12.0f } } },
    { 2, 0, 2, 7, 3, true, { { 1.0f / 3.0f, 2.0f, 3.0f, 6.0f }, { 5.0f, -6.25f, tiny, -4.0f } } },
    { 4, 1, 2, 7, 1, true, { { 5.0f, -6.25f, tiny, 2.0f }, { 9.0f, -9.0f, 1.0f, 1.5f } } },
    { 5, 1, 2, 8, 4, false, { { 5.0f, -6.25f, tiny, 2.0f }, { 1e7f, 3.0f, 2.0f, 1.0f } } },
    { 3, 0, 1, 14, 0, true, { { 1.0f / 3.0f, 2.0f, 3.0f, 5.0f }, { -1.0f, -2.0f, -3.0f, 3.0f } } },
  });
  // Five vessels with two elements each give 10 elements. Vessels 4 and 5 hang under vessel 2,
  // which hangs under the root, so the depth is 2. x runs from -1 to 1e7. Four vessels have type
  // 2, two have segment 7 and one has status 4.
  const auto s = VesselTreeSummary::Of(tree);
  EXPECT_EQ(s.vessels, 5);
  EXPECT_EQ(s.elements, 10);
  EXPECT_EQ(s.depth, 2);
  EXPECT_EQ(s.minimumId, 1);
  EXPECT_EQ(s.maximumId, 5);
  EXPECT_DOUBLE_EQ(s.bounds[0], -1.0);
  EXPECT_DOUBLE_EQ(s.bounds[1], 1e7);
  EXPECT_EQ(s.vesselsPerType.at(2), 4);
  EXPECT_EQ(s.vesselsPerSegment.at(7), 2);
  EXPECT_EQ(s.vesselsPerResectionStatus.at(4), 1);
  EXPECT_NE(s.ToJson().find("\"name\": \"S_V\", \"vessels\": 2"), std::string::npos) << s.ToJson();
}
TEST(VesselTreeSummaryTest, LengthAddsTheStepsOfEveryVessel)
{
  const auto tree = testtrees::MakeTree({
    { 1, -1, 2, 1, 1, true, { { 0, 0, 0, 2 }, { 3, 4, 0, 2 }, { 3, 4, 12, 2 } } },
    { 2, 0, 2, 1, 1, true, { { 3, 4, 0, 1 }, { 3, 4, 0, 1 }, { 5, 4, 0, 1 } } },
    { 3, 0, 2, 1, 1, true, { { 9, 9, 9, 1 } } },
  });
  const auto s = VesselTreeSummary::Of(tree);
  // Vessel 1 adds steps of 5 and 12, vessel 2 adds 0 and 2, and the single-element vessel 3 adds
  // nothing. An empty tree has length 0.
  EXPECT_DOUBLE_EQ(s.length, 5.0 + 12.0 + 2.0);
  EXPECT_NE(s.ToText().find("length (mm): 19\n"), std::string::npos) << s.ToText();
  EXPECT_NE(s.ToJson().find("\"length\": 19,"), std::string::npos) << s.ToJson();
  EXPECT_DOUBLE_EQ(VesselTreeSummary::Of(testtrees::MakeTree({})).length, 0.0);
}
} // namespace
} // namespace vemo
