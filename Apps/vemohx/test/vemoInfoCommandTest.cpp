/*
 * Checks what the info command prints for images written into the temporary directory: an NRRD
 * with a rotated geometry, hand-built NRRD segmentations, a DICOM folder holding a foreign and a
 * damaged file, a NIfTI file assembled byte by byte, and an external DICOM segmentation when
 * present. Each test writes its input, calls InfoCommand::Run with an argument list and a string
 * stream, and matches the text or the parsed JSON. The value-range tests call ImageSummary::Of
 * directly and compare it with std::minmax_element or a plain loop over the voxels.
 */
#include <gtest/gtest.h>

#include "vemoDicomTestSeries.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoImageSummary.h"
#include "vemoInfoCommand.h"

namespace vemo
{
namespace
{
class InfoCommandTest : public TemporaryDirectoryTest
{
};

// The largest value is at x 5, y 3, z 1: 2*5 + 10*3 + 100 = 140; every other voxel is at least 0,
// so voxel 0, set to -7, is the minimum.
TEST_F(InfoCommandTest, PrintsGeometryAndValueRange)
{
  // Values from -7 to 5 * 2 + 3 * 10 + 1 * 100 = 140 on a rotated geometry.
  auto image = TestImages::Make<short>(
    6, 4, 2, [](int x, int y, int z) { return x == 0 && y == 0 && z == 0 ? -7 : 2 * x + 10 * y + 100 * z; });
  // Element [r][c] is row r, column c, and column c is the world step of index axis c: axis 0
  // steps (0, 0.25, 0) and axis 1 steps (-0.5, 0, 0). Their lengths give the printed spacing 0.25
  // 0.5 3, and each column divided by its length gives the printed direction, read row by row.
  Matrix3D matrix;
  matrix.Fill(0.0);
  matrix[0][1] = -0.5; // axis 1 along -x, 0.5 mm
  matrix[1][0] = 0.25; // axis 0 along y, 0.25 mm
  matrix[2][2] = 3.0;
  Point3D origin;
  origin[0] = -12.5;
  origin[1] = 4;
  origin[2] = 100.75;
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  IOUtil::WriteImage(image, Path("ct.nrrd"));

  std::ostringstream out;
  // The whole output is compared, so any change in line order, wording or number formatting fails
  // here.
  ASSERT_EQ(InfoCommand::Run({ Path("ct.nrrd") }, out), 0);
  EXPECT_EQ(out.str(),
            "voxel type: short\n"
            "size: 6 4 2\n"
            "spacing: 0.25 0.5 3\n"
            "origin: -12.5 4 100.75\n"
            "direction: 0 -1 0 1 0 0 0 0 1\n"
            "value range: -7 140\n");
}

/** The summary's range of an integer image of several thousand voxels, with
 * its extremes placed at `lowAt` and `highAt`, against std::minmax_element. */
template<typename T>
void
ExpectRangeOfLargeImage(std::size_t lowAt, std::size_t highAt)
{
  // 97 x 89 x 2 = 17,266 voxels: whole blocks of thousands and a remainder.
  std::uint32_t state = 12345;
  // Each voxel gets 20 plus the top 8 bits of the next linear congruential state mod 50, a value
  // in 20..69 that fits every tested type, from a fixed seed.
  auto image = TestImages::Make<T>(97,
                                   89,
                                   2,
                                   [&state](int, int, int)
                                   {
                                     state = state * 1664525u + 1013904223u;
                                     return static_cast<double>(20 + (state >> 24) % 50);
                                   });
  T * voxels = static_cast<T *>(image->GetData());
  const std::size_t count = image->GetNumberOfVoxelsPerVolume();
  // The planted extremes lie far outside 20..69, so they must be reported: for short they are
  // -32767 and 32766, for unsigned char 1 and 254.
  voxels[lowAt] = std::numeric_limits<T>::lowest() + 1;
  voxels[highAt] = std::numeric_limits<T>::max() - 1;
  const auto extremes = std::minmax_element(voxels, voxels + count);
  const ImageSummary summary = ImageSummary::Of(image);
  ASSERT_TRUE(summary.hasRange);
  EXPECT_EQ(summary.minimum, static_cast<double>(*extremes.first)) << lowAt;
  EXPECT_EQ(summary.maximum, static_cast<double>(*extremes.second)) << highAt;
}

// With 97 x 89 x 2 = 17,266 voxels the last index is 17265; the pair { 17265, 0 } puts the minimum
// last and the maximum first.
TEST_F(InfoCommandTest, ValueRangeOfIntegerImagesFindsTheExtremesWhereverTheyLie)
{
  // First voxel, inside the second block, the last voxel of the last whole
  // block, the last voxel (in the remainder), in both roles.
  const std::size_t places[][2] = { { 0, 5000 }, { 16383, 17265 }, { 17265, 0 }, { 9000, 16383 } };
  for (const auto & at : places)
  {
    ExpectRangeOfLargeImage<short>(at[0], at[1]);
    ExpectRangeOfLargeImage<unsigned char>(at[0], at[1]);
    ExpectRangeOfLargeImage<unsigned short>(at[0], at[1]);
    ExpectRangeOfLargeImage<int>(at[0], at[1]);
    ExpectRangeOfLargeImage<char>(at[0], at[1]);
  }
}

// Each case rebuilds the same pseudo-random image, shifts it by its offset, overwrites the listed
// voxels, and requires the summary's range and its NaN and infinity counts to match a one-by-one
// loop over the voxels.
TEST_F(InfoCommandTest, ValueRangeOfFloatImagesLeavesOutNaNAndInfinityWhereverTheyLie)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char * what;
    float offset; ///< added to every value of -500..523
    std::vector<std::pair<std::size_t, float>> set;
  };
  // 97 x 89 x 2 = 17,266 voxels: whole blocks of thousands and a remainder.
  const Case cases[] = {
    { "extremes in whole blocks", 0, { { 5000, -7777.5f }, { 16383, 8888.25f } } },
    { "extremes in the remainder and the first voxel", 0, { { 17265, -9999.0f }, { 0, 9999.0f } } },
    { "NaN and infinities in blocks with the extremes",
      0,
      { { 100, nan }, { 101, -9000.0f }, { 8000, inf }, { 8001, 9000.0f }, { 16000, -inf }, { 17000, nan } } },
    { "only negative values", -1000, { { 12000, -1500.5f } } },
    { "only positive values", 1000, { { 3, nan } } },
    { "negative zero is the largest", -524, { { 7, -0.0f }, { 9000, -0.0f } } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    std::uint32_t state = 99;
    auto image = TestImages::Make<float>(97,
                                         89,
                                         2,
                                         [&](int, int, int)
                                         {
                                           state = state * 1664525u + 1013904223u;
                                           // state >> 22 is 0..1023; with offset -524 every
                                           // generated value lies in -1024..-1, so in the last
                                           // case the planted -0.0 is the largest.
                                           return c.offset + static_cast<float>(state >> 22) - 500.0f;
                                         });
    float * voxels = static_cast<float *>(image->GetData());
    const std::size_t count = image->GetNumberOfVoxelsPerVolume();
    for (const auto & at : c.set)
    {
      voxels[at.first] = at.second;
    }
    // One by one, as plainly as it gets.
    std::uint64_t nans = 0, infinities = 0;
    // Starting at +inf and -inf, an image with no finite voxel would leave low above high; every
    // case keeps finite voxels, so hasRange is asserted.
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (std::size_t i = 0; i < count; ++i)
    {
      if (std::isnan(voxels[i]))
      {
        ++nans;
      }
      else if (std::isinf(voxels[i]))
      {
        ++infinities;
      }
      else
      {
        low = std::min(low, static_cast<double>(voxels[i]));
        high = std::max(high, static_cast<double>(voxels[i]));
      }
    }
    const ImageSummary summary = ImageSummary::Of(image);
    ASSERT_TRUE(summary.hasRange);
    EXPECT_EQ(summary.minimum, low);
    EXPECT_EQ(summary.maximum, high);
    // std::max(-1, -0.0) leaves high at -0.0, and -0.0 == 0.0, so the equality above cannot tell
    // the zeros apart; this line requires the summary not to report a negative zero as its
    // maximum.
    EXPECT_FALSE(std::signbit(summary.maximum) && summary.maximum == 0) << "negative zero";
    EXPECT_EQ(summary.nanCount, nans);
    EXPECT_EQ(summary.infiniteCount, infinities);
  }
}

TEST_F(InfoCommandTest, ListsTheSegmentsOfASegmentation)
{
  // A raw NRRD of two uint8 voxels, 3 and 0, whose key/value fields describe one segment; the
  // blank line ends the header.
  WriteBytes(Path("s.seg.nrrd"),
             std::string("NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2 1 1\nencoding: raw\n"
                         "Segment0_Name:=Liver\nSegment0_LabelValue:=3\nSegment0_Color:=1 0.5 0\n\n") +
               std::string("\x03\x00", 2));
  std::ostringstream out;
  ASSERT_EQ(InfoCommand::Run({ Path("s.seg.nrrd") }, out), 0);
  // The segment line joins the name in quotes, the label value, a layer and the colour's three
  // numbers.
  EXPECT_NE(out.str().find("\"Liver\" label 3 layer 0 colour 1 0.5 0\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("value range: 0 1\n"), std::string::npos) << out.str();
  EXPECT_THROW(InfoCommand::Run({}, out), UsageError);
}

TEST_F(InfoCommandTest, SaysInOneLineWhichFilesOfADicomFolderWereSkipped)
{
  TestDicom::SeriesLayout layout;
  TestDicom::WriteSeries(Path("ct"), layout, [](int x, int y, int k) { return 10.0 * x + y - k; });
  WriteBytes(Path("ct/notes.txt"), "exported by hand\n");
  // A copy of a slice whose Transfer Syntax UID declares 65302 bytes: the
  // DICOM library stops the process reading it.
  std::string bytes = ReadBytes(Path("ct/img0.dcm"));
  // The tag bytes of group 0002, element 0010, followed by the two letters of its VR; in this
  // explicit little-endian encoding the two-byte length follows at at + 6.
  const std::size_t at = bytes.find(std::string("\x02\x00\x10\x00UI", 6));
  ASSERT_NE(at, std::string::npos);
  // Setting the high byte of that length to 0xff makes the element claim far more bytes than the
  // file holds.
  bytes[at + 7] = '\xff';
  WriteBytes(Path("ct/damaged.dcm"), bytes);

  std::ostringstream out;
  // The command still returns 0 although the library aborted on one file, and the series is read
  // whole, size 4 3 5.
  ASSERT_EQ(InfoCommand::Run({ Path("ct") }, out), 0);
  EXPECT_NE(out.str().find("size: 4 3 5\n"), std::string::npos) << out.str();
  // Both skips share one line with a count per reason; the abort is reported with its signal
  // number and name.
  EXPECT_NE(out.str().find("\n2 files skipped: 1 the DICOM library cannot read it as DICOM, 1 the DICOM library fails "
                           "on it (stopped by signal 6 (Aborted))\n"),
            std::string::npos)
    << out.str();
  // Nothing skipped, nothing said.
  TestDicom::WriteSeries(Path("clean"), layout, [](int x, int y, int k) { return 10.0 * x + y - k; });
  std::ostringstream clean;
  ASSERT_EQ(InfoCommand::Run({ Path("clean/img1.dcm") }, clean), 0);
  EXPECT_EQ(clean.str().find("skipped"), std::string::npos) << clean.str();
}

TEST_F(InfoCommandTest, ListsTheSegmentsOfADicomSegmentation)
{
  // One liver slice of a binary segmentation another toolkit wrote (in pydicom's test files).
  const std::string file = "/usr/lib/python3/dist-packages/pydicom/data/test_files/liver_1frame.dcm";
  if (!std::filesystem::exists(file))
  {
    GTEST_SKIP() << file << " is not installed";
  }
  // The path alone and the path with #Liver appended must print the same segment, type, size and
  // range lines.
  for (const std::string & name : { file, file + "#Liver" })
  {
    std::ostringstream out;
    ASSERT_EQ(InfoCommand::Run({ name }, out), 0);
    EXPECT_NE(out.str().find("segments:\n  \"Liver\" label 1 layer 0 colour "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("voxel type: unsigned char\nsize: 512 512 1\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("value range: 0 1\n"), std::string::npos) << out.str();
  }
}

/** A NIfTI-1 file of float voxels written byte by byte: extents 3 x 2 x 2
 * (or as given), spacing 0.8 0.9 2.5, a quaternion form without rotation
 * placing voxel 0 at RAS (-5, 6.5, 100). */
std::string
FloatNifti(const std::vector<float> & voxels, std::int16_t nx = 3, std::int16_t ny = 2, std::int16_t nz = 2)
{
  // NIfTI-1 offsets: 0 header size 348, 40 dim, 70 datatype (16 is float32), 72 bits per voxel, 76
  // pixdim with qfac first, 108 voxel offset, 112 scale slope, 252 qform code, 268 to 276 the
  // quaternion offsets, 344 the single-file magic; the 348-byte header is padded to 352, where the
  // voxels start.
  std::string bytes(352, '\0');
  auto put = [&](std::size_t offset, auto value) { std::memcpy(&bytes[offset], &value, sizeof(value)); };
  put(0, std::int32_t{ 348 });
  const std::int16_t dim[8] = { 3, nx, ny, nz, 1, 1, 1, 1 };
  std::memcpy(&bytes[40], dim, sizeof(dim));
  put(70, std::int16_t{ 16 }); // float
  put(72, std::int16_t{ 32 });
  const float pixdim[8] = { 1.0f, 0.8f, 0.9f, 2.5f, 1.0f, 1.0f, 1.0f, 1.0f };
  std::memcpy(&bytes[76], pixdim, sizeof(pixdim));
  put(108, 352.0f);
  put(112, 1.0f); // scale slope
  // qform code 1 with the quaternion's b, c and d left at 0 means no rotation, so voxel 0 sits at
  // the offsets written next.
  put(252, std::int16_t{ 1 });
  put(268, -5.0f);
  put(272, 6.5f);
  put(276, 100.0f);
  bytes.replace(344, 4, std::string("n+1\0", 4));
  // Voxels are appended in memory order, x fastest, so the vector must hold nx * ny * nz floats
  // for a complete file.
  bytes.append(reinterpret_cast<const char *>(voxels.data()), voxels.size() * sizeof(float));
  return bytes;
}

TEST_F(InfoCommandTest, NaNVoxelsAreCountedAndLeftOutOfTheRange)
{
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case
  {
    const char * what;
    std::vector<float> voxels;
    std::string range; ///< the text's value range line
    std::uint64_t nans;
    std::uint64_t infinities;
  };
  // Each case has 12 voxels for the 3 x 2 x 2 default; the third has no finite voxel, so its range
  // prints none and its JSON holds null.
  const Case cases[] = {
    { "no voxel is 0", { 2.5f, nan, 9.0f, 4.0f, nan, 3.0f, 7.25f, 5.0f, nan, 8.0f, 6.0f, 2.75f }, "2.5 9", 3, 0 },
    { "an infinity", { 2.5f, -inf, 9.0f, 4.0f, 6.0f, 3.0f, 7.25f, 5.0f, 6.0f, 8.0f, 6.0f, 2.75f }, "2.5 9", 0, 1 },
    { "only NaN and infinity", { nan, nan, nan, inf, nan, nan, nan, nan, nan, nan, nan, nan }, "none", 11, 1 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    WriteBytes(Path("nan.nii"), FloatNifti(c.voxels));
    std::ostringstream text;
    ASSERT_EQ(InfoCommand::Run({ Path("nan.nii") }, text), 0);
    // The offsets (-5, 6.5, 100) are RAS; the command prints x and y negated, with -1 -1 1 on the
    // direction's diagonal, and the spacing shows the float values of 0.8 and 0.9 at ten
    // significant digits.
    std::string expected = "voxel type: float\nsize: 3 2 2\nspacing: 0.8000000119 0.8999999762 2.5\n"
                           "origin: 5 -6.5 100\ndirection: -1 0 0 0 -1 0 0 0 1\nvalue range: " +
                           c.range + "\n";
    // The NaN and infinity lines appear only when their count is above 0.
    expected += c.nans > 0 ? "NaN voxels: " + std::to_string(c.nans) + "\n" : "";
    expected += c.infinities > 0 ? "infinite voxels: " + std::to_string(c.infinities) + "\n" : "";
    EXPECT_EQ(text.str(), expected);

    std::ostringstream json;
    ASSERT_EQ(InfoCommand::Run({ Path("nan.nii"), "--json" }, json), 0);
    const auto parsed = nlohmann::json::parse(json.str());
    EXPECT_EQ(parsed.at("nanCount").get<std::uint64_t>(), c.nans);
    EXPECT_EQ(parsed.at("infiniteCount").get<std::uint64_t>(), c.infinities);
    if (c.range == "none")
    {
      EXPECT_TRUE(parsed.at("valueRange").is_null());
    }
    else
    {
      EXPECT_EQ(parsed.at("valueRange"), nlohmann::json::parse("[2.5, 9]"));
    }
  }
}

TEST_F(InfoCommandTest, JsonHoldsTheFieldsOfTheTextAndTheSegments)
{
  // The space directions are columns: axis 0 steps (0, 1.5, 0) and axis 1 steps (-1, 0, 0), giving
  // spacing 1.5 1 2 and direction rows 0 -1 0, 1 0 0, 0 0 1.
  WriteBytes(Path("s.seg.nrrd"),
             std::string("NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2 1 1\nspace: LPS\n"
                         "space directions: (0,1.5,0) (-1,0,0) (0,0,2)\nspace origin: (3,-4,5.5)\nencoding: raw\n"
                         "Segment0_Name:=Liver\nSegment0_LabelValue:=3\nSegment0_Color:=1 0.5 0\n"
                         "Segment1_Name:=Vessels\nSegment1_LabelValue:=4\nSegment1_Color:=0 0 1\n\n") +
               std::string("\x03\x04", 2));
  std::ostringstream text;
  std::ostringstream json;
  ASSERT_EQ(InfoCommand::Run({ Path("s.seg.nrrd") }, text), 0);
  ASSERT_EQ(InfoCommand::Run({ "--json", Path("s.seg.nrrd") }, json), 0);
  const auto parsed = nlohmann::json::parse(json.str());
  EXPECT_EQ(parsed.at("segments"), nlohmann::json::parse(R"([
    { "name": "Liver", "labelValue": 3, "layer": 0, "color": [1, 0.5, 0] },
    { "name": "Vessels", "labelValue": 4, "layer": 0, "color": [0, 0, 1] } ])"));
  EXPECT_EQ(parsed.at("skippedFiles"), nlohmann::json::array());
  EXPECT_EQ(parsed.at("nanCount"), 0);
  // Every "name: numbers" line of the text holds the numbers of its JSON field.
  const std::map<std::string, std::string> fields = { { "voxel type", "voxelType" }, { "size", "size" },
                                                      { "spacing", "spacing" },      { "origin", "origin" },
                                                      { "direction", "direction" },  { "value range", "valueRange" } };
  // Each text line whose name is a key of fields is rebuilt from the JSON: numbers at 10
  // significant digits, strings as they are, a single value wrapped in a one-element array, joined
  // by spaces.
  std::istringstream lines(text.str());
  std::size_t compared = 0;
  for (std::string line; std::getline(lines, line);)
  {
    const auto colon = line.find(": ");
    const auto field = fields.find(line.substr(0, colon));
    if (colon == std::string::npos || field == fields.end())
    {
      continue;
    }
    const nlohmann::json & value = parsed.at(field->second);
    std::string fromJson;
    for (const auto & v : value.is_array() ? value : nlohmann::json::array({ value }))
    {
      std::ostringstream number;
      number.precision(10);
      if (v.is_string())
      {
        number << v.get<std::string>();
      }
      else
      {
        number << v.get<double>();
      }
      fromJson += (fromJson.empty() ? "" : " ") + number.str();
    }
    EXPECT_EQ(line.substr(colon + 2), fromJson) << line;
    ++compared;
  }
  // All six mapped lines must be found; a field missing from the text leaves the count short.
  EXPECT_EQ(compared, fields.size());
  // The header's numbers: axis 0 along +y (1.5 mm), axis 1 along -x (1 mm).
  EXPECT_EQ(parsed.at("spacing"), nlohmann::json::parse("[1.5, 1, 2]"));
  EXPECT_EQ(parsed.at("origin"), nlohmann::json::parse("[3, -4, 5.5]"));
  EXPECT_EQ(parsed.at("direction"), nlohmann::json::parse("[0, -1, 0, 1, 0, 0, 0, 0, 1]"));
  EXPECT_EQ(parsed.at("size"), nlohmann::json::parse("[2, 1, 1]"));
}
} // namespace
} // namespace vemo
