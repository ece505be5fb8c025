/*
 * Round-trips images through ImageWriter and the Pic and ITK readers for every format and pixel
 * type, and checks that broken files are refused with messages naming the file and the fault.
 * MakeTestImage builds images with extreme voxel values and a rotated, anisotropic geometry, and
 * WriteImageFile writes them. ReadImageFile picks PicFileReader when it accepts the name and
 * ItkImageFileReader otherwise. ExpectSameImage compares voxels byte for byte and geometry within
 * a per-format tolerance. Hand-built NIfTI and gzip data pit ImageFileHeaderCheck's own voxel
 * reading against ITK's, and NRRD output is compared byte for byte with ITK's NrrdImageIO, and
 * checked for disk use and on failure.
 */
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <itkImageIOFactory.h>
#include <itkNrrdImageIO.h>
#include <itkVersor.h>

#include "vemoErrorOf.h"
#include "vemoIOUtil.h"
#include "vemoFileSizeLimit.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoImageFileHeaderCheck.h"
#include "vemoImageWriter.h"
#include "vemoItkImageFileReader.h"
#include "vemoPicFile.h"
#include "vemoPicFileReader.h"
#include "vemoSurface.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
// Eight voxel types, and the round-trip suite runs each one against every format.
const PixelType AllPixelTypes[] = { PixelType::Char, PixelType::UChar, PixelType::Short, PixelType::UShort,
                                    PixelType::Int,  PixelType::UInt,  PixelType::Float, PixelType::Double };

/** An image with the type's extreme values and fractions among its voxels,
 * and a rotated, anisotropic, shifted geometry. */
Image::Pointer
MakeTestImage(PixelType type, std::vector<unsigned int> dims)
{
  auto image = Image::New();
  image->Initialize(type, static_cast<unsigned int>(dims.size()), dims.data());
  // DispatchPixelType calls the generic lambda with a zero of the matching C++ type, so T is the
  // voxel type.
  DispatchPixelType(type,
                    [&](auto zero)
                    {
                      using T = decltype(zero);
                      auto * voxels = static_cast<T *>(image->GetData());
                      const std::size_t count = image->GetSizeInBytes() / sizeof(T);
                      for (std::size_t i = 0; i < count; ++i)
                      {
                        // Every fourth voxel holds the type's lowest value and the next one its
                        // maximum, so a narrowing or lost sign in a format shows in the bytes.
                        switch (i % 4)
                        {
                          case 0:
                            voxels[i] = std::numeric_limits<T>::lowest();
                            break;
                          case 1:
                            voxels[i] = std::numeric_limits<T>::max();
                            break;
                          default:
                            // The other voxels hold fractions. For i = 2, 2 × 0.37 - 11 = -10.26,
                            // which a short stores as -10 and a float keeps. Unsigned types skip
                            // the -11, so i = 2 gives 0.74, stored as 0.
                            voxels[i] = static_cast<T>(static_cast<double>(i % 97) * 0.37 -
                                                       (std::is_signed<T>::value ? 11.0 : 0.0));
                        }
                      }
                    });
  // A rotation of 0.3 radians about the axis (1, 2, 3), so no direction column lies along a
  // coordinate axis.
  itk::Versor<double> rotation;
  itk::Versor<double>::VectorType axis;
  axis[0] = 1.0;
  axis[1] = 2.0;
  axis[2] = 3.0;
  rotation.Set(axis, 0.3);
  const double spacing[3] = { 0.7, 1.3, 2.9 };
  Matrix3D matrix;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Column c is scaled by spacing[c], so one index step along axis c is a world step of that
      // length.
      matrix[r][c] = rotation.GetMatrix()[r][c] * spacing[c];
    }
  }
  if (dims.size() == 2)
  {
    // A 2D image can only turn within its plane.
    matrix.SetIdentity();
    const double angle = 0.4;
    matrix[0][0] = std::cos(angle) * spacing[0];
    matrix[1][0] = std::sin(angle) * spacing[0];
    matrix[0][1] = -std::sin(angle) * spacing[1];
    matrix[1][1] = std::cos(angle) * spacing[1];
  }
  Point3D origin;
  origin[0] = -12.5;
  origin[1] = 3.25;
  origin[2] = dims.size() == 2 ? 0.0 : 100.125;
  TimeGeometry * timeGeometry = image->GetTimeGeometry();
  if (dims.size() == 4)
  {
    // First time point 2.5 and step duration 0.75, the values that ExpectSameImage checks for 4D
    // images.
    timeGeometry->SetTimeBounds(2.5, 0.75);
  }
  // Geometry 0 gets its final matrix and origin before the time geometry is built from it for each
  // time step.
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  timeGeometry->InitializeEvenlyTimed(image->GetGeometry(0), image->GetTimeSteps());
  return image;
}

void
ExpectSameImage(const Image * expected, const Image * actual, double tolerance)
{
  // Each structural mismatch ends the comparison, so the memcmp below only runs on buffers of
  // equal size.
  ASSERT_NE(actual, nullptr);
  ASSERT_TRUE(actual->IsInitialized());
  EXPECT_EQ(actual->GetPixelType(), expected->GetPixelType())
    << actual->GetPixelType().GetTypeAsString() << " instead of " << expected->GetPixelType().GetTypeAsString();
  ASSERT_EQ(actual->GetDimension(), expected->GetDimension());
  // All MaxDimension axes, so unused axes of extent 1 must match too.
  for (unsigned int i = 0; i < Image::MaxDimension; ++i)
  {
    ASSERT_EQ(actual->GetDimension(i), expected->GetDimension(i)) << "axis " << i;
  }
  ASSERT_EQ(actual->GetSizeInBytes(), expected->GetSizeInBytes());
  EXPECT_EQ(std::memcmp(actual->GetData(), expected->GetData(), expected->GetSizeInBytes()), 0) << "voxels differ";

  ASSERT_EQ(actual->GetTimeSteps(), expected->GetTimeSteps());
  // Only the first and last time steps are compared; for a single step both are 0.
  for (unsigned int t : { 0u, actual->GetTimeSteps() - 1 })
  {
    const Geometry3D * a = actual->GetGeometry(t);
    const Geometry3D * e = expected->GetGeometry(t);
    for (unsigned int r = 0; r < 3; ++r)
    {
      EXPECT_NEAR(a->GetOrigin()[r], e->GetOrigin()[r], tolerance) << "origin " << r << ", time step " << t;
      EXPECT_NEAR(a->GetSpacing()[r], e->GetSpacing()[r], tolerance) << "spacing " << r << ", time step " << t;
      for (unsigned int c = 0; c < 3; ++c)
      {
        EXPECT_NEAR(a->GetDirection()[r][c], e->GetDirection()[r][c], tolerance) << "direction " << r << "," << c;
      }
    }
  }
  // Checked against MakeTestImage's constants, not against the expected image's values.
  if (expected->GetDimension() == 4)
  {
    EXPECT_NEAR(actual->GetTimeGeometry()->GetFirstTimePoint(), 2.5, tolerance);
    EXPECT_NEAR(actual->GetTimeGeometry()->GetStepDuration(), 0.75, tolerance);
  }
}

Image::Pointer
ReadWithReader(BaseDataSource * reader)
{
  reader->Update();
  // Null when the output is not an Image, which ExpectSameImage's first assertion catches.
  return dynamic_cast<Image *>(reader->GetOutput());
}

Image::Pointer
ReadImageFile(const std::string & path)
{
  // The Pic reader decides by name alone, ".pic" or ".pic.gz" in any case. Every other name goes
  // to the ITK reader.
  if (PicFileReader::CanReadFile(path, "", ""))
  {
    auto reader = PicFileReader::New();
    reader->SetFileName(path);
    return ReadWithReader(reader);
  }
  auto reader = ItkImageFileReader::New();
  reader->SetFileName(path);
  return ReadWithReader(reader);
}

void
WriteImageFile(const Image * image, const std::string & path)
{
  // The writer picks the format from the file name's extension.
  auto writer = ImageWriter::New();
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();
  // Update must not throw, and GetSuccess must also report success.
  EXPECT_TRUE(writer->GetSuccess());
}

struct FormatCase
{
  const char * extension;
  /** Geometry tolerance: NIfTI and MetaImage store fewer digits. */
  double tolerance;
};

class ImageRoundTrip
  : public TemporaryDirectoryTest
  , public ::testing::WithParamInterface<std::tuple<FormatCase, PixelType>>
{
};

TEST_P(ImageRoundTrip, KeepsPixelTypeVoxelsAndGeometry)
{
  const auto [format, type] = GetParam();
  const std::string path = this->Path(std::string("image") + format.extension);
  Image::Pointer image = MakeTestImage(type, { 5, 4, 3 });
  WriteImageFile(image, path);
  // Pic files are compared exactly, the other formats within their tolerance.
  ExpectSameImage(image, ReadImageFile(path), format.tolerance);
}

// 6 formats × 8 pixel types = 48 tests.
INSTANTIATE_TEST_SUITE_P(Formats,
                         ImageRoundTrip,
                         ::testing::Combine(::testing::Values(FormatCase{ ".pic", 0.0 },
                                                              FormatCase{ ".pic.gz", 0.0 },
                                                              FormatCase{ ".nii.gz", 1e-5 },
                                                              FormatCase{ ".nii", 1e-5 },
                                                              FormatCase{ ".nrrd", 1e-12 },
                                                              FormatCase{ ".mhd", 1e-5 }),
                                            ::testing::ValuesIn(AllPixelTypes)),
                         [](const auto & info)
                         {
                           // + 1 skips the leading dot. Dots and spaces become underscores because
                           // gtest names take only letters, digits and underscores, so ".pic.gz"
                           // starts the name as "pic_gz".
                           std::string name = std::get<0>(info.param).extension + 1;
                           for (char & c : name)
                           {
                             c = c == '.' ? '_' : c;
                           }
                           name += "_" + std::get<1>(info.param).GetTypeAsString();
                           for (char & c : name)
                           {
                             c = c == ' ' ? '_' : c;
                           }
                           return name;
                         });

using RewrittenImageFiles = TemporaryDirectoryTest;

TEST_F(RewrittenImageFiles, ReadBackTheirNewVoxelsAndSize)
{
  // One file name written, read, written over with other voxels (and then
  // another size) and read again, in one process, as a user saving over a
  // file and opening it again does.
  for (const char * extension : { ".pic", ".pic.gz", ".nii.gz", ".nii", ".nrrd", ".mhd" })
  {
    SCOPED_TRACE(extension);
    const std::string path = this->Path(std::string("again") + extension);
    Image::Pointer first = MakeTestImage(PixelType::Short, { 5, 4, 3 });
    WriteImageFile(first, path);
    ExpectSameImage(first, ReadImageFile(path), 1e-5);

    Image::Pointer second = MakeTestImage(PixelType::Short, { 5, 4, 3 });
    auto * voxels = static_cast<std::int16_t *>(second->GetData());
    // 60 = 5 × 4 × 3 shorts. 1000 - 7i runs from 1000 down to 587, so no voxel keeps the first
    // image's value.
    for (std::size_t i = 0; i < 60; ++i)
    {
      voxels[i] = static_cast<std::int16_t>(1000 - 7 * i);
    }
    // Writes over the same path, so the next read must see the new voxels, not ones kept from the
    // earlier read.
    WriteImageFile(second, path);
    ExpectSameImage(second, ReadImageFile(path), 1e-5);

    // Through the loading the hosts use, which picks the reader by extension.
    Image::Pointer third = MakeTestImage(PixelType::Short, { 7, 2, 3 });
    // IOUtil picks reader and writer by extension. This write changes the extent to 7 × 2 × 3, and
    // the next one changes it back.
    IOUtil::WriteImage(third, path);
    ExpectSameImage(third, IOUtil::ReadImage(path), 1e-5);
    IOUtil::WriteImage(second, path);
    ExpectSameImage(second, IOUtil::ReadImage(path), 1e-5);
  }
}

using ImageDimensions = TemporaryDirectoryTest;

TEST_F(ImageDimensions, TwoAndFourDimensionalImagesRoundTrip)
{
  struct Case
  {
    const char * extension;
    std::vector<unsigned int> dims;
    double tolerance;
  };
  // 2D and 4D images for the formats that take them.
  const Case cases[] = {
    { ".pic", { 7, 6 }, 0.0 },          { ".pic.gz", { 4, 3, 2, 3 }, 0.0 }, { ".nrrd", { 7, 6 }, 1e-12 },
    { ".nrrd", { 4, 3, 2, 3 }, 1e-12 }, { ".nii.gz", { 7, 6 }, 1e-5 },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(std::string(c.extension) + " " + std::to_string(c.dims.size()) + "D");
    // The file name carries the dimension count, e.g. "image2.nrrd" and "image4.nrrd", so the two
    // NRRD cases write separate files.
    const std::string path = this->Path("image" + std::to_string(c.dims.size()) + c.extension);
    Image::Pointer image = MakeTestImage(PixelType::Short, c.dims);
    WriteImageFile(image, path);
    ExpectSameImage(image, ReadImageFile(path), c.tolerance);
  }
}

TEST_F(ImageDimensions, PicGeometryRoundTripsToTheLastBit)
{
  Image::Pointer image = MakeTestImage(PixelType::Float, { 3, 3, 3 });
  const std::string path = this->Path("exact.pic");
  WriteImageFile(image, path);
  Image::Pointer read = ReadImageFile(path);
  const Geometry3D * a = read->GetGeometry(0);
  const Geometry3D * e = image->GetGeometry(0);
  for (unsigned int r = 0; r < 3; ++r)
  {
    // The origin must match bit for bit, while spacing and matrix must match within gtest's four
    // units in the last place.
    EXPECT_EQ(a->GetOrigin()[r], e->GetOrigin()[r]);
    EXPECT_DOUBLE_EQ(a->GetSpacing()[r], e->GetSpacing()[r]);
    for (unsigned int c = 0; c < 3; ++c)
    {
      EXPECT_DOUBLE_EQ(a->GetIndexToWorldTransform()->GetMatrix()[r][c],
                       e->GetIndexToWorldTransform()->GetMatrix()[r][c]);
    }
  }
}

TEST_F(ImageDimensions, CompressedPicIsSmallerAndPlainPicHasTheDocumentedSize)
{
  Image::Pointer image = Image::New();
  // 64 × 64 × 16 unsigned shorts make 131072 voxel bytes, left as Initialize made them.
  const unsigned int dims[3] = { 64, 64, 16 };
  image->Initialize(PixelType::UShort, 3, dims);
  WriteImageFile(image, this->Path("zeros.pic"));
  WriteImageFile(image, this->Path("zeros.pic.gz"));
  // A plain Pic file is exactly the header plus the raw voxels.
  EXPECT_EQ(std::filesystem::file_size(this->Path("zeros.pic")), PicFileHeaderSize + image->GetSizeInBytes());
  // Below 6553 bytes, a twentieth of the voxel bytes.
  EXPECT_LT(std::filesystem::file_size(this->Path("zeros.pic.gz")), image->GetSizeInBytes() / 20);
}

// --- hostile and broken Pic files -------------------------------------------

void
PutUInt32(std::string & bytes, std::size_t offset, std::uint32_t value)
{
  // Little-endian byte by byte, whatever the host's order.
  for (int i = 0; i < 4; ++i)
  {
    bytes[offset + i] = static_cast<char>(value >> (8 * i));
  }
}

void
PutDouble(std::string & bytes, std::size_t offset, double value)
{
  std::uint64_t bits;
  // memcpy takes the double's bit pattern without pointer aliasing, and the bits are written
  // little-endian like PutUInt32.
  std::memcpy(&bits, &value, sizeof bits);
  for (int i = 0; i < 8; ++i)
  {
    bytes[offset + i] = static_cast<char>(bits >> (8 * i));
  }
}

void
WriteCompressed(const std::string & path, const std::string & bytes)
{
  // zlib's own gzip writer, so the compressed bytes do not come from the code under test.
  gzFile file = gzopen(path.c_str(), "wb");
  // ASSERT is allowed here because the function returns void.
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(gzwrite(file, bytes.data(), static_cast<unsigned int>(bytes.size())), static_cast<int>(bytes.size()));
  ASSERT_EQ(gzclose(file), Z_OK);
}

using PicFileFaults = TemporaryDirectoryTest;

TEST_F(PicFileFaults, MalformedHeadersAndDataAreRefusedWithTheReason)
{
  // Header offsets: version 8, pixel type 12, dimension 16, extents 20/24/28,
  // time steps 32, time bounds 36/44, origin 52, spacing 76, direction 100.
  const std::string valid = [this]
  {
    // A real file from the writer: 5 × 4 × 3 unsigned char voxels after the header.
    WriteImageFile(MakeTestImage(PixelType::UChar, { 5, 4, 3 }), this->Path("valid.pic"));
    return ReadBytes(this->Path("valid.pic"));
  }();
  // 60 voxel bytes. The messages below give the header as 172 bytes and the whole file as 232.
  ASSERT_EQ(valid.size(), PicFileHeaderSize + 60);

  struct Case
  {
    const char * what;
    std::function<void(std::string &)> corrupt;
    const char * message;
  };
  // Each case changes one thing in a copy of the valid bytes. Setting dimension 2 leaves the third
  // extent at 3, which a 2D image must not have, and 2 time steps are invalid in a 3D image.
  // Spacing 0, 1 and 2 lie at 76, 84 and 92, and 60 is the second origin coordinate.
  const Case cases[] = {
    { "empty file", [](std::string & b) { b.clear(); }, "wrong magic" },
    { "other magic", [](std::string & b) { b[0] = 'X'; }, "wrong magic" },
    { "truncated header", [](std::string & b) { b.resize(100); }, "truncated header (100 of 172 bytes)" },
    { "future version", [](std::string & b) { PutUInt32(b, 8, 2); }, "unsupported format version 2" },
    { "pixel type 0", [](std::string & b) { PutUInt32(b, 12, 0); }, "unknown pixel type code 0" },
    { "pixel type 9", [](std::string & b) { PutUInt32(b, 12, 9); }, "unknown pixel type code 9" },
    { "dimension 1", [](std::string & b) { PutUInt32(b, 16, 1); }, "unsupported dimension 1" },
    { "dimension 5", [](std::string & b) { PutUInt32(b, 16, 5); }, "unsupported dimension 5" },
    { "zero extent", [](std::string & b) { PutUInt32(b, 24, 0); }, "extent 1 is 0" },
    { "3D extents in a 2D image", [](std::string & b) { PutUInt32(b, 16, 2); }, "extent 2 is 3 in a 2D image" },
    { "time steps in a 3D image", [](std::string & b) { PutUInt32(b, 32, 2); }, "invalid number of time steps 2" },
    { "overflowing size",
      [](std::string & b)
      {
        // Dimension 4 with all four extents 0xFFFFFFFF, whose product does not fit in 64 bits.
        PutUInt32(b, 16, 4);
        for (std::size_t offset : { 20, 24, 28, 32 })
        {
          PutUInt32(b, offset, 0xFFFFFFFFu);
        }
      },
      "the image size overflows" },
    { "huge size in a small file",
      [](std::string & b)
      {
        // 65536³ = 281474976710656 bytes, plus the 172-byte header, gives the message's
        // 281474976710828, while the file still has 232.
        for (std::size_t offset : { 20, 24, 28 })
        {
          PutUInt32(b, offset, 65536);
        }
      },
      "truncated voxel data (the header needs 281474976710828 bytes, the file has 232)" },
    { "truncated voxels", [](std::string & b) { b.pop_back(); }, "truncated voxel data" },
    { "trailing bytes", [](std::string & b) { b += "xx"; }, "unexpected data after the voxels" },
    { "zero spacing", [](std::string & b) { PutDouble(b, 84, 0.0); }, "spacing 1 is not a positive finite number" },
    { "negative spacing",
      [](std::string & b) { PutDouble(b, 76, -1.0); },
      "spacing 0 is not a positive finite number" },
    { "NaN spacing", [](std::string & b) { PutDouble(b, 92, std::nan("")); }, "spacing 2 is not a positive" },
    { "infinite origin",
      [](std::string & b) { PutDouble(b, 60, std::numeric_limits<double>::infinity()); },
      "the origin is not finite" },
    { "zero step duration", [](std::string & b) { PutDouble(b, 44, 0.0); }, "invalid time bounds" },
    { "direction column not a unit vector",
      [](std::string & b) { PutDouble(b, 100, 2.0); },
      "direction column 0 is not a unit vector" },
    { "parallel direction columns",
      [](std::string & b)
      {
        // Column 1 becomes a copy of column 0.
        for (std::size_t r = 0; r < 3; ++r)
        {
          // The direction is nine doubles from offset 100, with row r and column c at 100 + (3r +
          // c) × 8. Copying (r,0) to (r,1) duplicates column 0, which is still a unit vector, so
          // the singular check refuses it. 164 is the last entry.
          b.replace(100 + (3 * r + 1) * 8, 8, b.substr(100 + 3 * r * 8, 8));
        }
      },
      "the direction matrix is singular" },
    { "NaN direction", [](std::string & b) { PutDouble(b, 164, std::nan("")); }, "the direction is not finite" },
  };
  // Each case starts from the unchanged valid bytes and overwrites the same broken.pic.
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    std::string bytes = valid;
    c.corrupt(bytes);
    const std::string path = this->Path("broken.pic");
    WriteBytes(path, bytes);
    const std::string error = ErrorOf([&] { ReadPicFile(path); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << "the message names the file: " << error;
  }
}

TEST_F(PicFileFaults, BrokenCompressedFilesAreRefused)
{
  // 16 × 16 × 8 ints make 8192 bytes, enough for a stream with a middle to damage.
  Image::Pointer image = MakeTestImage(PixelType::Int, { 16, 16, 8 });
  const std::string validPath = this->Path("valid.pic.gz");
  WriteImageFile(image, validPath);
  const std::string compressed = ReadBytes(validPath);
  // Plain header bytes, used to build a compressed file whose header claims more than the file
  // holds.
  const std::string plain = [&]
  {
    WriteImageFile(image, this->Path("valid.pic"));
    return ReadBytes(this->Path("valid.pic"));
  }();

  struct Case
  {
    const char * what;
    std::function<void(const std::string & path)> make;
    const char * message;
  };
  const Case cases[] = {
    { "compressed stream cut in half",
      [&](const std::string & path) { WriteBytes(path, compressed.substr(0, compressed.size() / 2)); },
      "truncated voxel data" },
    { "damaged compressed bytes",
      [&](const std::string & path)
      {
        std::string bytes = compressed;
        // 16 bytes inverted from the middle of the compressed file onward.
        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 16; ++i)
        {
          bytes[i] = static_cast<char>(~bytes[i]);
        }
        WriteBytes(path, bytes);
      },
      "corrupt compressed data" },
    { "damaged checksum",
      [&](const std::string & path)
      {
        std::string bytes = compressed;
        // size - 6 falls in the gzip trailer's CRC-32, the four bytes before the final four-byte
        // length. The data inflates but its checksum fails.
        bytes[bytes.size() - 6] = static_cast<char>(~bytes[bytes.size() - 6]);
        WriteBytes(path, bytes);
      },
      "corrupt compressed data" },
    { "header claiming more than the file can hold",
      [&](const std::string & path)
      {
        std::string bytes = plain.substr(0, PicFileHeaderSize);
        for (std::size_t offset : { 20, 24, 28 })
        {
          // Header only: 60000³ ints claimed with no voxel bytes compressed after them.
          PutUInt32(bytes, offset, 60000);
        }
        WriteCompressed(path, bytes);
      },
      "more than a compressed file of" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = this->Path("broken.pic.gz");
    c.make(path);
    // Only the reason is checked here, not the path.
    const std::string error = ErrorOf([&] { ReadPicFile(path); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(PicFileFaults, MissingFileIsReported)
{
  const std::string path = this->Path("missing.pic");
  const std::string error = ErrorOf([&] { ReadPicFile(path); });
  EXPECT_NE(error.find("cannot be opened"), std::string::npos) << error;
  EXPECT_NE(error.find(path), std::string::npos) << error;
}

// --- ITK formats -------------------------------------------------------------

using ItkImageFiles = TemporaryDirectoryTest;

TEST_F(ItkImageFiles, UnsupportedContentIsRefusedWithTheReason)
{
  struct Case
  {
    const char * what;
    const char * header;
    std::size_t dataBytes;
    const char * message;
  };
  // The endian and encoding lines are appended below. The last case's empty message is found at 0,
  // so only the path check applies: 20³ floats need 32000 bytes and the file gives 10.
  const Case cases[] = {
    { "64-bit integers", "type: int64\ndimension: 2\nsizes: 2 2\n", 32, "unsupported pixel type" },
    { "vectors", "type: float\ndimension: 3\nsizes: 3 2 2\nkinds: 3-vector domain domain\n", 48, "with 3 components" },
    { "one dimension", "type: uchar\ndimension: 1\nsizes: 8\n", 8, "unsupported dimension 1" },
    { "five dimensions", "type: uchar\ndimension: 5\nsizes: 2 2 2 2 2\n", 32, "unsupported dimension 5" },
    { "missing voxels", "type: float\ndimension: 3\nsizes: 20 20 20\n", 10, "" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = this->Path("unsupported.nrrd");
    WriteBytes(path,
               std::string("NRRD0004\n") + c.header + "endian: little\nencoding: raw\n\n" +
                 std::string(c.dataBytes, '\1'));
    auto reader = ItkImageFileReader::New();
    reader->SetFileName(path);
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

TEST_F(ItkImageFiles, GarbageAndMissingFilesAreReported)
{
  const std::string garbage = this->Path("garbage.nii.gz");
  WriteBytes(garbage, "this is no image");
  // A garbage file under a NIfTI name and a missing NRRD must both be reported with their path.
  for (const std::string & path : { garbage, this->Path("missing.nrrd") })
  {
    auto reader = ItkImageFileReader::New();
    reader->SetFileName(path);
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
}

TEST(ItkImageFileReader, AcceptsItsExtensionsInAnyCase)
{
  // Only names are judged, and the files need not exist. Case does not matter, and a PNG name is
  // accepted.
  for (const char * name : { "a.nii", "a.nii.gz", "A.NII.GZ", "a.nrrd", "a.nhdr", "a.mhd", "a.mha", "mask.png" })
  {
    EXPECT_TRUE(ItkImageFileReader::CanReadFile(name, "", "")) << name;
  }
  // The last extension counts, so "a.nii.gz.bak" is refused, and "nii" has no dot at all.
  for (const char * name : { "", "a.pic", "a.nii.gz.bak", "a.vtk", "nii" })
  {
    EXPECT_FALSE(ItkImageFileReader::CanReadFile(name, "", "")) << name;
  }
  EXPECT_TRUE(PicFileReader::CanReadFile("a.pic.gz", "", ""));
  EXPECT_TRUE(PicFileReader::CanReadFile("A.PIC", "", ""));
  EXPECT_FALSE(PicFileReader::CanReadFile("a.pic.bak", "", ""));
}

TEST(ItkImageFileReader, ReadsTheRealLiverMask)
{
  const std::string path = SharedDataPath("real-liver/liver.nii.gz");
  // SharedDataPath gives an empty string when the example data is absent, and the test is then
  // skipped.
  if (path.empty())
  {
    GTEST_SKIP() << "shared example data not available";
  }
  Image::Pointer image = ReadImageFile(path);
  ASSERT_TRUE(image->IsInitialized());
  EXPECT_EQ(image->GetPixelType(), PixelType(PixelType::UChar));
  EXPECT_EQ(image->GetDimension(), 3u);
  EXPECT_EQ(image->GetDimension(0), 211u);
  EXPECT_EQ(image->GetDimension(1), 166u);
  EXPECT_EQ(image->GetDimension(2), 161u);
  const double origin[3] = { -121.6119, -83.2294, -394.1724 };
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NEAR(image->GetGeometry()->GetOrigin()[i], origin[i], 1e-3);
    EXPECT_NEAR(image->GetGeometry()->GetSpacing()[i], 1.0, 1e-6);
  }
  const auto * voxels = static_cast<const unsigned char *>(image->GetData());
  const std::size_t inside = std::count(voxels, voxels + image->GetSizeInBytes(), 1);
  EXPECT_GT(inside, 0u);
  // Every voxel must be 0 or 1, with at least one 1.
  EXPECT_EQ(inside + std::count(voxels, voxels + image->GetSizeInBytes(), 0), image->GetSizeInBytes());
}

TEST(ItkImageFileReader, ReadsTheRealEvaluationMaskAsTwoDimensionalImage)
{
  const std::string path = SharedDataPath(
    "stereo-reconstruction/Stereo_SD_d_complete/Stereo_SD_d_complete_22/Stereo_SD_d_complete_22_MASK_eval.png");
  if (path.empty())
  {
    GTEST_SKIP() << "shared example data not available";
  }
  Image::Pointer image = ReadImageFile(path);
  EXPECT_EQ(image->GetDimension(), 2u);
  EXPECT_EQ(image->GetDimension(0), 720u);
  EXPECT_EQ(image->GetDimension(1), 576u);
  EXPECT_TRUE(image->GetPixelType().IsInteger());
}

// --- NIfTI voxels read past the image library -------------------------------

/** A NIfTI-1 file as the format describes it: the header's numbers in either
 * byte order, `voxOffset` bytes before the voxels (zeros after the header),
 * then the voxel bytes as given. */
struct NiftiFields
{
  // datatype is the NIfTI type code, and bitpix its bits per voxel.
  std::int16_t datatype;
  std::int16_t bitpix;
  // Written as dim[1] onward, with its size as dim[0].
  std::vector<std::int16_t> extents;
  // slope and intercept go to scl_slope at 112 and scl_inter at 116.
  float slope;
  float intercept;
  float voxOffset;
  // When true, every field is written in the reverse of the host's byte order.
  bool swapped;
  // intent_code, at offset 68.
  std::int16_t intent;
};

std::string
NiftiFile(const NiftiFields & f, const std::string & voxels)
{
  // At least 352 bytes. A voxOffset of 400 leaves a 48-byte gap of zeros before the voxels.
  std::string bytes(static_cast<std::size_t>(std::max(352.0f, f.voxOffset)), '\0');
  auto put = [&](std::size_t offset, auto value)
  {
    char raw[sizeof(value)];
    std::memcpy(raw, &value, sizeof(value));
    if (f.swapped)
    {
      // Each field is reversed separately, the 348 of sizeof_hdr included.
      std::reverse(raw, raw + sizeof(value));
    }
    std::memcpy(&bytes[offset], raw, sizeof(value));
  };
  put(0, std::int32_t{ 348 });
  put(40, static_cast<std::int16_t>(f.extents.size()));
  for (std::size_t i = 0; i < 7; ++i)
  {
    // Axes past the given extents, up to dim[7], are 1.
    put(42 + 2 * i, i < f.extents.size() ? f.extents[i] : std::int16_t{ 1 });
  }
  put(68, f.intent);
  put(70, f.datatype);
  put(72, f.bitpix);
  for (int i = 0; i < 8; ++i)
  {
    put(76 + 4 * i, 1.0f);
  }
  // Written as given, so a voxOffset of 0 still has the voxels start at 352.
  put(108, f.voxOffset);
  put(112, f.slope);
  put(116, f.intercept);
  put(252, std::int16_t{ 1 }); // quaternion form
  bytes.replace(344, 4, std::string("n+1\0", 4));
  bytes.resize(std::max<std::size_t>(bytes.size(), static_cast<std::size_t>(f.voxOffset)), '\0');
  return bytes + voxels;
}

/** Gzip members, one per part. */
std::string
GzipMembers(const std::vector<std::string> & parts)
{
  // Deflates each part on its own at level 6 and concatenates the members, so a split between
  // parts lands exactly on a member boundary.
  std::string out;
  for (const std::string & part : parts)
  {
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
    // deflateBound for this stream plus 32 bytes, so a single Z_FINISH call completes the member.
    std::string member(deflateBound(&stream, static_cast<uLong>(part.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(part.data()));
    stream.avail_in = static_cast<uInt>(part.size());
    stream.next_out = reinterpret_cast<Bytef *>(member.data());
    stream.avail_out = static_cast<uInt>(member.size());
    deflate(&stream, Z_FINISH);
    member.resize(stream.total_out);
    deflateEnd(&stream);
    out += member;
  }
  return out;
}

using NiftiVoxels = TemporaryDirectoryTest;

TEST_F(NiftiVoxels, AreWhatTheImageLibraryReadsWhetherReadPastItOrThroughIt)
{
  struct Case
  {
    const char * what;
    NiftiFields fields;
    // Plain writes ".nii", Gzip one member, and TwoMembers puts header and voxels in separate
    // members.
    enum
    {
      Plain,
      Gzip,
      TwoMembers
    } packing;
    // The expected answer of CanReadVoxels: whether ImageFileHeaderCheck reads the voxels itself
    // rather than through ITK.
    bool readPastTheLibrary;
  };
  // Multi-byte voxels in swapped order, an intercept, slopes of 2 and 0.5, and an intent are
  // marked false. 8-bit voxels in a swapped header, slope 1 and slope 0 are marked true.
  const Case cases[] = {
    { "unsigned 8 bits, gzip", { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Gzip, true },
    { "unsigned 8 bits, plain", { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Plain, true },
    { "signed 8 bits, slope 1", { 256, 8, { 9, 7, 5 }, 1.0f, 0.0f, 352.0f, false, 0 }, Case::Gzip, true },
    { "unsigned 8 bits, big-endian header", { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, true, 0 }, Case::Gzip, true },
    { "signed 16 bits", { 4, 16, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Gzip, true },
    { "signed 16 bits, big-endian", { 4, 16, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, true, 0 }, Case::Gzip, false },
    { "unsigned 16 bits, big-endian, plain",
      { 512, 16, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, true, 0 },
      Case::Plain,
      false },
    { "float, slope 0", { 16, 32, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Gzip, true },
    { "float, intercept without slope", { 16, 32, { 9, 7, 5 }, 0.0f, 3.0f, 352.0f, false, 0 }, Case::Gzip, false },
    { "double, 4D", { 64, 64, { 5, 4, 3, 2 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Gzip, true },
    { "unsigned 32 bits, 2D", { 768, 32, { 9, 7 }, 0.0f, 0.0f, 352.0f, false, 0 }, Case::Plain, true },
    { "voxels after a gap", { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 400.0f, false, 0 }, Case::Gzip, true },
    { "voxel offset inside the header", { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 0.0f, false, 0 }, Case::Plain, true },
    { "header and voxels in two gzip members",
      { 2, 8, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 0 },
      Case::TwoMembers,
      true },
    { "an intent", { 16, 32, { 9, 7, 5 }, 0.0f, 0.0f, 352.0f, false, 2 }, Case::Gzip, false },
    // Scaled voxels are read as floats, from fewer bytes per voxel in the file.
    { "signed 16 bits, slope and intercept",
      { 4, 16, { 9, 7, 5 }, 2.0f, -1024.0f, 352.0f, false, 0 },
      Case::Gzip,
      false },
    { "unsigned 8 bits, slope, plain", { 2, 8, { 9, 7, 5 }, 0.5f, 0.0f, 352.0f, false, 0 }, Case::Plain, false },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    std::size_t count = 1;
    for (std::int16_t extent : c.fields.extents)
    {
      // 9 × 7 × 5 = 315 voxels, for example, which is 630 bytes for 16-bit types.
      count *= static_cast<std::size_t>(extent);
    }
    std::string voxels(count * static_cast<std::size_t>(c.fields.bitpix / 8), '\0');
    for (std::size_t i = 0; i < voxels.size(); ++i)
    {
      // A fixed pattern over 251 byte values, so any shift or swap of bytes changes what is read.
      voxels[i] = static_cast<char>((i * 37 + 11) % 251);
    }
    const std::string header = NiftiFile(c.fields, "");
    std::string content = header + voxels;
    // The case's index in the array names its file, so no two cases share a path.
    std::string path = this->Path("case" + std::to_string(&c - cases) + ".nii");
    if (c.packing != Case::Plain)
    {
      path += ".gz";
      // One member for the whole file, or separate members for header and voxels.
      content = c.packing == Case::Gzip ? GzipMembers({ content }) : GzipMembers({ header, voxels });
    }
    WriteBytes(path, content);

    // The image library's own reading is the reference.
    RegisterFrameworkIOFactories();
    itk::ImageIOBase::Pointer io = itk::ImageIOFactory::CreateImageIO(path.c_str(), itk::IOFileModeEnum::ReadMode);
    ASSERT_TRUE(io.IsNotNull());
    io->SetFileName(path);
    io->ReadImageInformation();
    // The region covers the whole image, so Read fills every voxel.
    itk::ImageIORegion region(io->GetNumberOfDimensions());
    for (unsigned int i = 0; i < io->GetNumberOfDimensions(); ++i)
    {
      region.SetIndex(i, 0);
      region.SetSize(i, io->GetDimensions(i));
    }
    io->SetIORegion(region);
    std::vector<char> expected(io->GetImageSizeInBytes());
    // ITK's bytes are the reference for both the check and the reader below.
    io->Read(expected.data());

    auto check = ImageFileHeaderCheck::New();
    check->ReadHeader(path);
    // ITK's component size, e.g. 4 for the scaled cases, which are read as floats.
    EXPECT_EQ(check->CanReadVoxels(expected.size(), static_cast<unsigned int>(io->GetComponentSize())),
              c.readPastTheLibrary);

    const Image::Pointer image = ReadImageFile(path);
    ASSERT_NE(image, nullptr);
    // The framework's image must take the same voxel size as ITK's reading.
    EXPECT_EQ(image->GetPixelType().GetSize(), io->GetComponentSize());
    ASSERT_EQ(image->GetSizeInBytes(), expected.size());
    EXPECT_EQ(std::memcmp(image->GetData(), expected.data(), expected.size()), 0) << "voxels differ";
  }
}

/** A zlib stream (not gzip) of `bytes`. */
std::string
ZlibStream(const std::string & bytes)
{
  // compress2 writes a zlib stream ending in an Adler-32, the form MetaImage's compressed data
  // takes.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()),
            &size,
            reinterpret_cast<const Bytef *>(bytes.data()),
            static_cast<uLong>(bytes.size()),
            6);
  out.resize(size);
  return out;
}

TEST_F(NiftiVoxels, EveryMembersCheckValueAndLengthAreVerifiedOverZeroPagesToo)
{
  // 64 x 64 x 12 bytes: 20 KiB of noise, then zeros, so that the stream
  // has blocks of zeros and its first voxel member gives more than what the
  // header's reading inflates ahead (16 KiB).
  const NiftiFields fields{ 2, 8, { 64, 64, 12 }, 0.0f, 0.0f, 352.0f, false, 0 };
  // 64 × 64 × 12 = 49152 bytes. The first 20480 are noise and the remaining 28672 zeros.
  std::string voxels(64 * 64 * 12, '\0');
  // Fixed seed 3, so the noise is the same on every run.
  std::mt19937 random(3);
  for (std::size_t i = 0; i < 20 * 1024; ++i)
    voxels[i] = static_cast<char>(random());
  const std::string header = NiftiFile(fields, "");
  const std::string one = GzipMembers({ header + voxels });
  const std::string two = GzipMembers({ header, voxels });
  const std::string half = voxels.substr(0, voxels.size() / 2);
  const std::string three = GzipMembers({ header, half, voxels.substr(half.size()) });
  // GzipMembers deflates the same parts the same way, so this size is where the last member starts
  // in three.
  const std::size_t middleEnd = GzipMembers({ header, half }).size();

  // MetaImage's compressed data is a zlib stream, checked by its Adler-32.
  const std::string metaImage = "ObjectType = Image\nNDims = 3\nDimSize = 64 64 12\nElementType = MET_UCHAR\n"
                                "CompressedData = True\nElementDataFile = LOCAL\n";
  struct Case
  {
    const char * what;
    const char * name;
    std::string file;
    bool readable;
  };
  // Flips bits 0 and 5 of the byte that lies fromEnd bytes from the end.
  const auto flipped = [](std::string bytes, std::size_t fromEnd)
  {
    bytes[bytes.size() - fromEnd] = static_cast<char>(bytes[bytes.size() - fromEnd] ^ 0x21);
    return bytes;
  };
  // The middle member's trailer ends where the last one starts.
  std::string middleBroken = three;
  // A trailer's last 8 bytes are the CRC-32 and then the length, so middleEnd - 7 is the middle
  // member's second CRC byte.
  middleBroken[middleEnd - 7] ^= 0x10;
  // flipped(one, 8) hits the first CRC byte and flipped(one, 3) the length, while flipped(two, 6)
  // hits the voxel member's CRC. A zlib stream ends in its 4-byte Adler-32, so offset 2 from the
  // end lies inside it.
  const Case cases[] = {
    { "one member", "one.nii.gz", one, true },
    { "header and voxels in two members", "two.nii.gz", two, true },
    { "wrong CRC-32", "crc.nii.gz", flipped(one, 8), false },
    { "wrong length", "length.nii.gz", flipped(one, 3), false },
    { "voxels in two members", "three.nii.gz", three, true },
    { "wrong CRC-32 of the first of two voxel members", "middle.nii.gz", middleBroken, false },
    { "wrong CRC-32 of the second of two members", "second.nii.gz", flipped(two, 6), false },
    { "zlib stream", "zlib.mha", metaImage + ZlibStream(voxels), true },
    { "wrong Adler-32 of a zlib stream", "adler.mha", metaImage + flipped(ZlibStream(voxels), 2), false },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const std::string path = this->Path(c.name);
    WriteBytes(path, c.file);
    auto check = ImageFileHeaderCheck::New();
    check->ReadHeader(path);
    // CheckVoxelBytes runs for every case, while ReadVoxels runs only where the check takes the
    // voxels itself.
    std::vector<std::string> errors = { ErrorOf([&] { check->CheckVoxelBytes(voxels.size()); }) };
    std::vector<char> read(voxels.size(), '\0');
    if (check->CanReadVoxels(voxels.size(), 1))
    {
      errors.push_back(ErrorOf([&] { check->ReadVoxels(read.data(), read.size()); }));
      if (c.readable)
      {
        EXPECT_EQ(std::string(read.begin(), read.end()), voxels) << "voxels differ";
      }
    }
    for (const std::string & error : errors)
    {
      // A damaged file must be reported as damaged by every call that ran, and a readable one must
      // raise nothing.
      EXPECT_EQ(error.find("damaged") == std::string::npos, c.readable) << error;
      if (c.readable)
      {
        EXPECT_EQ(error, "(no exception)");
      }
    }
  }
}

// --- the writer ----------------------------------------------------------------

using ImageWriterTest = TemporaryDirectoryTest;

TEST_F(ImageWriterTest, AppendsTheExtensionToThePathWithoutExtension)
{
  Image::Pointer image = MakeTestImage(PixelType::UChar, { 3, 2, 2 });
  auto writer = ImageWriter::New();
  writer->SetInput(image);
  // The writer appends the set extension to this name: "liver.gz" is written as "liver.gz.pic",
  // and nothing is written at "liver.gz".
  writer->SetFileName(this->Path("liver.gz"));
  writer->SetExtension(".pic");
  writer->Update();
  EXPECT_TRUE(writer->GetSuccess());
  EXPECT_TRUE(std::filesystem::exists(this->Path("liver.gz.pic")));
  EXPECT_FALSE(std::filesystem::exists(this->Path("liver.gz")));
  ExpectSameImage(image, ReadImageFile(this->Path("liver.gz.pic")), 0.0);
}

TEST_F(ImageWriterTest, FailuresAreThrownAndLeaveNoSuccess)
{
  WriteBytes(this->Path("plainfile"), "x");
  Image::Pointer image = MakeTestImage(PixelType::Float, { 3, 2, 2 });
  struct Case
  {
    const char * what;
    std::string fileName;
    const Image * input;
    const char * message;
  };
  // Never initialized, so it has no voxels.
  Image::Pointer empty = Image::New();
  // A missing folder gives the system's error text for Pic files and the path for NRRD and NIfTI.
  const Case cases[] = {
    { "no input", this->Path("a.pic"), nullptr, "Write:Please specify an input!" },
    { "image without voxels", this->Path("a.pic"), empty, "the image has no voxels" },
    { "unknown extension", this->Path("a.xyz"), image, "unknown extension" },
    { "no file name", "", image, "no file name given" },
    { "directory missing (Pic)", this->Path("missing/a.pic"), image, "No such file or directory" },
    { "directory is a file (Pic, compressed)", this->Path("plainfile/a.pic.gz"), image, "Not a directory" },
    { "directory missing (NRRD)", this->Path("missing/a.nrrd"), image, "missing/a.nrrd" },
    { "directory missing (NIfTI)", this->Path("missing/a.nii.gz"), image, "missing/a.nii.gz" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto writer = ImageWriter::New();
    writer->SetInput(c.input);
    writer->SetFileName(c.fileName);
    const std::string error = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // No case may leave GetSuccess true.
    EXPECT_FALSE(writer->GetSuccess());
  }
}

TEST_F(ImageWriterTest, DescribesItselfAndWritesOnlyImages)
{
  auto writer = ImageWriter::New();
  EXPECT_EQ(writer->GetDefaultExtension(), ".pic");
  EXPECT_EQ(writer->GetDefaultFilename(), "Image.pic");
  const auto extensions = writer->GetPossibleFileExtensions();
  ASSERT_FALSE(extensions.empty());
  EXPECT_EQ(extensions.front(), ".pic");
  for (const char * extension : { ".pic.gz", ".nrrd", ".nii", ".nii.gz", ".mhd" })
  {
    EXPECT_NE(std::find(extensions.begin(), extensions.end(), extension), extensions.end()) << extension;
  }
  // A null input and a surface are refused; only images can be written.
  EXPECT_FALSE(writer->CanWriteBaseDataType(nullptr));
  EXPECT_FALSE(writer->CanWriteBaseDataType(Surface::New()));

  Image::Pointer image = MakeTestImage(PixelType::UInt, { 2, 2, 2 });
  EXPECT_TRUE(writer->CanWriteBaseDataType(image));
  writer->SetFileName(this->Path("dowrite.nrrd"));
  // A surface handed to DoWrite writes nothing at the set name.
  writer->DoWrite(Surface::New());
  EXPECT_FALSE(std::filesystem::exists(this->Path("dowrite.nrrd")));
  writer->DoWrite(image);
  EXPECT_TRUE(writer->GetSuccess());
  ExpectSameImage(image, ReadImageFile(this->Path("dowrite.nrrd")), 1e-12);
}

// --- uncompressed NRRD, written with holes ----------------------------------

/** An NRRD file without the comment lines of its header, which readers skip. */
std::string
WithoutCommentLines(const std::string & file)
{
  // Lines up to the first empty line are the header, and those starting with '#' are dropped. For
  // example, "NRRD0004\n# c\ntype: uchar\n\n" plus data gives "NRRD0004\ntype: uchar\n\n" plus the
  // same data.
  const std::size_t headerEnd = file.find("\n\n");
  std::string kept;
  std::size_t line = 0;
  while (line < headerEnd)
  {
    // The start of the following line. The last header line's newline sits at headerEnd, so the
    // loop stops at headerEnd + 1, and the empty line and data are copied after it.
    const std::size_t next = file.find('\n', line) + 1;
    if (file[line] != '#')
    {
      kept += file.substr(line, next - line);
    }
    line = next;
  }
  return kept + file.substr(line);
}

/** Writes the image with ITK's NRRD image IO, set up from the image's geometry. */
void
WriteWithNrrdImageIO(const Image * image, itk::IOComponentEnum type, const std::string & path)
{
  auto io = itk::NrrdImageIO::New();
  const unsigned int dimension = image->GetDimension();
  const Geometry3D * geometry = image->GetGeometry(0);
  io->SetNumberOfDimensions(dimension);
  itk::ImageIORegion region(dimension);
  for (unsigned int i = 0; i < dimension; ++i)
  {
    io->SetDimensions(i, image->GetDimension(i));
    region.SetIndex(i, 0);
    region.SetSize(i, image->GetDimension(i));
    io->SetOrigin(i, geometry->GetOrigin()[i]);
    io->SetSpacing(i, geometry->GetSpacing()[i]);
    std::vector<double> axis(dimension);
    for (unsigned int r = 0; r < dimension; ++r)
    {
      // Column i of the geometry's direction becomes axis i's direction vector.
      axis[r] = geometry->GetDirection()[r][i];
    }
    io->SetDirection(i, axis);
  }
  // One scalar component per voxel, of the given component type.
  io->SetPixelType(itk::IOPixelEnum::SCALAR);
  io->SetComponentType(type);
  io->SetFileName(path);
  io->SetIORegion(region);
  // Default NrrdImageIO settings. The test below checks that this yields the header plus raw
  // voxels.
  io->Write(image->GetData());
}

/** Sets every byte of the voxels within `radius` voxels of the image's centre to `value`. */
void
FillBall(Image * image, double radius, unsigned char value)
{
  // Each byte of a voxel is set, so a short becomes 0x4141 for the value 0x41.
  const std::size_t voxelSize = image->GetPixelType().GetSize();
  auto * bytes = static_cast<unsigned char *>(image->GetData());
  const unsigned int nx = image->GetDimension(0), ny = image->GetDimension(1), nz = image->GetDimension(2);
  for (unsigned int z = 0; z < nz; ++z)
  {
    for (unsigned int y = 0; y < ny; ++y)
    {
      for (unsigned int x = 0; x < nx; ++x)
      {
        // Centred at (nx/2, ny/2, nz/2). A single slice ignores z, so a 2D image gets a disc.
        const double dx = x - nx / 2.0, dy = y - ny / 2.0, dz = nz == 1 ? 0.0 : z - nz / 2.0;
        if (dx * dx + dy * dy + dz * dz <= radius * radius)
        {
          // Voxel (x, y, z) starts at ((z · ny + y) · nx + x) · voxelSize bytes.
          std::memset(bytes + ((std::size_t{ z } * ny + y) * nx + x) * voxelSize, value, voxelSize);
        }
      }
    }
  }
}

struct SparseNrrdCase
{
  const char * what;
  PixelType type;
  itk::IOComponentEnum itkType;
  std::vector<unsigned int> dims;
  /** Axes flipped with negative zeros among the directions, odd spacing and origin (else rotated). */
  bool flipped;
  /** Sets the voxels; takes the header size of the file. */
  std::function<void(Image *, std::size_t)> fill;
};

// Keeps MakeTestImage's voxels, with no all-zero blocks.
const auto KeepPattern = [](Image *, std::size_t) {};
const auto Zeros = [](Image * image, std::size_t) { std::memset(image->GetData(), 0, image->GetSizeInBytes()); };
const auto Ball = [](double radius)
{
  return [radius](Image * image, std::size_t)
  {
    std::memset(image->GetData(), 0, image->GetSizeInBytes());
    FillBall(image, radius, 0x41);
  };
};
/** Zeros but for the bytes on both sides of some block boundaries of the
 * file (4096 bytes) and the last byte: blocks of zeros lie between blocks
 * that hold a voxel only in their first or last byte. */
const auto BlockEdges = [](Image * image, std::size_t headerSize)
{
  // headerSize turns file offsets into voxel offsets. With a 300-byte header, block 2's boundary
  // bytes at file offsets 8191 and 8192 are voxel bytes 7891 and 7892.
  auto * bytes = static_cast<unsigned char *>(image->GetData());
  const std::size_t size = image->GetSizeInBytes();
  std::memset(bytes, 0, size);
  for (std::size_t block : { 2, 5, 6, 10 })
  {
    for (std::size_t offset : { block * 4096 - 1, block * 4096 })
    {
      // The boundary must fall within the voxels. 61 × 53 × 17 = 54961 bytes reach past block 10's
      // 40960.
      ASSERT_LT(offset - headerSize, size);
      bytes[offset - headerSize] = 7;
    }
  }
  // A non-zero last byte, so the file does not end in a run of zeros.
  bytes[size - 1] = 9;
};

using SparseNrrdWriting = TemporaryDirectoryTest;

TEST_F(SparseNrrdWriting, FilesAreThoseOfItksNrrdImageIOLessItsCommentLines)
{
  using C = itk::IOComponentEnum;
  // Balls and zeros leave many all-zero blocks. The flipped geometry, with negative zeros and odd
  // fractions, tests the header text against ITK's own.
  const SparseNrrdCase cases[] = {
    { "unsigned char 3D, rotated, no block of zeros", PixelType::UChar, C::UCHAR, { 37, 29, 23 }, false, KeepPattern },
    { "unsigned char 3D, flipped, mostly zero", PixelType::UChar, C::UCHAR, { 128, 120, 50 }, true, Ball(20) },
    { "unsigned char 3D, zeros at block boundaries", PixelType::UChar, C::UCHAR, { 61, 53, 17 }, true, BlockEdges },
    { "unsigned char 2D, rotated, mostly zero", PixelType::UChar, C::UCHAR, { 300, 211 }, false, Ball(40) },
    { "short 3D, rotated, a ball", PixelType::Short, C::SHORT, { 40, 30, 20 }, false, Ball(9) },
    { "float 3D, flipped, a ball", PixelType::Float, C::FLOAT, { 33, 31, 29 }, true, Ball(12) },
    { "unsigned short 3D, all zero", PixelType::UShort, C::USHORT, { 64, 64, 8 }, false, Zeros },
    { "unsigned char 3D, all zero, odd size", PixelType::UChar, C::UCHAR, { 61, 53, 17 }, true, Zeros },
    { "signed char 3D", PixelType::Char, C::CHAR, { 5, 4, 3 }, false, KeepPattern },
    { "int 3D", PixelType::Int, C::INT, { 5, 4, 3 }, true, KeepPattern },
    { "unsigned int 3D", PixelType::UInt, C::UINT, { 5, 4, 3 }, false, KeepPattern },
    { "double 2D", PixelType::Double, C::DOUBLE, { 7, 6 }, false, KeepPattern },
  };
  for (const SparseNrrdCase & c : cases)
  {
    SCOPED_TRACE(c.what);
    Image::Pointer image = MakeTestImage(c.type, c.dims);
    if (c.flipped)
    {
      Matrix3D matrix;
      matrix.Fill(0.0);
      matrix[0][0] = 0.1;
      matrix[1][1] = -1.0 / 7.0;
      matrix[2][2] = -3.3;
      // Negative zeros off the diagonal must be written as ITK writes them.
      matrix[0][1] = -0.0;
      matrix[1][2] = -0.0;
      Point3D origin;
      origin[0] = 1.0 / 3.0;
      origin[1] = -2e-7;
      origin[2] = 12345678.9;
      image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
      // The time geometry is rebuilt from the new geometry 0.
      image->GetTimeGeometry()->InitializeEvenlyTimed(image->GetGeometry(0), image->GetTimeSteps());
    }
    const std::string oracle = this->Path("oracle.nrrd");
    // First written to learn the header size, which the fill needs. The header is then compared at
    // this size with the second write.
    WriteWithNrrdImageIO(image, c.itkType, oracle);
    const std::string header = WithoutCommentLines(ReadBytes(oracle));
    const std::size_t headerSize = header.find("\n\n") + 2;
    // The oracle must be the header followed directly by raw voxels.
    ASSERT_EQ(header.size(), headerSize + image->GetSizeInBytes());
    c.fill(image, headerSize);
    WriteWithNrrdImageIO(image, c.itkType, oracle);
    // ITK's file for the final voxels, less its comment lines, is the expected content.
    const std::string expected = WithoutCommentLines(ReadBytes(oracle));

    const std::string path = this->Path("written.nrrd");
    WriteImageFile(image, path);
    const std::string written = ReadBytes(path);
    ASSERT_EQ(written.size(), expected.size());
    // The header is compared first, so a header difference is reported apart from the voxel bytes.
    EXPECT_EQ(written.substr(0, headerSize), expected.substr(0, headerSize));
    // The whole files are compared with ==, so a failure does not print them.
    EXPECT_TRUE(written == expected) << "voxels differ";
  }
}

TEST_F(SparseNrrdWriting, AMostlyZeroImageTakesFewBlocksAndReadsBackThroughItk)
{
  auto image = Image::New();
  // 512 × 512 × 256 one-byte voxels make 67108864 bytes, which is 64 MiB.
  const unsigned int dims[3] = { 512, 512, 256 };
  image->Initialize(PixelType::UChar, 3, dims);
  // A ball of radius 110 holds about 4/3 · π · 110³ ≈ 5.6 million voxels, a twelfth of the total.
  FillBall(image, 110.0, 3); // a twelfth of the voxels, in a third of the file's blocks
  const std::string path = this->Path("labels.nrrd");
  WriteImageFile(image, path);

  // Only the blocks that hold the header or a label take space on disk (and
  // a few for the file system's own records).
  struct stat status = {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  const std::string file = ReadBytes(path);
  // The file's length includes the holes, which ReadBytes sees as zeros.
  ASSERT_EQ(static_cast<std::uint64_t>(status.st_size), file.size());
  const std::size_t headerSize = file.find("\n\n") + 2;
  // Blocks of 4096 bytes, or the file system's block size if that is larger.
  const std::size_t blockSize = std::max<std::size_t>(4096, static_cast<std::size_t>(status.st_blksize));
  std::uint64_t blocksWithData = 0;
  for (std::size_t begin = 0; begin < file.size(); begin += blockSize)
  {
    const auto end = file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), begin + blockSize));
    // A block counts when it holds any header byte or any non-zero byte.
    blocksWithData +=
      begin < headerSize ||
      std::any_of(file.begin() + static_cast<std::ptrdiff_t>(begin), end, [](char byte) { return byte != 0; });
  }
  // st_blocks counts 512-byte units on Linux.
  const std::uint64_t allocated = static_cast<std::uint64_t>(status.st_blocks) * 512;
  EXPECT_LT(allocated, file.size() / 2);
  // Every block with data must be allocated, plus at most 16 more blocks for the file system's own
  // records.
  EXPECT_GE(allocated, blocksWithData * blockSize);
  EXPECT_LE(allocated, (blocksWithData + 16) * blockSize);

  // ITK's NRRD reader must read the holes as zero voxels.
  auto io = itk::NrrdImageIO::New();
  io->SetFileName(path);
  io->ReadImageInformation();
  ASSERT_EQ(io->GetNumberOfDimensions(), 3u);
  ASSERT_EQ(io->GetComponentType(), itk::IOComponentEnum::UCHAR);
  itk::ImageIORegion region(3);
  for (unsigned int i = 0; i < 3; ++i)
  {
    ASSERT_EQ(io->GetDimensions(i), dims[i]);
    region.SetSize(i, dims[i]);
  }
  io->SetIORegion(region);
  std::vector<char> voxels(image->GetSizeInBytes());
  io->Read(voxels.data());
  EXPECT_EQ(std::memcmp(voxels.data(), image->GetData(), voxels.size()), 0);
}

TEST_F(SparseNrrdWriting, FailuresKeepTheOldFileAndLeaveNoTemporaryFile)
{
  auto image = Image::New();
  const unsigned int dims[3] = { 100, 100, 40 };
  image->Initialize(PixelType::UChar, 3, dims);
  auto zeros = Image::New();
  zeros->Initialize(PixelType::UChar, 3, dims);
  FillBall(image, 15.0, 5); // the first voxels past 8192 bytes are zeros
  struct Case
  {
    const char * what;
    std::string path;
    const Image * image;
    // Handed to FileSizeLimit for the write, with RLIM_INFINITY meaning no limit.
    rlim_t sizeLimit;
    const char * reason;
  };
  const Case cases[] = {
    { "folder missing", this->Path("missing/a.nrrd"), image, RLIM_INFINITY, "No such file or directory" },
    { "a write past the size limit", this->Path("a.nrrd"), image, 8192, "File too large" },
    { "only the length past the size limit", this->Path("a.nrrd"), zeros, 8192, "File too large" },
  };
  // Written once before the loop, so every case must leave it as it is.
  WriteBytes(this->Path("a.nrrd"), "old");
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    std::string error;
    {
      // The limit holds only inside this block, so the checks below run without it.
      FileSizeLimit limit(c.sizeLimit);
      error = ErrorOf([&] { WriteImageFile(c.image, c.path); });
    }
    // The message must name the path and give the system's reason.
    EXPECT_NE(error.find("cannot write image \"" + c.path + "\": " + c.reason), std::string::npos) << error;
    std::vector<std::string> entries;
    for (const auto & entry : std::filesystem::directory_iterator(m_Directory))
    {
      entries.push_back(entry.path().filename().string());
    }
    // Only a.nrrd remains: no temporary file from the failed write, and no folder created for the
    // missing path.
    EXPECT_EQ(entries, std::vector<std::string>{ "a.nrrd" });
    EXPECT_EQ(ReadBytes(this->Path("a.nrrd")), "old");
  }
}
} // namespace
} // namespace vemo
