/*
 * Builds one medium phantom case per test suite and runs the skeletonize command on its masks,
 * writing into each test's own directory. The written tree is read back and summarised, so the
 * figures the command prints can be matched against it. Another test seeds the rebuild with the
 * true portal tree's entry point. The last test maps each bad argument or mask to UsageError or to
 * an exact runtime_error message, with no output file left behind.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <regex>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPhantomCommand.h"
#include "vemoSkeletonizeCommand.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
namespace
{
/** A medium phantom case written by the phantom command, shared by the tests. */
class SkeletonizeCommandTest : public TemporaryDirectoryTest
{
protected:
  static void
  SetUpTestSuite()
  {
    // The process id in the folder name keeps concurrent test processes apart; the case is written
    // once and the tests only read it.
    s_Case = std::filesystem::temp_directory_path() / ("vemo_skeletonize_case_" + std::to_string(::getpid()));
    std::ostringstream out;
    PhantomCommand::Run({ "--out", s_Case.string(), "--size", "medium", "--seed", "6" }, out);
  }
  static void
  TearDownTestSuite()
  {
    std::error_code ignored;
    std::filesystem::remove_all(s_Case, ignored);
  }
  static std::string
  CaseFile(const std::string & name)
  {
    return (s_Case / name).string();
  }
  static std::filesystem::path s_Case;
};
std::filesystem::path SkeletonizeCommandTest::s_Case;

// Finds a line "name: number" at the start of the text or after a newline and returns the number,
// e.g. 42.5 from "length: 42.5\n", or -1 when there is no such line; the name goes into the regex
// unescaped.
double
Printed(const std::string & text, const std::string & name)
{
  std::smatch match;
  const std::regex pattern("(^|\n)" + name + ": ([0-9.]+)");
  return std::regex_search(text, match, pattern) ? std::stod(match[2]) : -1.0;
}

TEST_F(SkeletonizeCommandTest, WritesTheTreeOfAMaskAndPrintsItsFigures)
{
  std::ostringstream out;
  ASSERT_EQ(SkeletonizeCommand::Run(
              { "--mask", CaseFile("hepatic_mask.nii.gz"), "--out", Path("hepatic.vtp"), "--type", "hepatic" }, out),
            0);
  const auto tree = VesselTreeFiles::Read(Path("hepatic.vtp"));
  const auto summary = VesselTreeSummary::Of(tree);
  EXPECT_GT(summary.vessels, 50);
  EXPECT_EQ(Printed(out.str(), "vessels"), summary.vessels) << out.str();
  EXPECT_EQ(Printed(out.str(), "samples"), summary.elements) << out.str();
  EXPECT_EQ(Printed(out.str(), "depth"), summary.depth) << out.str();
  // The length is compared only within 0.05, allowing for the digits the command prints.
  EXPECT_NEAR(Printed(out.str(), "length"), summary.length, 0.05) << out.str();
  // --type hepatic labels every vessel of the tree as a hepatic vein.
  EXPECT_EQ(summary.vesselsPerType.at(VesselClassification::VT_HepaticVein), summary.vessels);

  // Another mask with cleaning and all end points, into another format.
  std::ostringstream again;
  ASSERT_EQ(
    SkeletonizeCommand::Run(
      { "--mask", CaseFile("portal_mask.nii.gz"), "--out", Path("portal.swc"), "--clean", "2", "--keep-endpoints" },
      again),
    0)
    << again.str();
  EXPECT_GT(VesselTreeSummary::Of(VesselTreeFiles::Read(Path("portal.swc"))).vessels, 50);
}

TEST_F(SkeletonizeCommandTest, StartsAtTheGivenPoint)
{
  // The true portal tree's entry lies in the mask; the rebuilt tree starts next to it.
  const auto truth = VesselTreeFiles::Read(CaseFile("portal.ves"));
  VesselTreeIteratorHandle it(truth->preorderIterator());
  // The entry is the first element of the first vessel in preorder, the root; its coordinates go
  // to --start as "x,y,z".
  const VesselElement entry = *it->next()->elementsBegin();
  std::ostringstream start;
  start << entry.x << "," << entry.y << "," << entry.z;
  std::ostringstream out;
  ASSERT_EQ(SkeletonizeCommand::Run(
              { "--mask", CaseFile("portal_mask.nii.gz"), "--out", Path("portal.ves"), "--start", start.str() }, out),
            0);
  const auto rebuilt = VesselTreeFiles::Read(Path("portal.ves"));
  VesselTreeIteratorHandle root(rebuilt->preorderIterator());
  const VesselElement first = *root->next()->elementsBegin();
  const double distance =
    std::sqrt((first.x - entry.x) * (first.x - entry.x) + (first.y - entry.y) * (first.y - entry.y) +
              (first.z - entry.z) * (first.z - entry.z));
  // The rebuilt root must lie within half the entry's diameter plus 2, e.g. within 5 for a
  // diameter of 6.
  EXPECT_LT(distance, 0.5 * entry.diameter + 2.0) << start.str();
}

TEST_F(SkeletonizeCommandTest, RefusesBadArgumentsAndMasks)
{
  std::ostringstream out;
  const std::string mask = CaseFile("portal_mask.nii.gz");
  // Refused as usage: no arguments, a missing --out or --mask, a .png output, an unknown type, a
  // start point with two coordinates or a non-number, a negative clean value and a stray argument.
  const std::vector<std::vector<std::string>> usage = {
    {},
    { "--mask", mask },
    { "--out", Path("t.ves") },
    { "--mask", mask, "--out", Path("t.png") },
    { "--mask", mask, "--out", Path("t.ves"), "--type", "lymph" },
    { "--mask", mask, "--out", Path("t.ves"), "--start", "1,2" },
    { "--mask", mask, "--out", Path("t.ves"), "--start", "1,2,x" },
    { "--mask", mask, "--out", Path("t.ves"), "--clean", "-1" },
    { "--mask", mask, "--out", Path("t.ves"), "extra" },
  };
  for (const auto & arguments : usage)
  {
    EXPECT_THROW(SkeletonizeCommand::Run(arguments, out), UsageError) << arguments.size();
  }
  // UsageError is caught before runtime_error so the two stay distinct; a run that returns
  // normally gives "no error".
  const auto message = [&](const std::vector<std::string> & arguments)
  {
    try
    {
      SkeletonizeCommand::Run(arguments, out);
    }
    catch (const UsageError &)
    {
      return std::string("usage error");
    }
    catch (const std::runtime_error & e)
    {
      return std::string(e.what());
    }
    return std::string("no error");
  };
  EXPECT_EQ(message({ "--mask", mask, "--out", Path("t.ves"), "--start", "0,0,0" }),
            mask + ": the start point (0, 0, 0) mm lies outside the vessel mask");
  // The tumour mask is used as the vessel mask with a point far outside it; the stream prints 1e6
  // in its default form, 1e+06.
  EXPECT_EQ(message({ "--mask", CaseFile("tumor.nii.gz"), "--out", Path("t.ves"), "--start", "1e6,0,0" }),
            CaseFile("tumor.nii.gz") + ": the start point (1e+06, 0, 0) mm lies outside the vessel mask");
  // A 4×4×4 image of zeros has no voxel above 0.
  IOUtil::WriteImage(TestImages::Make<short>(4, 4, 4, [](int, int, int) { return 0; }), Path("empty.nrrd"));
  EXPECT_EQ(message({ "--mask", Path("empty.nrrd"), "--out", Path("t.ves") }),
            Path("empty.nrrd") + ": the vessel mask has no vessel voxel (none above 0)");
  EXPECT_NE(message({ "--mask", Path("missing.nii.gz"), "--out", Path("t.ves") }).find("missing.nii.gz"),
            std::string::npos);
  // None of the refused runs may leave an output file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("t.ves")));
}
} // namespace
} // namespace vemo
