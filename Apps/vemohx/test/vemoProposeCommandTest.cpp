#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoMarginCommand.h"
#include "vemoPhantomCommand.h"
#include "vemoProposalFile.h"
#include "vemoProposeCommand.h"
#include "vemoVolumetryCommand.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class ProposeCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "6" }, out), 0);
    ASSERT_EQ(MarginCommand::Run({ "--seg", Path("tumor.nii.gz"), "--mm", "10", "--out", Path("margin.nrrd") }, out), 0);
  }
};

TEST_F(ProposeCommandTest, CouinaudProposalFilesAgreeWithEachOther)
{
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "couinaud", "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--margin",
                                  Path("margin.nrrd"), "--out", Path("couinaud") },
                                out),
            0);
  const auto descriptor = ProposalFile::Read(Path("couinaud/proposal.json"));
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 9u);
  const auto labels = IOUtil::ReadImage(Path("couinaud/labels.nii.gz"));
  const double voxelMl = labels->GetGeometry()->GetSpacing()[0] * labels->GetGeometry()->GetSpacing()[1] *
                         labels->GetGeometry()->GetSpacing()[2] / 1000.0;
  std::map<int, long> counts;
  const auto * v = static_cast<const std::uint8_t *>(labels->GetData());
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    ++counts[v[i]];
  }
  int resected = 0;
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_NEAR(d.volume, counts[d.label] * voxelMl, 1e-6) << d.name;
    EXPECT_TRUE(fs::exists(Path("couinaud/surface_" + std::to_string(d.surfaceIndex) + "_" +
                                std::to_string(d.label) + ".vtp")))
      << d.name;
    resected += d.resectionType == ResectionProposalDescriptorProperty::ResectedPart ? 1 : 0;
  }
  // The tumour with its margin lies in at least one segment, and not in all of them.
  EXPECT_GE(resected, 1);
  EXPECT_LT(resected, 9);
  EXPECT_NE(out.str().find("resected part"), std::string::npos) << out.str();

  // The seg.nrrd carries each label's name in its key/value fields.
  std::ifstream seg(Path("couinaud/labels.seg.nrrd"), std::ios::binary);
  std::string header((std::istreambuf_iterator<char>(seg)), {});
  header = header.substr(0, header.find("\n\n"));
  EXPECT_NE(header.find("Segment0_Name:=S_I\n"), std::string::npos) << header;
  EXPECT_NE(header.find("Segment8_LabelValue:=10\n"), std::string::npos) << header;

  std::ostringstream table;
  ASSERT_EQ(VolumetryCommand::Run({ Path("couinaud/proposal.json"), "--json", "--correction-factor", "0.5" }, table), 0);
  EXPECT_NE(table.str().find("\"correctedVolume1\""), std::string::npos);
}

TEST_F(ProposeCommandTest, StatusProposalNamesTheStatuses)
{
  std::ostringstream out;
  ASSERT_EQ(ProposeCommand::Run({ "status", "--organ", Path("liver.nii.gz"), "--tree", Path("hepatic.ves"), "--out",
                                  Path("status") },
                                out),
            0);
  const auto descriptor = ProposalFile::Read(Path("status/proposal.json"));
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    EXPECT_EQ(d.resectionType, d.label);
  }
  EXPECT_EQ(descriptor->GetLabelName(3), "To be resected");
}

TEST_F(ProposeCommandTest, RefusesIncompleteCommandLines)
{
  std::ostringstream out;
  const std::vector<std::vector<std::string>> bad = {
    { "--organ", "a.nii.gz" },
    { "couinaud", "--organ", "a.nii.gz", "--tree", "t.ves", "--out", "d" },
    { "status", "--organ", "a.nii.gz", "--tree", "t.ves", "--margin", "m.nii.gz", "--out", "d" },
    { "segments", "--organ", "a.nii.gz", "--tree", "t.ves", "--out", "d" },
  };
  for (const auto & arguments : bad)
  {
    EXPECT_THROW(ProposeCommand::Run(arguments, out), UsageError);
  }
}

TEST(VolumetryCommand, RefusesImpossibleVolumesNamingTheFile)
{
  const fs::path file = fs::temp_directory_path() / ("vemohx-volumetry-" + std::to_string(getpid()) + ".json");
  const auto proposal = [](const std::string & volume)
  {
    return "{\"name\": \"x\", \"labels\": [{\"label\": 1, \"name\": \"a\", \"resectionType\": 2, \"volume\": " +
           volume + ", \"color\": [1, 2, 3], \"surfaceIndex\": 0}]}";
  };
  std::ostringstream out;
  for (const char * volume : { "-300", "1e308" })
  {
    std::ofstream(file) << proposal(volume);
    try
    {
      VolumetryCommand::Run({ file.string() }, out);
      ADD_FAILURE() << volume << " gave\n" << out.str();
    }
    catch (const std::runtime_error & e)
    {
      EXPECT_EQ(std::string(e.what()).rfind(file.string() + ": ", 0), 0u) << e.what();
    }
  }
  fs::remove(file);
}
} // namespace
} // namespace vemo
