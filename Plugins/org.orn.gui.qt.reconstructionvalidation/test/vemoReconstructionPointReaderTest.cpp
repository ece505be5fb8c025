/*
 * Tests for vemo::EvaluationMask and vemo::ReadReconstructionPoints. A mask is a width by height
 * grid of excluded pixels, built from a byte vector, a PNG file or slice 0 of a vemo::Image.
 * Keeps(u, v) truncates coordinates toward zero and rejects anything outside the grid or not
 * finite. ReadReconstructionPoints reads records of five numbers, u v x y z, from a stream. It
 * keeps the x y z of records whose pixel the mask keeps and whose point is not all zero, and it
 * throws on malformed text.
 */
#include <cstring>
#include <sstream>

#include <gtest/gtest.h>
#include <itkMacro.h>

#include "vemoEvaluationMask.h"
#include "vemoImage.h"
#include "vemoReconstructionPointReader.h"
#include "vemoValidationTestFiles.h"

namespace
{
/** 4 x 3 mask with the pixel at column 2, row 1 excluded. */
vemo::EvaluationMask
SmallMask()
{
  // The vector is indexed row times width plus column, so index 1 * 4 + 2 is column 2, row 1.
  std::vector<uint8_t> excluded(12, 0);
  excluded[1 * 4 + 2] = 1;
  return vemo::EvaluationMask(4, 3, excluded);
}

struct MaskCase
{
  double u, v;
  bool kept;
};

class EvaluationMaskKeeps : public ::testing::TestWithParam<MaskCase>
{
};

// Truncation toward zero sends -0.5 to column 0, which is kept, while -1.0 stays negative and is
// rejected. 2.99, 1.99 truncates to the excluded pixel 2, 1. 4.0 and 3.0 are one past the width
// and height. NaN, infinity and 1e30 are all rejected.
TEST_P(EvaluationMaskKeeps, TruncatesTowardZeroAndRejectsOutside)
{
  EXPECT_EQ(SmallMask().Keeps(GetParam().u, GetParam().v), GetParam().kept)
    << "u " << GetParam().u << ", v " << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(
  Cases, EvaluationMaskKeeps,
  ::testing::Values(MaskCase{ 0.0, 0.0, true }, MaskCase{ 2.0, 1.0, false }, MaskCase{ 2.99, 1.99, false },
                    MaskCase{ 1.99, 1.5, true }, MaskCase{ 3.99, 2.99, true },
                    MaskCase{ -0.5, 0.0, true }, // truncated toward zero: column 0
                    MaskCase{ 4.0, 0.0, false }, MaskCase{ 0.0, 3.0, false }, MaskCase{ -1.0, 0.0, false },
                    MaskCase{ 0.0, -1.5, false }, MaskCase{ 1e30, 0.0, false },
                    MaskCase{ std::numeric_limits<double>::quiet_NaN(), 0.0, false },
                    MaskCase{ 0.0, std::numeric_limits<double>::infinity(), false }));

TEST(EvaluationMask, LoadsPngWithColumnsAsFirstIndex)
{
  vemo::test::TemporaryFolder folder;
  const std::string path = folder / "mask.png";
  // The pairs are column, row, as the checks below show: 4.5, 0.5 falls on the first pair and 1.0,
  // 2.0 on the second.
  vemo::test::WriteMask(path, 5, 3, { { 4, 0 }, { 1, 2 } });
  const vemo::EvaluationMask mask = vemo::EvaluationMask::Load(path);
  EXPECT_EQ(mask.GetWidth(), 5u);
  EXPECT_EQ(mask.GetHeight(), 3u);
  EXPECT_FALSE(mask.Keeps(4.5, 0.5));
  EXPECT_FALSE(mask.Keeps(1.0, 2.0));
  EXPECT_TRUE(mask.Keeps(0.0, 0.0));
  EXPECT_TRUE(mask.Keeps(2.0, 1.0));
}

TEST(EvaluationMask, ExcludesEveryNonZeroVoxelOfAnyVoxelType)
{
  // 4 x 3 image, slice 0 of 2: the voxels (2, 1) and (0, 2) are non-zero, and
  // one voxel of slice 1, which a mask does not look at.
  struct Case
  {
    vemo::PixelType type;
    double value;
  };
  // Each value is chosen so that it is non-zero only just, or only by sign, in its type, showing
  // that any non-zero voxel excludes its pixel.
  const Case cases[] = { { vemo::PixelType::UChar, 255 }, { vemo::PixelType::UShort, 1 },
                         { vemo::PixelType::Short, -1 },  { vemo::PixelType::Float, 0.25 },
                         { vemo::PixelType::Double, 1e-9 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.type.GetTypeAsString());
    auto image = vemo::Image::New();
    const unsigned int dimensions[3] = { 4, 3, 2 };
    image->Initialize(c.type, 3, dimensions);
    // All voxels start at zero, so only the three voxels set below are non-zero.
    std::memset(image->GetData(), 0, image->GetSizeInBytes());
    const auto set = [&](size_t offset) {
      // The dispatcher calls the lambda with a value of the image's C++ pixel type. Its type is
      // then used to cast the raw buffer and the test value.
      vemo::DispatchPixelType(c.type, [&](auto zero) {
        static_cast<decltype(zero) *>(image->GetData())[offset] = static_cast<decltype(zero)>(c.value);
      });
    };
    set(1 * 4 + 2);
    set(2 * 4 + 0);
    set(12 + 1);
    const vemo::EvaluationMask mask = vemo::EvaluationMask::FromImage(image);
    EXPECT_EQ(mask.GetWidth(), 4u);
    EXPECT_EQ(mask.GetHeight(), 3u);
    for (unsigned int row = 0; row < 3; ++row)
    {
      for (unsigned int column = 0; column < 4; ++column)
      {
        const bool excluded = (column == 2 && row == 1) || (column == 0 && row == 2);
        EXPECT_EQ(mask.Keeps(column, row), !excluded) << column << ", " << row;
      }
    }
  }
  // A null image and an uninitialized image both throw.
  EXPECT_THROW(vemo::EvaluationMask::FromImage(nullptr), itk::ExceptionObject);
  EXPECT_THROW(vemo::EvaluationMask::FromImage(vemo::Image::New()), itk::ExceptionObject);
}

TEST(EvaluationMask, ThrowsForMissingOrBrokenFiles)
{
  vemo::test::TemporaryFolder folder;
  // This file starts like a PNG but holds no image data.
  vemo::test::WriteTextFile(folder / "broken.png", "\x89PNG\r\n\x1a\n but nothing more");
  EXPECT_THROW(vemo::EvaluationMask::Load(folder / "missing.png"), itk::ExceptionObject);
  EXPECT_THROW(vemo::EvaluationMask::Load(folder / "broken.png"), itk::ExceptionObject);
}

TEST(ReconstructionPointReader, KeepsPointsOutsideTheMaskAndAwayFromTheOrigin)
{
  // Row by row: 0, 0 is kept. 2.5, 1.5 truncates to the masked pixel 2, 1. An all-zero point
  // counts as a failed reconstruction and is dropped. Column 7 lies beyond the width of 4. A
  // single non-zero coordinate is enough to keep a point. The last record has no trailing newline
  // and is still read.
  std::istringstream text("0 0 1 2 3\n"
                          "2.5 1.5 9 9 9\n"     // masked pixel
                          "1 1 0 0 0\n"         // failed reconstruction
                          "7 1 8 8 8\n"         // outside the mask image
                          "3.5 2.5 0 0 -0.25\n" // only z non-zero: kept
                          "1.5e0 0.5 4.5 5.5 6.5");
  const auto points = vemo::ReadReconstructionPoints(text, SmallMask());
  ASSERT_EQ(points->GetNumberOfPoints(), 3);
  const double expected[3][3] = { { 1, 2, 3 }, { 0, 0, -0.25 }, { 4.5, 5.5, 6.5 } };
  for (vtkIdType i = 0; i < 3; ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      EXPECT_EQ(points->GetPoint(i)[axis], expected[i][axis]) << "point " << i;
    }
  }
}

TEST(ReconstructionPointReader, ReadsNumbersAsSinglePrecision)
{
  std::istringstream text("0 0 0.1 0 0\n");
  const auto points = vemo::ReadReconstructionPoints(text, SmallMask());
  ASSERT_EQ(points->GetNumberOfPoints(), 1);
  // Coordinates go through float, so 0.1 comes back as float 0.1 widened to double, not as the
  // double 0.1.
  EXPECT_EQ(points->GetPoint(0)[0], static_cast<double>(0.1f));
}

class ReconstructionPointReaderMalformed : public ::testing::TestWithParam<const char *>
{
};

TEST_P(ReconstructionPointReaderMalformed, StopsWithAnError)
{
  std::istringstream text(GetParam());
  EXPECT_THROW(vemo::ReadReconstructionPoints(text, SmallMask()), itk::ExceptionObject);
}

// Errors cover a record cut short, a non-numeric field, a trailing word that starts an incomplete
// record, an overflowing number and NaN.
INSTANTIATE_TEST_SUITE_P(Cases, ReconstructionPointReaderMalformed,
                         ::testing::Values("0 0 1 2 3\n0 0 1 2\n", // ends inside a point
                                           "0 0 1 2 3\n0 0 x 2 3\n", "0 0 1 2 3 header\n", "0 0 1e999 2 3\n",
                                           "0 0 nan 2 3\n"));

TEST(ReconstructionPointReader, ReadsEmptyTextAsNoPoints)
{
  // Empty text and text of only whitespace both give zero points rather than an error.
  for (const char * text : { "", "\n \n\t" })
  {
    std::istringstream stream(text);
    EXPECT_EQ(vemo::ReadReconstructionPoints(stream, SmallMask())->GetNumberOfPoints(), 0);
  }
}
} // namespace
