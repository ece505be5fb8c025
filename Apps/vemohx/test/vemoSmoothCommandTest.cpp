#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "vemoIOUtil.h"
#include "vemoSmoothCommand.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;
using TestImages::At;

using SmoothCommandTest = TemporaryDirectoryTest;

TEST_F(SmoothCommandTest, RemovesSpecklesAndKeepsSolidRegionsInTheSameVoxelType)
{
  // A 4x4x4 block of label 3 and, far from it, one lone voxel of label 3.
  auto segmentation = TestImages::Make<short>(12, 10, 9, [](int x, int y, int z) {
    const bool block = x >= 1 && x <= 4 && y >= 1 && y <= 4 && z >= 1 && z <= 4;
    const bool speck = x == 9 && y == 7 && z == 6;
    return block || speck ? 3 : 0;
  });
  IOUtil::WriteImage(segmentation, Path("seg.nrrd"));

  std::ostringstream out;
  ASSERT_EQ(SmoothCommand::Run({ "--seg", Path("seg.nrrd"), "--out", Path("smooth.nii.gz") }, out), 0);
  const auto smoothed = IOUtil::ReadImage(Path("smooth.nii.gz"));
  EXPECT_EQ(smoothed->GetPixelType().GetComponentType(), PixelType::Short);
  EXPECT_EQ(At(smoothed, 9, 7, 6), 0.0) << "the lone voxel is outvoted";
  EXPECT_EQ(At(smoothed, 2, 2, 2), 3.0);
  EXPECT_EQ(At(smoothed, 1, 1, 1), 0.0) << "a block corner has 8 of 27 block neighbours";
  EXPECT_EQ(At(smoothed, 2, 2, 1), 3.0) << "a face voxel has 18 of 27";
}

TEST_F(SmoothCommandTest, ARefusedImageWritesNothing)
{
  auto flat = Image::New();
  const unsigned int dims[2] = { 5, 5 };
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  IOUtil::WriteImage(flat, Path("flat.nrrd"));
  std::ostringstream out;
  try
  {
    SmoothCommand::Run({ "--seg", Path("flat.nrrd"), "--out", Path("smooth.nrrd") }, out);
    FAIL() << "no error";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find("Dimension 2 is not in (3)"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("smooth.nrrd")));
}
} // namespace
} // namespace vemo
