/*
 * Tests the tree command's subcommands: transform, prune, smooth, clip, points, convert and info,
 * plus the rejection of bad arguments. The fixture writes one small three-vessel tree before each
 * test. The Run helper runs a subcommand, expects exit status 0 and returns what the subcommand
 * printed. Read loads any tree file into a map from vessel id to resection status and sample
 * positions, so results compare by value. Each test runs a subcommand on tree.ves and compares the
 * printed summary and the reread vessels with numbers worked out from the fixture.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPointSetReader.h"
#include "vemoTreeCommand.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** A root along z crossing z = 5, a twig of 0.5 mm on it (relevance 0.5 / 4)
 * and a long branch (4 mm / 4 = 1). */
class TreeCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    // Vessel 1 is the root with samples at z 1, 3 and 7, and vessels 2 and 3 both start at
    // (0,0,3). The fifth field matches the statuses that the clip test reads back: 2 for vessel 1
    // and 1 for vessel 2.
    VesselTreeFiles::Write(
      testtrees::MakeTree({ { 1, -1, 2, 1, 2, true, { { 0, 0, 1, 4 }, { 0, 0, 3, 4 }, { 0, 0, 7, 4 } } },
                            { 2, 0, 2, 1, 1, true, { { 0, 0, 3, 1 }, { 0, 0.5f, 3, 1 } } },
                            { 3, 0, 1, 1, 1, true, { { 0, 0, 3, 1 }, { 4, 0, 3, 1 } } } }),
      Path("tree.ves"));
  }

  std::string
  Run(const std::vector<std::string> & arguments)
  {
    std::ostringstream out;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that return
    // void.
    EXPECT_EQ(TreeCommand::Run(arguments, out), 0);
    return out.str();
  }

  /** id -> (status, positions) of every vessel of a file. */
  using Vessels = std::map<int, std::pair<int, std::vector<std::array<float, 3>>>>;
  static Vessels
  Read(const std::string & file)
  {
    Vessels vessels;
    VesselTreeTools::ForEachVessel(VesselTreeFiles::Read(file),
                                   [&](const Vessel & v, const Vessel *)
                                   {
                                     // operator[] creates the entry the first time an id is seen;
                                     // the callback's parent pointer is not needed here.
                                     auto & entry = vessels[v.getId()];
                                     entry.first = v.getProperties().getResectionStatus();
                                     for (auto e = v.elementsBegin(); e != v.elementsEnd(); ++e)
                                     {
                                       entry.second.push_back({ e->x, e->y, e->z });
                                     }
                                   });
    return vessels;
  }
};

TEST_F(TreeCommandTest, TransformMovesEveryElementByTheMatrix)
{
  // x' = 2y + 10, y' = -x, z' = 3z - 1
  Run({ "transform", Path("tree.ves"), "--matrix", "0 2 0 10  -1 0 0 0  0 0 3 -1  0 0 0 1", "--out", Path("t.vtp") });
  // Positions are compared exactly because the matrix entries and coordinates are small integers
  // or halves, which are exact in float.
  const Vessels before = Read(Path("tree.ves"));
  const Vessels after = Read(Path("t.vtp"));
  ASSERT_EQ(after.size(), before.size());
  for (const auto & [id, vessel] : before)
  {
    const auto & moved = after.at(id).second;
    ASSERT_EQ(moved.size(), vessel.second.size());
    for (std::size_t i = 0; i < moved.size(); ++i)
    {
      const auto & p = vessel.second[i];
      EXPECT_EQ(moved[i], (std::array<float, 3>{ 2 * p[1] + 10, -p[0], 3 * p[2] - 1 })) << id << " " << i;
    }
  }
}

TEST_F(TreeCommandTest, PruneReportsTheVesselsBeforeAndAfter)
{
  // Relevances: twig 0.125, branch 1. A threshold of 0.4 removes only the twig (id 2); a threshold
  // of 1.5 removes both branches and leaves the root.
  EXPECT_EQ(Run({ "prune", Path("tree.ves"), "--threshold", "0.4", "--out", Path("p.ves") }),
            "vessels before: 3\nvessels after: 2\n");
  EXPECT_EQ(Read(Path("p.ves")).count(2), 0u);
  EXPECT_EQ(Run({ "prune", Path("tree.ves"), "--threshold", "1.5", "--out", Path("p.ves") }),
            "vessels before: 3\nvessels after: 1\n");
}

TEST_F(TreeCommandTest, SmoothMovesInteriorSamplesOnly)
{
  EXPECT_EQ(Run({ "smooth", Path("tree.ves"), "--iterations", "1", "--out", Path("s.ves") }),
            "smoothed 3 vessels 1 times into " + Path("s.ves") + "\n");
  Vessels smoothed = Read(Path("s.ves"));
  // Root z 1, 3, 7: the middle sample goes to (1 + 2 x 3 + 7) / 4 = 3.5; the
  // two-sample branches stay.
  EXPECT_EQ(smoothed.at(1).second, (std::vector<std::array<float, 3>>{ { 0, 0, 1 }, { 0, 0, 3.5f }, { 0, 0, 7 } }));
  const Vessels original = Read(Path("tree.ves"));
  EXPECT_EQ(smoothed.at(2), original.at(2));
  EXPECT_EQ(smoothed.at(3), original.at(3));
  // Zero iterations must leave the tree unchanged, statuses included, since the whole map is
  // compared.
  Run({ "smooth", Path("tree.ves"), "--iterations", "0", "--out", Path("s.ves") });
  EXPECT_EQ(Read(Path("s.ves")), original);
}

TEST_F(TreeCommandTest, ClipLabelsThePiecesAboveThePlane)
{
  struct Case
  {
    std::vector<std::string> status;
    int expected;
  };
  // Without --status the piece above the plane gets 4; a status name matches regardless of case,
  // and a number is taken as it is.
  const Case cases[] = { { {}, 4 },
                         { { "--status", "To be resected" }, 3 },
                         { { "--status", "to be RESECTED" }, 3 },
                         { { "--status", "2" }, 2 } };
  for (const Case & c : cases)
  {
    // The plane is given as six comma-separated numbers, here the plane z = 5 facing +z; each
    // case's --status arguments are appended after --out.
    std::vector<std::string> arguments{ "clip", Path("tree.ves"), "--plane", "0,0,5,0,0,1", "--out", Path("c.ves") };
    arguments.insert(arguments.end(), c.status.begin(), c.status.end());
    EXPECT_EQ(Run(arguments), "vessels before: 3\nvessels after: 4\n");
    const Vessels clipped = Read(Path("c.ves"));
    // The root's part below z = 5 (up to the first element above) keeps
    // status 2; its part above is the new vessel 4.
    ASSERT_EQ(clipped.size(), 4u);
    EXPECT_EQ(clipped.at(1).first, 2);
    // Vessel 1 keeps all three samples, including the first one above the plane at z = 7, and the
    // new vessel 4 consists of that same sample.
    EXPECT_EQ(clipped.at(1).second, (std::vector<std::array<float, 3>>{ { 0, 0, 1 }, { 0, 0, 3 }, { 0, 0, 7 } }));
    EXPECT_EQ(clipped.at(4).first, c.expected);
    EXPECT_EQ(clipped.at(4).second, (std::vector<std::array<float, 3>>{ { 0, 0, 7 } }));
    // Vessel 2 branches off at z = 3, below the plane, so its status 1 is untouched.
    EXPECT_EQ(clipped.at(2).first, 1);
  }
}

TEST_F(TreeCommandTest, PointsWritesTheDistinctPositionsOfAType)
{
  struct Case
  {
    std::string type;
    std::set<std::array<float, 3>> expected;
  };
  // The tree has seven samples, but the root and both branches share (0,0,3). So "all" gives five
  // distinct positions, and "portal" (vessels 1 and 2) gives four. "artery" matches no vessel and
  // writes zero points.
  const Case cases[] = {
    { "all", { { 0, 0, 1 }, { 0, 0, 3 }, { 0, 0, 7 }, { 0, 0.5f, 3 }, { 4, 0, 3 } } },
    { "portal", { { 0, 0, 1 }, { 0, 0, 3 }, { 0, 0, 7 }, { 0, 0.5f, 3 } } },
    { "hepatic", { { 0, 0, 3 }, { 4, 0, 3 } } },
    { "artery", {} },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(Run({ "points", Path("tree.ves"), "--type", c.type, "--out", Path("p.mps") }),
              std::to_string(c.expected.size()) + " points written to " + Path("p.mps") + "\n");
    auto reader = PointSetReader::New();
    reader->SetFileName(Path("p.mps"));
    reader->Update();
    std::set<std::array<float, 3>> written;
    for (const Point3D & p : reader->GetOutput()->GetPositions(0))
    {
      // Point3D holds doubles; casting back to float lets the exact set comparison with the float
      // expectations succeed.
      written.insert({ static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) });
    }
    EXPECT_EQ(written, c.expected) << c.type;
  }
}

// .tre and back keeps topology and samples; point lists go to every point format.
TEST_F(TreeCommandTest, ConvertsThroughTubeFilesAndWritesPointLists)
{
  // Round trip through the tube format: the positions of every vessel id must survive both
  // conversions.
  Run({ "convert", Path("tree.ves"), Path("tree.tre") });
  Run({ "convert", Path("tree.tre"), Path("back.ves") });
  const Vessels before = Read(Path("tree.ves"));
  const Vessels after = Read(Path("back.ves"));
  ASSERT_EQ(after.size(), before.size());
  for (const auto & [id, vessel] : before)
  {
    EXPECT_EQ(after.at(id).second, vessel.second) << id;
  }
  // This only checks that the printed summary of the .tre file contains a "3" somewhere, such as
  // the vessel count.
  EXPECT_NE(Run({ "info", Path("tree.tre") }).find("3"), std::string::npos);

  const std::set<std::array<float, 3>> expected = {
    { 0, 0, 1 }, { 0, 0, 3 }, { 0, 0, 7 }, { 0, 0.5f, 3 }, { 4, 0, 3 }
  };
  for (const char * name : { "p.mrk.json", "p.csv" })
  {
    // No --type is given, so the expected set equals the "all" case; the point format follows the
    // output extension.
    Run({ "points", Path("tree.ves"), "--out", Path(name) });
    std::set<std::array<float, 3>> written;
    for (const Point3D & p : IOUtil::ReadPointSet(Path(name))->GetPositions(0))
    {
      written.insert({ static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]) });
    }
    EXPECT_EQ(written, expected) << name;
  }
}

// A file in the writer's own layout comes back byte for byte, but for the
// active flags: the tree data that holds a read tree deactivates its vessels.
TEST_F(TreeCommandTest, ConvertRewritesATreeFileInItsOwnLayoutUnchanged)
{
  const std::string before = "KORB-ORN 2000 Tree\n"
                             "{ \n"
                             "   Vessel 4 1 1 2 3 1 2 1.5 -0 3.4028235e+38 1e-45 7 0.1 -2.25 100 16777216 "
                             "4294967295 1 0.33333334 -1.1754944e-38 2 0.5 0 \n"
                             "      <\n"
                             "         Vessel 9 0 1 0 1 0 0 0 -|\n"
                             "         Vessel 2 1 0 3 1 4 1 -7.5 8 9 1 0 0 \n"
                             "            <\n"
                             "               Vessel -3 1 1 2 2 2 1 123456.79 -9.8765435e-05 4.2e+20 1e+10 3 0 -\n"
                             "            >\n"
                             "         \n"
                             "      >\n"
                             "   \n"
                             "}\n";
  std::string after = before;
  // Each prefix ends with the active flag; only vessels 4, 9 and -3 have it set, and vessel 2's
  // flag is already 0.
  for (const char * active : { "Vessel 4 1 1", "Vessel 9 0 1", "Vessel -3 1 1" })
  {
    const std::size_t at = after.find(active);
    ASSERT_NE(at, std::string::npos) << active;
    // at + length - 1 is the prefix's last character, the flag, which the expected text turns into
    // 0.
    after[at + std::string(active).size() - 1] = '0';
  }
  {
    // Binary mode avoids newline translation, and the inner scope closes and flushes the file
    // before convert reads it.
    std::ofstream file(Path("layout.ves"), std::ios::binary);
    file << before;
  }
  Run({ "convert", Path("layout.ves"), Path("again.ves") });
  std::ifstream written(Path("again.ves"), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
  // Exact text comparison: the spacing, the blank lines and the spelling of every number must be
  // written back unchanged.
  EXPECT_EQ(text, after);
}

TEST_F(TreeCommandTest, RefusesBadArgumentsAsUsageErrors)
{
  // Each case breaks one rule. The matrix cases: 15 numbers, a last row other than 0 0 0 1, a word
  // among the numbers, and a .txt output that is not a tree format. Prune: the threshold is
  // missing or NaN. Clip: a plane of five numbers, a zero normal, or an out-of-range status.
  // Smooth: the iteration count is missing, negative or not a number, or the output is .txt.
  // Points: an unknown type, a tree extension as output, or no --out at all.
  const std::vector<std::vector<std::string>> cases = {
    { "transform", Path("tree.ves"), "--matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0", "--out", Path("x.ves") },
    { "transform", Path("tree.ves"), "--matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 1 1", "--out", Path("x.ves") },
    { "transform", Path("tree.ves"), "--matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 one", "--out", Path("x.ves") },
    { "transform", Path("tree.ves"), "--matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", "--out", Path("x.txt") },
    { "prune", Path("tree.ves"), "--out", Path("x.ves") },
    { "prune", Path("tree.ves"), "--threshold", "nan", "--out", Path("x.ves") },
    { "clip", Path("tree.ves"), "--plane", "0,0,5,0,0", "--out", Path("x.ves") },
    { "clip", Path("tree.ves"), "--plane", "0,0,5,0,0,0", "--out", Path("x.ves") },
    { "clip", Path("tree.ves"), "--plane", "0,0,5,0,0,1", "--status", "5", "--out", Path("x.ves") },
    { "smooth", Path("tree.ves"), "--out", Path("x.ves") },
    { "smooth", Path("tree.ves"), "--iterations", "-1", "--out", Path("x.ves") },
    { "smooth", Path("tree.ves"), "--iterations", "two", "--out", Path("x.ves") },
    { "smooth", Path("tree.ves"), "--iterations", "2", "--out", Path("x.txt") },
    { "points", Path("tree.ves"), "--type", "veins", "--out", Path("x.mps") },
    { "points", Path("tree.ves"), "--out", Path("x.ves") },
    { "points", Path("tree.ves") },
  };
  for (const auto & arguments : cases)
  {
    std::ostringstream out;
    EXPECT_THROW(TreeCommand::Run(arguments, out), UsageError) << arguments[0] << " " << arguments[3];
  }
  // Usage errors are raised before anything is written, so no output file exists afterwards.
  EXPECT_FALSE(fs::exists(Path("x.ves")));
  EXPECT_FALSE(fs::exists(Path("x.mps")));
}
} // namespace
} // namespace vemo
