/*
 * Tests converting vessel trees between the .ves, .vtp and .swc formats, and computing a tree's
 * summary statistics. MakeTree builds one five-vessel tree holding values a lossy conversion would
 * drop. The lossless .vtp path is checked by comparing the tree's full text dump. The .swc path is
 * checked through VesselTreeSummary, since that format keeps geometry, types and branching. A
 * parameterised suite writes malformed files and expects a runtime_error that starts with the path
 * and contains a specific message.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "vemoVesselTreeFormats.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

using LinkedNodeType = LinkedNode<VesselHandle>;

VesselHandle
MakeVessel(int id, int type, int segment, int status, std::vector<VesselElement> elements)
{
  // The elements are appended in the given order; the properties set afterwards are type, segment
  // and resection status.
  VesselHandle vessel(new Vessel(id));
  for (const auto & e : elements)
  {
    vessel->getElementsList().add(e);
  }
  auto & p = vessel->getProperties();
  p.setBloodVesselType(type);
  p.setSegment(segment);
  p.setResectionStatus(status);
  return vessel;
}

/** R(1) with children A(2) and B(3); A with children A1(4) and A2(5). Values
 * that a careless conversion loses: a subnormal, a negative diameter, tags,
 * reduced elements, an invisible and an active vessel. */
VesselTreeHandle
MakeTree()
{
  const float tiny = std::numeric_limits<float>::denorm_min();
  // Each child's first sample repeats its parent's last position: R ends where A and B start, and
  // A ends where A1 and A2 start.
  auto root = MakeVessel(1, 2, 1, 2, { { 0.1f, 0.2f, 0.3f, 12.5f, 7u }, { 1.0f / 3.0f, 2.0f, 3.0f, 12.0f, 0u } });
  auto a = MakeVessel(2, 2, 7, 3, { { 1.0f / 3.0f, 2.0f, 3.0f, 6.0f, 0u }, { 5.0f, -6.25f, tiny, -4.0f, 99u } });
  // A reduced element goes into its own list, with values that differ from every regular sample.
  a->getReducedEelementsList().add(VesselElement{ 5.0f, -6.25f, 1e-30f, 4.0f, 3u });
  a->getProperties().setActive(true);
  auto a1 = MakeVessel(4, 2, 7, 1, { { 5.0f, -6.25f, tiny, 2.0f, 0u }, { 9.0f, -9.0f, 1.0f, 1.5f, 0u } });
  auto a2 = MakeVessel(5, 2, 8, 4, { { 5.0f, -6.25f, tiny, 2.0f, 0u }, { 1e7f, 3.0f, 2.0f, 1.0f, 0u } });
  a2->getProperties().setVisible(false);
  auto b = MakeVessel(3, 1, 14, 0, { { 1.0f / 3.0f, 2.0f, 3.0f, 5.0f, 0u }, { -1.0f, -2.0f, -3.0f, 3.0f, 0u } });

  // Each node receives its parent at construction and is also added to the parent's child list;
  // the children are attached after the tree takes the root.
  auto * rootNode = new LinkedNodeType(root, nullptr);
  VesselTreeHandle tree(new LinkedVesselTree(rootNode, false));
  auto * aNode = new LinkedNodeType(a, rootNode);
  rootNode->addChild(aNode);
  rootNode->addChild(new LinkedNodeType(b, rootNode));
  aNode->addChild(new LinkedNodeType(a1, aNode));
  aNode->addChild(new LinkedNodeType(a2, aNode));
  return tree;
}

std::string
StreamOf(const VesselTreeHandle & tree)
{
  std::ostringstream out;
  // The streamed text of the whole tree serves as the equality check for lossless round trips.
  out << tree;
  return out.str();
}

class VesselTreeFormatsTest : public TemporaryDirectoryTest
{
protected:
  std::string
  WriteText(const std::string & name, const std::string & text) const
  {
    // The temporary stream is destroyed at the end of the statement, so the file is flushed before
    // its path is returned.
    std::ofstream(Path(name)) << text;
    return Path(name);
  }
};

TEST_F(VesselTreeFormatsTest, VesToVtpAndBackIsLossless)
{
  const auto tree = MakeTree();
  VesselTreeFormats::Write(tree, Path("t.ves"));
  // The .ves file is read back before .vtp is written, so the comparison covers both formats'
  // readers and writers.
  VesselTreeFormats::Write(VesselTreeFormats::Read(Path("t.ves")), Path("t.vtp"));
  const auto back = VesselTreeFormats::Read(Path("t.vtp"));
  EXPECT_EQ(StreamOf(back), StreamOf(tree));
}

TEST_F(VesselTreeFormatsTest, SwcKeepsSamplesTypesAndBranching)
{
  const auto tree = MakeTree();
  VesselTreeFormats::Write(tree, Path("t.swc"));
  const auto back = VesselTreeFormats::Read(Path("t.swc"));
  const auto before = VesselTreeSummary::Of(tree);
  const auto after = VesselTreeSummary::Of(back);
  EXPECT_EQ(after.vessels, before.vessels);
  EXPECT_EQ(after.elements, before.elements);
  EXPECT_EQ(after.depth, before.depth);
  EXPECT_EQ(after.bounds, before.bounds);
  EXPECT_EQ(after.vesselsPerType, before.vesselsPerType);
  // Vessels are renumbered in preorder; the radius column halves |diameter|.
  std::ifstream in(Path("t.swc"));
  std::string header, first;
  std::getline(in, header);
  std::getline(in, first);
  // The root's first sample: id 1, type 2, coordinates printed as the doubles nearest the floats,
  // radius 12.5 / 2 = 6.25, parent -1.
  EXPECT_EQ(first, "1 2 0.10000000149011612 0.20000000298023224 0.30000001192092896 6.25 -1");
}

TEST_F(VesselTreeFormatsTest, SwcParentOfFirstSampleIsLastSampleOfParentVessel)
{
  VesselTreeFormats::Write(MakeTree(), Path("t.swc"));
  std::ifstream in(Path("t.swc"));
  std::string line;
  std::vector<std::string> lines;
  while (std::getline(in, line))
  {
    lines.push_back(line);
  }
  // Five vessels of two samples each, numbered in preorder: R 1-2, A 3-4, A1 5-6, A2 7-8, B 9-10.
  ASSERT_EQ(lines.size(), 11u); // header + 10 samples
  // Sample 3 is A's first sample: its parent is R's last sample, 2.
  EXPECT_EQ(lines[3].substr(0, 2), "3 ");
  EXPECT_EQ(lines[3].substr(lines[3].rfind(' ')), " 2");
  // Sample 5 is A1's first sample: parent 4, A's last.
  EXPECT_EQ(lines[5].substr(lines[5].rfind(' ')), " 4");
  // B's first sample (9) hangs on R's last sample again.
  EXPECT_EQ(lines[9].substr(lines[9].rfind(' ')), " 2");
}

TEST_F(VesselTreeFormatsTest, SummaryCounts)
{
  const auto s = VesselTreeSummary::Of(MakeTree());
  EXPECT_EQ(s.vessels, 5);
  EXPECT_EQ(s.elements, 10);
  // Depth counts levels below the root: A1 and A2 sit two levels down.
  EXPECT_EQ(s.depth, 2);
  EXPECT_EQ(s.minimumId, 1);
  EXPECT_EQ(s.maximumId, 5);
  // bounds[0] and bounds[1] give the x range: B's -1 and A2's 1e7.
  EXPECT_DOUBLE_EQ(s.bounds[0], -1.0);
  EXPECT_DOUBLE_EQ(s.bounds[1], 1e7);
  // Four vessels of type 2 (all but B), two in segment 7 (A and A1), and one with status 4 (A2).
  EXPECT_EQ(s.vesselsPerType.at(2), 4);
  EXPECT_EQ(s.vesselsPerSegment.at(7), 2);
  EXPECT_EQ(s.vesselsPerResectionStatus.at(4), 1);
  // The JSON lists segments by name; the entry checked has two vessels, matching segment 7's
  // count.
  EXPECT_NE(s.ToJson().find("\"name\": \"S_V\", \"vessels\": 2"), std::string::npos) << s.ToJson();
}

struct BadFile
{
  const char * name;
  const char * content;
  const char * message;
};

class VesselTreeFormatsBadInput
  : public VesselTreeFormatsTest
  , public ::testing::WithParamInterface<BadFile>
{};

TEST_P(VesselTreeFormatsBadInput, FailsWithClearError)
{
  const std::string path = WriteText(GetParam().name, GetParam().content);
  try
  {
    VesselTreeFormats::Read(path);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error & e)
  {
    const std::string what = e.what();
    // The message must begin with the path followed by ": ".
    EXPECT_EQ(what.rfind(path + ": ", 0), 0u) << what;
    EXPECT_NE(what.find(GetParam().message), std::string::npos) << what;
  }
}

// SWC lines need exactly seven numbers, and nan does not count as one. A parent must appear
// earlier, ids must be unique, and only one sample may have parent -1.
INSTANTIATE_TEST_SUITE_P(
  VesselTreeFormats,
  VesselTreeFormatsBadInput,
  ::testing::Values(BadFile{ "short.swc", "1 2 0 0 0 1\n", "line 1 does not hold seven numbers" },
                    BadFile{ "extra.swc", "1 2 0 0 0 1 -1 9\n", "line 1 does not hold seven numbers" },
                    BadFile{ "orphan.swc", "1 2 0 0 0 1 -1\n2 2 0 0 1 1 7\n", "parent sample 7 does not come before" },
                    BadFile{ "twice.swc", "1 2 0 0 0 1 -1\n1 2 0 0 1 1 1\n", "sample 1 appears twice" },
                    BadFile{ "forest.swc", "1 2 0 0 0 1 -1\n2 2 0 0 1 1 -1\n", "more than one tree" },
                    BadFile{ "nan.swc", "1 2 nan 0 0 1 -1\n", "line 1 does not hold seven numbers" },
                    BadFile{ "garbage.vtp", "<VTKFile><nonsense", "is not a readable VTK XML poly data file" },
                    BadFile{ "empty.ves", "", "the stream ends in the header" },
                    BadFile{ "bad.ves", "KORB-ORN 2000 Tree\n{ Vessel x", "malformed" }),
  [](const ::testing::TestParamInfo<BadFile> & info) {
    std::string name = info.param.name;
    for (auto & c : name)
    {
      // Parameter names may only hold letters, digits and underscores, so "short.swc" becomes
      // "short_swc"; the cast keeps isalnum defined for negative char values.
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
  });
} // namespace
} // namespace vemo
