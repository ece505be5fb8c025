/*
 * Tests the classify command on a four-vessel tree written afresh for each test. Each case adds
 * its options to the same --tree/--out arguments and compares the printed summary. It then checks
 * that the output tree equals the input tree with only the listed vessels changed. A second test
 * checks that malformed options throw UsageError, while an unknown vessel id throws a different
 * exception and leaves no output file.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <sstream>

#include "vemoClassifyCommand.h"
#include "vemoCommandLine.h"
#include "vemoVesselClassification.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using C = VesselClassification;

/** 1(2(3) 4): portal veins in S_II, vessel 3 a hepatic vein. */
class ClassifyCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    // The second field is the parent's index in this list (-1 for the root), so vessels 2 and 4
    // hang under 1 and vessel 3 hangs under 2.
    VesselTreeFiles::Write(testtrees::MakeTree({ { 1, -1, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                                                 { 2, 0, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                                                 { 3, 1, C::VT_HepaticVein, C::S_Undefined, C::RS_Undefined },
                                                 { 4, 0, C::VT_PortalVein, C::S_II, C::RS_Undefined } }),
                           Path("tree.ves"));
  }

  /** id -> (type, segment, status) of the classified file. */
  std::map<int, std::array<int, 3>>
  Classes(const std::string & file)
  {
    // Keyed by id, so the comparison does not depend on the order in which ForEachVessel visits
    // vessels.
    std::map<int, std::array<int, 3>> classes;
    VesselTreeTools::ForEachVessel(
      VesselTreeFiles::Read(file),
      [&](const Vessel & v, const Vessel *)
      {
        const VesselProperties & p = v.getProperties();
        classes[v.getId()] = { p.getBloodVesselType(), p.getSegment(), p.getResectionStatus() };
      });
    return classes;
  }
};

TEST_F(ClassifyCommandTest, ClassifiesByNamesAndNumbers)
{
  struct Case
  {
    std::vector<std::string> options;
    std::string printed;
    std::map<int, std::array<int, 3>> changed;
  };
  // Triplets are the enum values as ints. In the first case, --subtree on 2 also selects 3, and
  // the name and the number 3 give the same status. In the third case two vessels are selected but
  // only 2 gets S_V; hepatic vein 3 keeps its segment. Across the cases, portal is 2, hepatic 1,
  // undefined status 1, S_II 3, S_V 7 and S_VIII 10.
  const Case cases[] = {
    { { "--vessel", "2", "--subtree", "--status", "to-be-resected" },
      "selected 2 vessels\nstatus To be resected: 2\n",
      { { 2, { 2, 3, 3 } }, { 3, { 1, 1, 3 } } } },
    { { "--vessel", "4,2", "--status", "3" },
      "selected 2 vessels\nstatus To be resected: 2\n",
      { { 2, { 2, 3, 3 } }, { 4, { 2, 3, 3 } } } },
    { { "--vessel", "2", "--subtree", "--segment", "S_V" },
      "selected 2 vessels\nsegment S_V: 1\n",
      { { 2, { 2, 7, 1 } } } },
    { { "--vessel", "3", "--type", "portal", "--segment", "s-viii" },
      "selected 1 vessels\ntype Portal vein: 1\nsegment S_VIII: 1\n",
      { { 3, { 2, 10, 1 } } } },
    { { "--vessel", "4", "--type", "Hepatic Vein" },
      "selected 1 vessels\ntype Hepatic vein: 1\n",
      { { 4, { 1, 1, 1 } } } },
  };
  for (const Case & c : cases)
  {
    std::vector<std::string> arguments{ "--tree", Path("tree.ves"), "--out", Path("out.ves") };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::ostringstream out;
    EXPECT_EQ(ClassifyCommand::Run(arguments, out), 0);
    // Failures are labelled with the vessel list of the case.
    EXPECT_EQ(out.str(), c.printed + "written to " + Path("out.ves") + "\n") << c.options[1];
    // Each case reads the unchanged tree.ves, so every run starts from the same input and cases do
    // not build on each other.
    auto expected = Classes(Path("tree.ves"));
    for (const auto & [id, classes] : c.changed)
    {
      expected[id] = classes;
    }
    EXPECT_EQ(Classes(Path("out.ves")), expected) << c.options[1];
  }
}

TEST_F(ClassifyCommandTest, RefusesBadOptionsAndUnknownVessels)
{
  // Every list is expected to be refused as a usage error, such as one with no change to make or
  // with names and numbers the command does not accept.
  const std::vector<std::vector<std::string>> usage = {
    { "--vessel", "2" },
    { "--vessel", "2", "--status", "gone" },
    { "--vessel", "2", "--segment", "S" },
    { "--vessel", "2", "--type", "5" },
    { "--vessel", "two", "--status", "3" },
    { "--vessel", "", "--status", "3" },
  };
  for (const auto & options : usage)
  {
    std::vector<std::string> arguments{ "--tree", Path("tree.ves"), "--out", Path("out.ves") };
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::ostringstream out;
    EXPECT_THROW(ClassifyCommand::Run(arguments, out), UsageError) << options.back();
  }
  std::ostringstream out;
  try
  {
    // Vessel 2 exists but 17 does not. Because the UsageError handler comes first, the
    // std::exception handler sees only other failures.
    ClassifyCommand::Run({ "--tree", Path("tree.ves"), "--out", Path("out.ves"), "--vessel", "2,17", "--status", "3" },
                         out);
    ADD_FAILURE() << "an unknown vessel id was accepted";
  }
  catch (const UsageError &)
  {
    ADD_FAILURE() << "an unknown vessel id is no usage error";
  }
  catch (const std::exception & e)
  {
    EXPECT_STREQ(e.what(), "the tree holds no vessel with id 17");
  }
  // No output file may exist even though part of the selection was valid.
  EXPECT_FALSE(std::filesystem::exists(Path("out.ves")));
}
} // namespace
} // namespace vemo
