/*
 * Tests the supply command, which labels organ voxels with supply areas derived from a portal
 * vessel tree. The fixture's SetUp generates a phantom with a fixed seed into the temporary
 * directory, so every test starts from the same liver.nii.gz, tumor.nii.gz and portal.ves. The
 * tests check four things. The labels must cover exactly the liver. The mode must be accepted by
 * name or by number. A wrong organ pixel type must be refused without writing output. An organ
 * given as a named segment of a multi-layer segmentation must give the same result as the plain
 * mask.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <cstdio>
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
    // A fixed seed keeps the phantom, and so every expected label set, reproducible; a fatal
    // failure here keeps the test body from running on missing files.
    ASSERT_EQ(PhantomCommand::Run({ "--out", m_Directory.string(), "--seed", "4" }, out), 0);
  }
};

TEST_F(SupplyCommandTest, LabelsEveryLiverVoxelWithASegmentByNameOrNumber)
{
  std::ostringstream out;
  ASSERT_EQ(SupplyCommand::Run({ "--organ",
                                 Path("liver.nii.gz"),
                                 "--tree",
                                 Path("portal.ves"),
                                 "--mode",
                                 "OnlyDefinedPortaBySegment",
                                 "--out",
                                 Path("segments.nrrd") },
                               out),
            0);
  const auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
  const auto labels = IOUtil::ReadImage(Path("segments.nrrd"));
  ASSERT_EQ(labels->GetPixelType().GetComponentType(), PixelType::UChar);
  // The labels were asserted to be UChar; the liver buffer is walked the same way, one byte per
  // voxel.
  const auto * l = static_cast<const std::uint8_t *>(liver->GetData());
  const auto * s = static_cast<const std::uint8_t *>(labels->GetData());
  std::set<int> seen;
  for (std::size_t i = 0; i < liver->GetNumberOfVoxelsPerVolume(); ++i)
  {
    // A voxel must be labelled exactly where the liver is non-zero: no liver voxel left at 0, no
    // label outside the liver.
    ASSERT_EQ(s[i] != 0, l[i] != 0) << i;
    seen.insert(s[i]);
  }
  // Background and the nine Couinaud segments S_I..S_VIII with IVa/IVb.
  EXPECT_EQ(seen, (std::set<int>{ 0, 2, 3, 4, 5, 6, 7, 8, 9, 10 }));

  // The same inputs with mode "0" must give a byte-identical image, so the numeric form selects
  // the same mode as OnlyDefinedPortaBySegment.
  ASSERT_EQ(
    SupplyCommand::Run(
      { "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--mode", "0", "--out", Path("again.nrrd") },
      out),
    0);
  const auto again = IOUtil::ReadImage(Path("again.nrrd"));
  EXPECT_TRUE(
    std::equal(s, s + liver->GetNumberOfVoxelsPerVolume(), static_cast<const std::uint8_t *>(again->GetData())));
}

TEST_F(SupplyCommandTest, RefusesAnOrganOfTheWrongPixelType)
{
  std::ostringstream out;
  try
  {
    // A 16-bit organ is refused by the calculator.
    auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
    auto wide = Image::New();
    // Same dimensions as the liver, so the pixel type is the only thing that differs from an
    // accepted organ.
    wide->Initialize(PixelType(PixelType::UShort), 3, liver->GetDimensions());
    IOUtil::WriteImage(wide, Path("wide.nii.gz"));
    SupplyCommand::Run(
      { "--organ", Path("wide.nii.gz"), "--tree", Path("portal.ves"), "--mode", "0", "--out", Path("x.nii.gz") }, out);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error & e)
  {
    // The existence check after the catch runs on both paths: a refused organ leaves no output
    // file.
    EXPECT_NE(std::string(e.what()).find("Organ segmentation has wrong type"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("x.nii.gz")));
}
// The phantom's liver and tumour as two layers of one segmentation, written
// here in the layout editors use (layer axis first, kind "list"): the liver
// segment gives the same supply areas as the liver mask itself.
TEST_F(SupplyCommandTest, TakesTheOrganAsASegmentOfASegmentation)
{
  const auto liver = IOUtil::ReadImage(Path("liver.nii.gz"));
  const auto tumor = IOUtil::ReadImage(Path("tumor.nii.gz"));
  // Geometry of time step 0; its spacing, direction and origin are copied into the handwritten
  // header so the segmentation lies in the same space as the mask.
  const Geometry3D * geometry = liver->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  const Matrix3D direction = geometry->GetDirection();
  const Point3D origin = geometry->GetOrigin();
  char text[512];
  // Four dimensions: a layer axis of size 2 first, then the liver's three sizes.
  std::string header = "NRRD0004\ntype: uint8\ndimension: 4\nspace: left-posterior-superior\nsizes: 2";
  for (unsigned int d = 0; d < 3; ++d)
    header += " " + std::to_string(liver->GetDimension(d));
  // The layer axis has no spatial direction; each remaining axis gets one column of the direction
  // matrix scaled by that axis's spacing.
  header += "\nspace directions: none";
  for (unsigned int c = 0; c < 3; ++c)
  {
    // Seventeen significant digits write each double so that it reads back to the same value,
    // which the 1e-9 origin check below depends on.
    std::snprintf(text,
                  sizeof(text),
                  " (%.17g,%.17g,%.17g)",
                  direction[0][c] * spacing[c],
                  direction[1][c] * spacing[c],
                  direction[2][c] * spacing[c]);
    header += text;
  }
  std::snprintf(text,
                sizeof(text),
                "\nkinds: list domain domain domain\nencoding: raw\nspace origin: (%.17g,%.17g,%.17g)\n",
                origin[0],
                origin[1],
                origin[2]);
  header += text;
  // Both segments use label value 1 but live in separate layers, so only the layer tells them
  // apart; the empty line ends the header before the raw bytes.
  header += "Segment0_ID:=liver\nSegment0_Name:=Liver\nSegment0_LabelValue:=1\nSegment0_Layer:=0\n"
            "Segment1_ID:=tumor\nSegment1_Name:=Tumor\nSegment1_LabelValue:=1\nSegment1_Layer:=1\n\n";
  const auto * l = static_cast<const std::uint8_t *>(liver->GetData());
  const auto * t = static_cast<const std::uint8_t *>(tumor->GetData());
  std::string voxels;
  // The layer axis varies fastest, so each voxel contributes its liver byte and then its tumour
  // byte, twice the voxel count in total.
  for (std::size_t i = 0; i < liver->GetNumberOfVoxelsPerVolume(); ++i)
  {
    voxels += static_cast<char>(l[i] != 0 ? 1 : 0);
    voxels += static_cast<char>(t[i] != 0 ? 1 : 0);
  }
  WriteBytes(Path("case.seg.nrrd"), header + voxels);

  std::ostringstream out;
  ASSERT_EQ(
    SupplyCommand::Run(
      { "--organ", Path("liver.nii.gz"), "--tree", Path("portal.ves"), "--mode", "0", "--out", Path("from_mask.nrrd") },
      out),
    0);
  // The liver segment is chosen once with the --segment option and once with a "#Liver" suffix on
  // the path; both runs must match the plain-mask run.
  ASSERT_EQ(SupplyCommand::Run({ "--organ",
                                 Path("case.seg.nrrd"),
                                 "--segment",
                                 "Liver",
                                 "--tree",
                                 Path("portal.ves"),
                                 "--mode",
                                 "0",
                                 "--out",
                                 Path("from_segment.nrrd") },
                               out),
            0);
  ASSERT_EQ(SupplyCommand::Run({ "--organ",
                                 Path("case.seg.nrrd") + "#Liver",
                                 "--tree",
                                 Path("portal.ves"),
                                 "--mode",
                                 "0",
                                 "--out",
                                 Path("from_fragment.nrrd") },
                               out),
            0);
  const auto expected = IOUtil::ReadImage(Path("from_mask.nrrd"));
  const auto * e = static_cast<const std::uint8_t *>(expected->GetData());
  for (const char * name : { "from_segment.nrrd", "from_fragment.nrrd" })
  {
    const auto areas = IOUtil::ReadImage(Path(name));
    ASSERT_EQ(areas->GetNumberOfVoxelsPerVolume(), expected->GetNumberOfVoxelsPerVolume());
    EXPECT_TRUE(
      std::equal(e, e + expected->GetNumberOfVoxelsPerVolume(), static_cast<const std::uint8_t *>(areas->GetData())))
      << name;
    // The origins must match too, which shows that the output geometry comes from the handwritten
    // header.
    for (unsigned int a = 0; a < 3; ++a)
      EXPECT_NEAR(areas->GetGeometry(0)->GetOrigin()[a], origin[a], 1e-9) << name;
  }

  // A name the file does not have lists those it has; nothing is written.
  try
  {
    SupplyCommand::Run({ "--organ",
                         Path("case.seg.nrrd"),
                         "--segment",
                         "Spleen",
                         "--tree",
                         Path("portal.ves"),
                         "--mode",
                         "0",
                         "--out",
                         Path("none.nrrd") },
                       out);
    FAIL() << "accepted";
  }
  catch (const std::runtime_error & e)
  {
    // The error lists the file's segment names, each quoted, in the order the header gives them.
    EXPECT_NE(std::string(e.what()).find("\"Liver\", \"Tumor\""), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("none.nrrd")));
}
} // namespace
} // namespace vemo
