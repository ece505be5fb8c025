/*
 * Runs the phantom command with seed 5 into the temporary directory and compares its files with
 * LiverPhantom::Generate for the same seed: the liver and vessel masks voxel by voxel, the portal
 * tree's vessel count, and case.json byte for byte. It then converts the tree to .vtp and back and
 * requires identical bytes; a second test checks that bad options are refused.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomCommand.h"
#include "vemoTreeCommand.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class PhantomCommandTest : public TemporaryDirectoryTest
{
};

std::string
FileText(const std::string & path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(PhantomCommandTest, WritesACaseThatReadsBack)
{
  const fs::path dir = m_Directory;
  std::ostringstream out;
  // No --size is passed while the expected case is generated Small, so this holds only while Small
  // is the default.
  ASSERT_EQ(PhantomCommand::Run({ "--out", dir.string(), "--seed", "5" }, out), 0);

  const PhantomCase expected = LiverPhantom::Generate(PhantomParameters{ 5, PhantomSize::Small });
  const auto liver = IOUtil::ReadImage((dir / "liver.nii.gz").string());
  ASSERT_EQ(liver->GetPixelType().GetComponentType(), PixelType::UChar);
  const auto * voxels = static_cast<const std::uint8_t *>(liver->GetData());
  // std::equal reads as many voxels from the file's buffer as the generated mask holds.
  EXPECT_TRUE(std::equal(expected.volume.liver.begin(), expected.volume.liver.end(), voxels));
  const auto spacing = liver->GetGeometry()->GetSpacing();
  EXPECT_NEAR(spacing[0], expected.volume.spacing[0], 1e-6);
  EXPECT_NEAR(spacing[2], expected.volume.spacing[2], 1e-6);

  for (const auto & [name, mask] : { std::make_pair("portal_mask.nii.gz", &expected.volume.portalMask),
                                     std::make_pair("hepatic_mask.nii.gz", &expected.volume.hepaticMask) })
  {
    const auto image = IOUtil::ReadImage((dir / name).string());
    ASSERT_EQ(image->GetPixelType().GetComponentType(), PixelType::UChar) << name;
    const auto * values = static_cast<const std::uint8_t *>(image->GetData());
    EXPECT_TRUE(std::equal(mask->begin(), mask->end(), values)) << name;
    EXPECT_NEAR(image->GetGeometry()->GetOrigin()[1], expected.volume.origin[1], 1e-4) << name; // NIfTI stores floats
  }

  const auto portal = VesselTreeFiles::Read((dir / "portal.ves").string());
  EXPECT_EQ(portal->count(), static_cast<int>(expected.portal.vessels.size()));
  EXPECT_EQ(FileText((dir / "case.json").string()), LiverPhantom::DescribeAsJson(expected));

  // The tree converts to .vtp and back without loss.
  std::ostringstream ignored;
  ASSERT_EQ(TreeCommand::Run({ "convert", (dir / "portal.ves").string(), (dir / "portal.vtp").string() }, ignored), 0);
  ASSERT_EQ(TreeCommand::Run({ "convert", (dir / "portal.vtp").string(), (dir / "again.ves").string() }, ignored), 0);
  // Byte equality of the two .ves files demands that the .vtp keeps everything the .ves text
  // holds.
  EXPECT_EQ(FileText((dir / "again.ves").string()), FileText((dir / "portal.ves").string()));
}

TEST(PhantomCommand, RefusesBadOptions)
{
  std::ostringstream out;
  EXPECT_THROW(PhantomCommand::Run({}, out), UsageError);
  // A missing --out, an unknown size and a negative seed are each a usage error.
  EXPECT_THROW(PhantomCommand::Run({ "--out", "x", "--size", "huge" }, out), UsageError);
  EXPECT_THROW(PhantomCommand::Run({ "--out", "x", "--seed", "-1" }, out), UsageError);
}
} // namespace
} // namespace vemo
