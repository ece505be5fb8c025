#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <set>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPhantomCommand.h"
#include "vemoSupplyCommand.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class SupplyCommandTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    std::ostringstream out;
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "4" }, out), 0);
  }
};

TEST_F(SupplyCommandTest, LabelsEveryLiverVoxelWithASegmentByNameOrNumber)
{
  std::ostringstream out;
  ASSERT_EQ(SupplyCommand::Run({ "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--mode",
                                 "OnlyDefinedPortaBySegment", "--out", Path("segments.nrrd") },
                               out),
            0);
  const auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
  const auto labels = IOUtil::ReadImage(Path("segments.nrrd"));
  ASSERT_EQ(labels->GetPixelType().GetComponentType(), PixelType::UChar);
  const auto * l = static_cast<const std::uint8_t *>(liver->GetData());
  const auto * s = static_cast<const std::uint8_t *>(labels->GetData());
  std::set<int> seen;
  for (std::size_t i = 0; i < liver->GetNumberOfVoxelsPerVolume(); ++i)
  {
    ASSERT_EQ(s[i] != 0, l[i] != 0) << i;
    seen.insert(s[i]);
  }
  // Background and the nine Couinaud segments S_I..S_VIII with IVa/IVb.
  EXPECT_EQ(seen, (std::set<int>{ 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));

  ASSERT_EQ(SupplyCommand::Run({ "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--mode", "0",
                                 "--out", Path("again.nrrd") },
                               out),
            0);
  const auto again = IOUtil::ReadImage(Path("again.nrrd"));
  EXPECT_TRUE(std::equal(s, s + liver->GetNumberOfVoxelsPerVolume(), static_cast<const std::uint8_t *>(again->GetData())));
}

TEST_F(SupplyCommandTest, RefusesAnOrganOfTheWrongPixelType)
{
  std::ostringstream out;
  try
  {
    // A 16-bit organ is refused by the calculator.
    auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
    auto wide = Image::New();
    wide->Initialize(PixelType(PixelType::UShort), 3, liver->GetDimensions());
    IOUtil::WriteImage(wide, Path("wide.nii.gz"));
    SupplyCommand::Run({ "--organ", Path("wide.nii.gz"), "--tree", Path("portal.ves"), "--mode", "0", "--out",
                         Path("x.nii.gz") },
                       out);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find("Organ segmentation has wrong type"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("x.nii.gz")));
}
} // namespace
} // namespace vemo
