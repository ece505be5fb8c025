/*
 * Tests the evaluation mask, which decides whether an image position (u, v) takes part, and
 * ReadReconstructionPoints, which reads five numbers per point, u, v, x, y, z, and keeps x, y, z
 * of each point whose position the mask keeps and whose x, y, z are not all zero. The mask tests
 * cover truncation toward zero, bounds and non-finite positions, loading from PNG and building
 * from images of several voxel types. The reader tests cover kept and dropped points,
 * single-precision values, malformed, long and empty texts. ReadWithTheStream then serves as a
 * plain reference reader and ReadWithTheReader turns the real reader's points or error into the
 * same text, so thousands of random texts can be compared string for string.
 */
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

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
  std::vector<uint8_t> excluded(12, 0);
  // Row-major, index row * width + column: column 2, row 1 is 1 * 4 + 2 = 6.
  excluded[1 * 4 + 2] = 1;
  return vemo::EvaluationMask(4, 3, excluded);
}

// One mask query and the answer expected from SmallMask.
struct MaskCase
{
  double u, v;
  bool kept;
};

class EvaluationMaskKeeps : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P(EvaluationMaskKeeps, TruncatesTowardZeroAndRejectsOutside)
{
  EXPECT_EQ(SmallMask().Keeps(GetParam().u, GetParam().v), GetParam().kept)
    << "u " << GetParam().u << ", v " << GetParam().v;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         EvaluationMaskKeeps,
                         ::testing::Values(MaskCase{ 0.0, 0.0, true },
                                           MaskCase{ 2.0, 1.0, false },
                                           MaskCase{ 2.99, 1.99, false },
                                           MaskCase{ 1.99, 1.5, true },
                                           MaskCase{ 3.99, 2.99, true },
                                           MaskCase{ -0.5, 0.0, true }, // truncated toward zero: column 0
                                           MaskCase{ 4.0, 0.0, false },
                                           MaskCase{ 0.0, 3.0, false },
                                           MaskCase{ -1.0, 0.0, false },
                                           MaskCase{ 0.0, -1.5, false },
                                           MaskCase{ 1e30, 0.0, false },
                                           MaskCase{ std::numeric_limits<double>::quiet_NaN(), 0.0, false },
                                           MaskCase{ 0.0, std::numeric_limits<double>::infinity(), false }));

TEST(EvaluationMask, LoadsPngWithColumnsAsFirstIndex)
{
  vemo::test::TemporaryFolder folder;
  const std::string path = folder / "mask.png";
  // The pairs are excluded (column, row) pixels of a 5 x 3 mask, as the Keeps checks below
  // confirm.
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
  // One non-zero value per voxel type, small or negative, so only a test for non-zero, not for
  // positive or for at least one, excludes them.
  const Case cases[] = { { vemo::PixelType::UChar, 255 },
                         { vemo::PixelType::UShort, 1 },
                         { vemo::PixelType::Short, -1 },
                         { vemo::PixelType::Float, 0.25 },
                         { vemo::PixelType::Double, 1e-9 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.type.GetTypeAsString());
    auto image = vemo::Image::New();
    const unsigned int dimensions[3] = { 4, 3, 2 };
    image->Initialize(c.type, 3, dimensions);
    // Clears every voxel so that only the three set below are non-zero.
    std::memset(image->GetData(), 0, image->GetSizeInBytes());
    // Writes c.value at a flat voxel offset through a pointer of the image's own voxel type, taken
    // from the zero value DispatchPixelType passes in.
    const auto set = [&](size_t offset)
    {
      vemo::DispatchPixelType(c.type,
                              [&](auto zero) {
                                static_cast<decltype(zero) *>(image->GetData())[offset] =
                                  static_cast<decltype(zero)>(c.value);
                              });
    };
    set(1 * 4 + 2);
    set(2 * 4 + 0);
    set(12 + 1);
    // Only slice 0 counts; offset 12 + 1 lies in slice 1 (4 x 3 = 12 voxels per slice) and must
    // not exclude column 1, row 0.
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
  // A null image and an uninitialised one both throw instead of giving a mask.
  EXPECT_THROW(vemo::EvaluationMask::FromImage(nullptr), itk::ExceptionObject);
  EXPECT_THROW(vemo::EvaluationMask::FromImage(vemo::Image::New()), itk::ExceptionObject);
}

TEST(EvaluationMask, ThrowsForMissingOrBrokenFiles)
{
  vemo::test::TemporaryFolder folder;
  // A file that is not a complete image, so a broken file is tested beside a missing one.
  vemo::test::WriteTextFile(folder / "broken.png", "\x89PNG\r\n\x1a\n but nothing more");
  EXPECT_THROW(vemo::EvaluationMask::Load(folder / "missing.png"), itk::ExceptionObject);
  EXPECT_THROW(vemo::EvaluationMask::Load(folder / "broken.png"), itk::ExceptionObject);
}

TEST(ReconstructionPointReader, KeepsPointsOutsideTheMaskAndAwayFromTheOrigin)
{
  std::istringstream text("0 0 1 2 3\n"
                          "2.5 1.5 9 9 9\n"     // masked pixel
                          "1 1 0 0 0\n"         // failed reconstruction
                          "7 1 8 8 8\n"         // outside the mask image
                          "3.5 2.5 0 0 -0.25\n" // only z non-zero: kept
                          "1.5e0 0.5 4.5 5.5 6.5");
  // 2.5, 1.5 truncates to column 2, row 1, the excluded pixel; u 7 is beyond the 4 wide mask; the
  // last line spells u as 1.5e0 and is still kept.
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
  // 0.1 has no exact float; the stored value is the float nearest 0.1 widened to double, not the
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

// A point cut short, a non-number, trailing text after a point, a number too large for float, and
// a NaN spelling.
INSTANTIATE_TEST_SUITE_P(Cases,
                         ReconstructionPointReaderMalformed,
                         ::testing::Values("0 0 1 2 3\n0 0 1 2\n", // ends inside a point
                                           "0 0 1 2 3\n0 0 x 2 3\n",
                                           "0 0 1 2 3 header\n",
                                           "0 0 1e999 2 3\n",
                                           "0 0 nan 2 3\n"));

// The text is taken from the stream in blocks: a long text, not a multiple
// of any block size, comes through whole and in order.
TEST(ReconstructionPointReader, ReadsEveryPointOfALongText)
{
  std::string text;
  constexpr int count = 20011;
  for (int i = 1; i <= count; ++i)
  {
    // Point i reads u 0, v 0, x i, y -(i + 0.5), z 7; for example i = 3 gives "0 0 3 -3.5 7".
    text += "0 0 " + std::to_string(i) + " -" + std::to_string(i) + ".5 7\n";
  }
  text += "0 0 1 2 3"; // no line end after the last point
  std::istringstream stream(text);
  const auto points = vemo::ReadReconstructionPoints(stream, SmallMask());
  ASSERT_EQ(points->GetNumberOfPoints(), count + 1);
  for (vtkIdType i = 0; i < count; ++i)
  {
    // Values up to 20011.5 are exact in float, so float arithmetic gives the same value as parsing
    // the text.
    ASSERT_EQ(points->GetPoint(i)[0], static_cast<double>(static_cast<float>(i + 1))) << i;
    ASSERT_EQ(points->GetPoint(i)[1], static_cast<double>(-static_cast<float>(i + 1) - 0.5f)) << i;
  }
  // The last point, without a line end, is still read whole.
  EXPECT_EQ(points->GetPoint(count)[2], 3.0);
}

TEST(ReconstructionPointReader, ReadsEmptyTextAsNoPoints)
{
  // Whitespace-only text is empty too; neither text throws.
  for (const char * text : { "", "\n \n\t" })
  {
    std::istringstream stream(text);
    EXPECT_EQ(vemo::ReadReconstructionPoints(stream, SmallMask())->GetNumberOfPoints(), 0);
  }
}

/** What reading number by number from a "C" locale stream gives: the kept
 * points (x, y, z as read) or the error, worded as the reader words it. */
std::string
ReadWithTheStream(const std::string & content, const vemo::EvaluationMask & mask)
{
  std::istringstream stream(content);
  std::ostringstream result;
  for (long pointNumber = 1;; ++pointNumber)
  {
    float values[5];
    int count = 0;
    // operator>> stops at the first failure and sets failbit; count tells how many of the five
    // numbers were read.
    while (count < 5 && stream >> values[count])
    {
      ++count;
    }
    // A clean end: no number of a new point and nothing but whitespace left.
    if (count == 0 && stream.eof())
    {
      return result.str();
    }
    if (count < 5)
    {
      // Running out of text mid-point means truncation; any other failure means a number the
      // stream refuses, such as "x".
      return (stream.eof() ? "ends inside point " : "holds an unreadable number in point ") +
             std::to_string(pointNumber);
    }
    // The same rule as the reader: skip points whose x, y, z are all zero, then ask the mask with
    // the float u, v.
    if ((values[2] != 0.0f || values[3] != 0.0f || values[4] != 0.0f) && mask.Keeps(values[0], values[1]))
    {
      // 17 significant digits print any float or double exactly, so equal text means equal values.
      result.precision(17);
      result << values[2] << ' ' << values[3] << ' ' << values[4] << '\n';
    }
  }
}

std::string
ReadWithTheReader(const std::string & content, const vemo::EvaluationMask & mask)
{
  std::istringstream stream(content);
  try
  {
    const auto points = vemo::ReadReconstructionPoints(stream, mask);
    std::ostringstream result;
    result.precision(17);
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
    {
      // Read as floats: printed through float, exactly as the stream's values.
      const double * p = points->GetPoint(i);
      result << static_cast<float>(p[0]) << ' ' << static_cast<float>(p[1]) << ' ' << static_cast<float>(p[2]) << '\n';
    }
    return result.str();
  }
  catch (const itk::ExceptionObject & e)
  {
    // Cuts the description after "Reconstruction file " so it lines up with ReadWithTheStream's
    // wording; a description without that prefix is returned whole.
    const std::string text = e.GetDescription();
    const std::string prefix = "Reconstruction file ";
    const auto at = text.find(prefix);
    return at == std::string::npos ? text : text.substr(at + prefix.size());
  }
}

/** Random texts of numbers in every spelling the stream takes or refuses,
 * glued together or apart, ending anywhere: the reader agrees with reading
 * number by number from the stream, value for value and error for error. */
TEST(ReconstructionPointReader, AgreesWithTheStreamOnEveryNumberSpelling)
{
  // Spellings the stream takes, refuses or reads only partly, including values near the edges of
  // float range.
  const std::vector<std::string> tokens = {
    "0",
    "1",
    "2",
    "3",
    "-0",
    "+3",
    "1.5",
    "-2.25",
    ".5",
    "5.",
    "007",
    "000.125",
    "1e2",
    "1E-2",
    "2e+1",
    "3.4028235e38",
    "3.4028236e38",
    "-3.4028235e38",
    "1e39",
    "-1e39",
    "1e-45",
    "1e-46",
    "1e-50",
    "1.17549435e-38",
    "0.1",
    "16777217",
    "123456789012345678901234567890",
    "0.000000000000000000000000000000000000000000001",
    "1e",
    "1e+",
    "e5",
    "-",
    "+",
    ".",
    "--1",
    "1..2",
    "0x10",
    "nan",
    "inf",
    "x",
    "1,5",
    "1.5.5",
    "1e5e5",
  };
  // The single space appears three times so it is drawn most often; the empty gap glues the token
  // onto the next point's u.
  const std::vector<std::string> gaps = { " ", " ", " ", "\n", "\t", "\r\n", "  \n ", "" };
  // A 16 x 16 mask excluding nothing: u and v from 0 to 15 are always kept, so only the numbers
  // decide the outcome.
  const vemo::EvaluationMask mask(16, 16, std::vector<uint8_t>(256, 0));
  std::mt19937 random(2024);
  std::uniform_int_distribution<std::size_t> pickToken(0, tokens.size() - 1);
  std::uniform_int_distribution<std::size_t> pickGap(0, gaps.size() - 1);
  std::uniform_int_distribution<int> pickDigit(0, 15);
  std::uniform_real_distribution<float> coordinate(-100.0f, 100.0f);
  int errors = 0;
  for (int trial = 0; trial < 3000; ++trial)
  {
    std::string content;
    // One to four points per text, cycling with the trial number.
    const int points = 1 + trial % 4;
    for (int p = 0; p < points; ++p)
    {
      // Mostly well-formed points whose (u, v) the mask keeps ...
      content += std::to_string(pickDigit(random)) + " " + std::to_string(pickDigit(random));
      for (int axis = 0; axis < 3; ++axis)
      {
        std::ostringstream number;
        // Precision 1 to 16 varies how many digits the coordinates get and whether they are
        // printed with an exponent.
        number.precision(1 + pickDigit(random));
        number << coordinate(random);
        content += " " + number.str();
      }
      content += "\n";
      // ... with odd spellings inserted or glued on.
      if (trial % 3 != 0)
      {
        // Two of three trials add a token and a gap after every point.
        content += tokens[pickToken(random)] + gaps[pickGap(random)];
      }
    }
    if (trial % 5 == 0)
    {
      // Every fifth trial drops 0 to 2 trailing characters from texts longer than three, so texts
      // end inside a number or a point.
      content.resize(content.size() - (content.size() > 3 ? static_cast<std::size_t>(pickDigit(random)) % 3 : 0));
    }
    const std::string expected = ReadWithTheStream(content, mask);
    // Counts trials whose expected outcome is an error: both error wordings hold "point ", and
    // kept-point lines never do.
    errors += expected.find("point ") != std::string::npos ? 1 : 0;
    // ASSERT stops at the first disagreement and prints the text that caused it.
    ASSERT_EQ(ReadWithTheReader(content, mask), expected) << "text:\n" << content;
  }
  // Both outcomes occur often.
  EXPECT_GT(errors, 300);
  EXPECT_LT(errors, 2700);
}
} // namespace
