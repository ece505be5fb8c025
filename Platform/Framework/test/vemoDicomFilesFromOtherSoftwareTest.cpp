/*
 * Checks the DICOM series reader on files written by other tools, comparing what it reads with
 * values an independent decoder gave. Fixtures runs a Python script once per script contents to
 * build a folder of variants shared by test processes, and every test skips with a reason when a
 * tool is missing. Each variant is a folder beside a "<variant>.expected" text file; ReadExpected
 * parses that file and ExpectImage compares size, the world position of five voxels and every
 * voxel value within a tolerance. The tests cover transfer syntaxes, the pixel type chosen for
 * rescaled integers, files pydicom ships, truncated files, files skipped beside a series, DICOMDIR
 * entry points and enhanced frames out of line.
 */
#include <gtest/gtest.h>

#include "vemoErrorOf.h"
#include "vemoLogCapture.h"
#include "vemoTestImages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vemoDicomFileScan.h"
#include "vemoDicomSeriesReader.h"
#include "vemoIOUtil.h"

namespace vemo
{
namespace
{
/** DICOM files written by other software (pydicom, GDCM's gdcmconv and
 * gdcmtar, dcmtk's dcmcjpeg) and the values independent decoders (pydicom,
 * dcmtk) give for them: made once per version of the fixture script into a
 * temporary folder shared by the test processes. Empty, with the reason in
 * `missing`, when the tools are not installed. */
std::string
Fixtures(std::string & missing)
{
  // Function-local statics cache the outcome for the process: `folder` is set on success and `why`
  // on failure, so later tests neither probe the tools nor rerun the script.
  static std::string folder;
  static std::string why;
  if (!folder.empty() || !why.empty())
  {
    missing = why;
    return folder;
  }
  const std::string script = std::string(VEMO_SOURCE_DIR) + "/Platform/Framework/test/make-dicom-fixtures.py";
  // Each tool must be executable at its fixed path; the first one that is not gives the skip
  // reason.
  for (const char * tool : { "/usr/bin/python3",
                             "/usr/bin/gdcmconv",
                             "/usr/bin/gdcmtar",
                             "/usr/bin/dcmdjpeg",
                             "/usr/bin/dcmdjpls",
                             "/usr/bin/dcmdrle",
                             "/usr/bin/dcmcjpeg" })
  {
    if (access(tool, X_OK) != 0)
    {
      why = std::string(tool) + " is not installed";
      missing = why;
      return folder;
    }
  }
  // The exit status is nonzero when either module fails to import; error output is discarded.
  if (std::system("/usr/bin/python3 -c 'import pydicom, numpy' 2>/dev/null") != 0)
  {
    why = "Debian's python3-pydicom and python3-numpy are not installed";
    missing = why;
    return folder;
  }
  std::ifstream in(script, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The folder name comes from a hash of the script text, so editing the script gives a new folder
  // instead of reusing old fixtures, while processes running the same script share one folder.
  const auto shared =
    std::filesystem::temp_directory_path() / ("vemo-dicom-fixtures-" + std::to_string(std::hash<std::string>()(text)));
  // A shared folder counts as ready only when it holds the marker file.
  if (!std::filesystem::exists(shared / "complete"))
  {
    // Each process builds in its own folder tagged with its pid, so concurrent processes never
    // write into the same one; remove_all clears a leftover from an earlier run with the same pid.
    const auto mine = shared.string() + ".part" + std::to_string(getpid());
    std::filesystem::remove_all(mine);
    // The script's output and errors go to a log beside the work folder, which is kept on failure
    // and named in the message.
    const std::string command = "/usr/bin/python3 '" + script + "' '" + mine + "' >'" + mine + ".log' 2>&1";
    if (std::system(command.c_str()) != 0)
    {
      // ADD_FAILURE marks the current test failed without stopping it; setting `why` makes later
      // tests in this process skip instead of rerunning the script.
      ADD_FAILURE() << "the fixture script failed: see " << mine << ".log";
      why = "the fixture script failed";
      missing = why;
      return folder;
    }
    // The marker is written before the rename, so the shared folder appears with its marker in a
    // single step.
    std::ofstream(mine + "/complete") << "done\n";
    std::error_code error;
    std::filesystem::remove(mine + ".log", error);
    // The error_code overload does not throw; a failed rename leaves the other process's folder in
    // place, and `folder` is set to it either way.
    std::filesystem::rename(mine, shared, error);
    if (error) // made meanwhile by another test process
    {
      std::filesystem::remove_all(mine, error);
    }
  }
  folder = shared.string();
  return folder;
}

// Declares `missing` and the named folder variable in the test body and skips the test with the
// reason when the folder is empty; GTEST_SKIP returns from the enclosing function, so it must be
// used in the test body itself.
#define VEMO_DICOM_FIXTURES(folder)                                                                                    \
  std::string missing;                                                                                                 \
  const std::string folder = Fixtures(missing);                                                                        \
  if (folder.empty())                                                                                                  \
  {                                                                                                                    \
    GTEST_SKIP() << missing;                                                                                           \
  }

/** What the fixture script wrote as the expected image of a variant. */
struct Expected
{
  // Filled in the order the file lists them: size, origin, spacing, three axis directions,
  // tolerance, decoder name, then the voxels with x fastest.
  unsigned int size[3] = { 0, 0, 0 };
  std::array<double, 3> origin{};
  std::array<double, 3> spacing{};
  std::array<std::array<double, 3>, 3> axes{};
  double tolerance = 0;
  std::string decoder;
  std::vector<double> voxels;
};

Expected
ReadExpected(const std::string & file)
{
  Expected expected;
  std::ifstream in(file);
  // Each header line starts with a label that is read into `word` and discarded; each axis line
  // also carries an index that is discarded.
  std::string word;
  in >> word >> expected.size[0] >> expected.size[1] >> expected.size[2];
  in >> word >> expected.origin[0] >> expected.origin[1] >> expected.origin[2];
  in >> word >> expected.spacing[0] >> expected.spacing[1] >> expected.spacing[2];
  for (auto & axis : expected.axes)
  {
    int index = 0;
    in >> word >> index >> axis[0] >> axis[1] >> axis[2];
  }
  in >> word >> expected.tolerance >> word >> expected.decoder;
  // All remaining numbers are voxels; reading stops at the end of the file or at the first token
  // that is not a number.
  for (double value = 0; in >> value;)
  {
    expected.voxels.push_back(value);
  }
  // For example, a size of 4 x 3 x 2 needs exactly 24 values.
  EXPECT_EQ(expected.voxels.size(), std::size_t(expected.size[0]) * expected.size[1] * expected.size[2]) << file;
  return expected;
}

/** Expects the image to hold the expected voxels (within the tolerance) on
 * the expected geometry; gives the largest difference of a voxel. */
double
ExpectImage(const Image * image, const Expected & expected, const std::string & what)
{
  // EXPECT rather than ASSERT because the function returns a value; -1 on a null image or a size
  // mismatch marks that no values were compared.
  EXPECT_NE(image, nullptr) << what;
  if (image == nullptr)
  {
    return -1;
  }
  for (unsigned int a = 0; a < 3; ++a)
  {
    EXPECT_EQ(image->GetDimension(a), expected.size[a]) << what << " axis " << a;
  }
  // Stops before the geometry and voxel loops, which index with the expected sizes.
  if (image->GetDimension(0) != expected.size[0] || image->GetDimension(1) != expected.size[1] ||
      image->GetDimension(2) != expected.size[2])
  {
    return -1;
  }
  // Corners and the centre lie where origin, axes and spacing put them.
  const Geometry3D * geometry = image->GetGeometry(0);
  // Five voxels are checked: the origin corner, the far end of each axis and the centre, using
  // integer halves.
  for (const std::array<unsigned int, 3> & at :
       { std::array<unsigned int, 3>{ { 0, 0, 0 } },
         std::array<unsigned int, 3>{ { expected.size[0] - 1, 0, 0 } },
         std::array<unsigned int, 3>{ { 0, expected.size[1] - 1, 0 } },
         std::array<unsigned int, 3>{ { 0, 0, expected.size[2] - 1 } },
         std::array<unsigned int, 3>{ { expected.size[0] / 2, expected.size[1] / 2, expected.size[2] / 2 } } })
  {
    Index3D index;
    for (int a = 0; a < 3; ++a)
    {
      index[a] = at[a];
    }
    Point3D world;
    geometry->IndexToWorld(index, world);
    for (int c = 0; c < 3; ++c)
    {
      double position = expected.origin[c];
      for (int a = 0; a < 3; ++a)
      {
        // Expected world position = origin + the sum over axes of index x spacing x that axis's
        // direction; e.g. origin x 10, index (3,0,0), spacing 0.5 and direction (1,0,0) give x =
        // 11.5.
        position += at[a] * expected.spacing[a] * expected.axes[a][c];
      }
      EXPECT_NEAR(world[c], position, 1e-4) << what << " at " << at[0] << " " << at[1] << " " << at[2];
    }
  }
  double largest = 0;
  // `i` walks the voxels in the file's order: x fastest, then y, then z, matching the nesting
  // below.
  std::size_t i = 0;
  for (unsigned int z = 0; z < expected.size[2]; ++z)
  {
    for (unsigned int y = 0; y < expected.size[1]; ++y)
    {
      for (unsigned int x = 0; x < expected.size[0]; ++x, ++i)
      {
        largest = std::max(largest, std::abs(TestImages::At(image, x, y, z) - expected.voxels[i]));
      }
    }
  }
  // The tolerance comes from the variant's file, so each variant sets how much its decoder may
  // differ.
  EXPECT_LE(largest, expected.tolerance) << what << ": largest difference from " << expected.decoder;
  return largest;
}

Image::Pointer
Read(const std::string & path)
{
  auto reader = DicomSeriesReader::New();
  reader->SetFileName(path);
  // A failure surfaces as an exception thrown here; callers wrap Read in ErrorOf, which returns
  // "(no exception)" when nothing is thrown.
  reader->Update();
  return reader->GetOutput();
}

std::string
FirstFile(const std::string & folder)
{
  std::vector<std::string> files;
  for (const auto & entry : std::filesystem::directory_iterator(folder))
  {
    files.push_back(entry.path().string());
  }
  // Sorted so the chosen file does not depend on the order the directory lists its entries; an
  // empty folder gives an empty string.
  std::sort(files.begin(), files.end());
  return files.empty() ? std::string() : files.front();
}

TEST(DicomFilesFromOtherSoftwareTest, EveryTransferSyntaxReadsAsAnIndependentDecoderGives)
{
  VEMO_DICOM_FIXTURES(fixtures);
  struct Case
  {
    const char * variant;
    const char * syntax; ///< the transfer syntax UID of its files
  };
  const Case cases[] = {
    { "base-int16", "1.2.840.10008.1.2.1" },       { "base-uint12", "1.2.840.10008.1.2.1" },
    { "base-uint8", "1.2.840.10008.1.2.1" },       { "implicit", "1.2.840.10008.1.2" },
    { "big-endian", "1.2.840.10008.1.2.2" },       { "deflate", "1.2.840.10008.1.2.1.99" },
    { "jpeg-baseline", "1.2.840.10008.1.2.4.50" }, { "jpeg-extended", "1.2.840.10008.1.2.4.51" },
    { "jpeg-lossless", "1.2.840.10008.1.2.4.70" }, { "jpeg-ls", "1.2.840.10008.1.2.4.80" },
    { "jpeg-ls-near", "1.2.840.10008.1.2.4.81" },  { "j2k", "1.2.840.10008.1.2.4.90" },
    { "j2k-lossy", "1.2.840.10008.1.2.4.91" },     { "rle", "1.2.840.10008.1.2.5" },
    { "enhanced", "1.2.840.10008.1.2.1" },         { "enhanced-reversed", "1.2.840.10008.1.2.1" },
    { "enhanced-rescale", "1.2.840.10008.1.2.1" },
  };
  for (const Case & c : cases)
  {
    // The transfer syntax reported for the folder's first file must match, so a fixture written in
    // another syntax fails here instead of passing as the wrong case.
    const std::string folder = fixtures + "/" + c.variant;
    // The fixture is what it claims to be.
    EXPECT_EQ(DicomFileScan::Scan(FirstFile(folder)).transferSyntaxUid, c.syntax) << c.variant;
    const Expected expected = ReadExpected(folder + ".expected");
    Image::Pointer image;
    const std::string error = ErrorOf([&] { image = Read(folder); });
    // ASSERT ends the test at the first variant that throws, since `image` would then be null.
    ASSERT_EQ(error, "(no exception)") << c.variant;
    const double largest = ExpectImage(image, expected, c.variant);
    // A rescale that varies between frames, or is no whole number, gives float voxels.
    if (std::string(c.variant) == "enhanced-rescale")
    {
      EXPECT_EQ(image->GetPixelType(), PixelType(PixelType::Float));
    }
    // Prints each variant's largest difference beside its allowed tolerance.
    std::cout << c.variant << " (" << c.syntax << "): read, largest difference from " << expected.decoder << " "
              << largest << " (allowed " << expected.tolerance << ")\n";
  }
}

TEST(DicomFilesFromOtherSoftwareTest, RescaledIntegersGetTheSmallestTypeOfTheirRealRangeAndStayExact)
{
  VEMO_DICOM_FIXTURES(fixtures);
  // Stored words, Bits Stored, Pixel Representation, slope and intercept of
  // each variant are in the fixture script; the comment gives the rescaled
  // range of the values written.
  struct Case
  {
    const char * variant;
    PixelType::ComponentType type;
  };
  // Per the range comments, -1024..3071 fits Short and 0..60000 UShort; one voxel at 58976 beside
  // negatives forces Int, 66000 with no negatives forces UInt, and a slope of 0.5 or 0.25 forces
  // Float.
  const Case cases[] = {
    { "type-uint16-ct", PixelType::Short },               // uint16, 16 bits stored, -1024: -1024..3071
    { "type-uint16-ct-j2k", PixelType::Short },           // the same, JPEG 2000 lossless
    { "type-int16-ct", PixelType::Short },                // int16, -1024: -3024..1976
    { "type-uint12-ct", PixelType::Short },               // uint16, 12 bits stored, -1024: -1024..3071
    { "type-uint16-plain", PixelType::UShort },           // no rescale: 0..60000
    { "type-uint16-wide", PixelType::Int },               // -1024..3071, one voxel 58976
    { "type-uint16-wide-j2k", PixelType::Int },           // the same, JPEG 2000 lossless
    { "type-int16-slope2-wide", PixelType::Int },         // slope 2, -1000: -41000..39000
    { "type-uint16-positive", PixelType::UShort },        // +1000: 1000..5000
    { "type-uint16-positive-wide", PixelType::UInt },     // +1000: 1000..5000, one voxel 66000
    { "type-int16-negative-slope", PixelType::Short },    // slope -1: -3000..100
    { "type-uint8-ct", PixelType::Short },                // uint8, -1024: -1024..-769
    { "type-fraction", PixelType::Float },                // slope 0.5: -1024..1023.5
    { "type-uint12-overlay", PixelType::Short },          // 12 of 16 bits, bits set above them: -1024..3071
    { "type-uint12-overlay-fraction", PixelType::Float }, // the same, slope 0.25: -1024..-0.25
    { "type-int12-high13", PixelType::Short },            // signed 12 bits at bits 2..13, -1000: -3000..1000
  };
  for (const Case & c : cases)
  {
    const std::string folder = fixtures + "/" + c.variant;
    const Expected expected = ReadExpected(folder + ".expected");
    Image::Pointer image;
    const std::string error = ErrorOf([&] { image = Read(folder); });
    ASSERT_EQ(error, "(no exception)") << c.variant;
    // Compared as type names, so a failure prints readable types.
    EXPECT_EQ(image->GetPixelType().GetTypeAsString(), PixelType(c.type).GetTypeAsString()) << c.variant;
    ExpectImage(image, expected, c.variant);
  }
}

TEST(DicomFilesFromOtherSoftwareTest, FilesPydicomShipsReadAsItsDecodersGive)
{
  VEMO_DICOM_FIXTURES(fixtures);
  // Each name is read from the fixtures folder under "shipped-<name>", with its own expected file.
  for (const char * name : { "CT_small",
                             "MR_small",
                             "MR_small_implicit",
                             "MR_small_bigendian",
                             "MR_small_expb",
                             "MR_small_padded",
                             "MR_small_RLE",
                             "MR_small_jpeg_ls_lossless",
                             "MR_small_jp2klossless",
                             "JPGExtended",
                             "image_dfl" })
  {
    const std::string folder = fixtures + "/shipped-" + name;
    const Expected expected = ReadExpected(folder + ".expected");
    Image::Pointer image;
    // The file names its series.
    const std::string error = ErrorOf([&] { image = Read(FirstFile(folder)); });
    ASSERT_EQ(error, "(no exception)") << name;
    const double largest = ExpectImage(image, expected, name);
    std::cout << name << ": read, largest difference from " << expected.decoder << " " << largest << "\n";
  }
}

TEST(DicomFilesFromOtherSoftwareTest, FilesCutShortAreRefusedNamingThem)
{
  VEMO_DICOM_FIXTURES(fixtures);
  struct Case
  {
    std::string path;
    std::vector<std::string> expected; ///< parts of the error
  };
  // Where the distribution's pydicom package installs its test files; this case is added only when
  // the file exists.
  const std::string pydicomFiles = "/usr/lib/python3/dist-packages/pydicom/data/test_files/MR_truncated.dcm";
  std::vector<Case> cases = {
    // 64 x 48 voxels of 16 bits, 62 bytes missing.
    { fixtures + "/cut-raw", { "cut-raw/slice2.dcm holds fewer bytes (6082) than its 6144 bytes of pixel data" } },
    { fixtures + "/cut-raw/slice0.dcm", { "cut-raw/slice2.dcm holds fewer bytes (6082)" } },
    { fixtures + "/cut-jpeg-ls",
      { "cut-jpeg-ls/slice2.dcm is damaged: fragment 1 of its compressed pixel data runs past the end of the file" } },
    { fixtures + "/cut-delimiter",
      { "cut-delimiter/slice2.dcm is damaged: the file ends before its compressed pixel data does" } },
    { fixtures + "/short-element",
      { "short-element/slice2.dcm is damaged: its pixel data holds 3072 bytes, fewer than the 6144 its rows, columns "
        "and frames need" } },
  };
  // pydicom's file is copied alone into a folder named with the pid, so reading it takes in no
  // other file beside it.
  const auto truncated = std::filesystem::temp_directory_path() / ("vemo-mr-truncated-" + std::to_string(getpid()));
  if (std::filesystem::exists(pydicomFiles))
  {
    std::filesystem::create_directories(truncated);
    std::filesystem::copy_file(
      pydicomFiles, truncated / "MR_truncated.dcm", std::filesystem::copy_options::overwrite_existing);
    cases.push_back({ (truncated / "MR_truncated.dcm").string(),
                      { "MR_truncated.dcm holds fewer bytes (8130) than its 8192 bytes of pixel data" } });
  }
  for (const Case & c : cases)
  {
    const std::string error = ErrorOf([&] { Read(c.path); });
    for (const std::string & part : c.expected)
    {
      // Each expected part must appear somewhere in the message; the message need not equal it.
      EXPECT_NE(error.find(part), std::string::npos) << c.path << ": " << error;
    }
    // Every error also quotes the path that was asked for after "cannot read DICOM series".
    EXPECT_NE(error.find("cannot read DICOM series \"" + c.path + "\""), std::string::npos) << error;
  }
  // Removes the copy; the loop above uses EXPECT only, so this line is always reached.
  std::filesystem::remove_all(truncated);
}

TEST(DicomFilesFromOtherSoftwareTest, FilesBesideTheSeriesAreSkippedWithTheirReason)
{
  VEMO_DICOM_FIXTURES(fixtures);
  const std::string mixed = fixtures + "/mixed";
  const Expected expected = ReadExpected(fixtures + "/base-int16.expected");
  // Maps each file name to a fragment its skip reason must contain.
  const std::map<std::string, std::string> reasons = {
    { "DICOMDIR", "a DICOMDIR" },
    { "damaged.dcm", "the DICOM library fails on it (stopped by signal 6" },
    { "liver_1frame.dcm", "segmentation (no image series)" },
    { "notes.txt", "the DICOM library cannot read it as DICOM" },
    { "reportsi.dcm", "no image (structured report)" },
    { "rtdose.dcm", "RT Dose (no image series)" },
    { "scout.dcm", "a localizer (scout) image" },
  };
  // The folder, and a good file of it, give the series; the damaged file
  // named gives its error.
  for (const std::string & path : { mixed, mixed + "/slice3.dcm" })
  {
    // Created per path, so only lines logged by this read are counted.
    LogCapture log;
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(path);
    const std::string error = ErrorOf([&] { reader->Update(); });
    ASSERT_EQ(error, "(no exception)") << path;
    ExpectImage(reader->GetOutput(), expected, path);
    // Five slices make up the series, as in base-int16.
    EXPECT_EQ(reader->GetSliceFiles().size(), 5u);
    std::map<std::string, std::string> skipped;
    for (const auto & file : reader->GetSkippedFiles())
    {
      // Keyed by file name, so the expectations do not depend on the fixtures folder's path.
      skipped[std::filesystem::path(file.file).filename().string()] = file.reason;
    }
    // Exactly the seven listed files must be skipped, no more and no fewer.
    ASSERT_EQ(skipped.size(), reasons.size()) << path;
    for (const auto & reason : reasons)
    {
      // Indexing with [] adds an empty reason for a file that was not skipped, so the find fails
      // and reports it.
      EXPECT_NE(skipped[reason.first].find(reason.second), std::string::npos)
        << reason.first << ": " << skipped[reason.first];
      // One log line per skipped file.
      std::size_t lines = 0;
      for (const auto & record : log.LogRecords())
      {
        // Counts records that name the file after "skipped <folder>/", so each skipped file must
        // be logged exactly once.
        lines += record.message.find("skipped " + mixed + "/" + reason.first + ":") != std::string::npos;
      }
      EXPECT_EQ(lines, 1u) << reason.first;
    }
    // The summary starts with the total and groups the reasons with a count each, e.g. "1 a
    // localizer (scout) image".
    EXPECT_EQ(reader->GetSkippedFilesSummary().rfind("7 files skipped: ", 0), 0u) << reader->GetSkippedFilesSummary();
    EXPECT_NE(reader->GetSkippedFilesSummary().find("1 a localizer (scout) image"), std::string::npos);
  }
  // Named directly, the damaged file is an error rather than a skip, and its path is quoted in the
  // message.
  const std::string damaged = ErrorOf([&] { Read(mixed + "/damaged.dcm"); });
  EXPECT_NE(damaged.find("\"" + mixed + "/damaged.dcm\": the DICOM library fails on it (stopped by signal 6"),
            std::string::npos)
    << damaged;
}

TEST(DicomFilesFromOtherSoftwareTest, DicomdirIsAnEntryPointThatStaysInItsFolder)
{
  VEMO_DICOM_FIXTURES(fixtures);
  const std::string media = fixtures + "/media";
  auto reader = DicomSeriesReader::New();
  reader->SetFileName(media + "/DICOMDIR");
  const std::string error = ErrorOf([&] { reader->Update(); });
  ASSERT_EQ(error, "(no exception)");
  ExpectImage(reader->GetOutput(), ReadExpected(fixtures + "/base-int16.expected"), "DICOMDIR");
  ASSERT_EQ(reader->GetSliceFiles().size(), 5u);
  for (const std::string & file : reader->GetSliceFiles())
  {
    // Each slice must lie under media/images, the folder the DICOMDIR points into.
    EXPECT_EQ(file.rfind(media + "/images/slice", 0), 0u) << file;
  }
  // Every reference that leaves the folder, and the one to no file, is refused.
  std::vector<std::string> reasons;
  for (const auto & skipped : reader->GetSkippedFiles())
  {
    // Each skip is charged to the DICOMDIR itself, and the reason quotes the rejected reference.
    EXPECT_EQ(skipped.file, media + "/DICOMDIR");
    reasons.push_back(skipped.reason);
  }
  const std::vector<std::string> expected = {
    "a reference of the DICOMDIR that leaves its folder (\"../outside/slice1.dcm\")",
    "a reference of the DICOMDIR that leaves its folder (\"/etc/passwd\")",
    "a reference of the DICOMDIR to a file outside its folder (\"IMAGES/LINK.DCM\")",
    "a reference of the DICOMDIR to no file (\"IMAGES/MISSING.DCM\")",
  };
  // Compared in full, so both the reasons and their order are fixed.
  EXPECT_EQ(reasons, expected);
  // The folder holds no image beside its DICOMDIR: the DICOMDIR is followed.
  reader->SetFileName(media);
  // The folder itself is given; the reader follows its DICOMDIR and finds the same five slices.
  ASSERT_EQ(ErrorOf([&] { reader->Update(); }), "(no exception)");
  ASSERT_EQ(reader->GetSliceFiles().size(), 5u);
  EXPECT_EQ(reader->GetSliceFiles().front().rfind(media + "/images/slice", 0), 0u);

  // pydicom's DICOMDIR: the series of the most slices is seven projections
  // at other orientations, no volume; the next, five axial CT slices of
  // 98892001/CT5N, is read.
  const std::string shipped = "/usr/lib/python3/dist-packages/pydicom/data/test_files/dicomdirtests/DICOMDIR";
  // Checked only when pydicom's data is installed.
  if (std::filesystem::exists(shipped))
  {
    reader->SetFileName(shipped);
    ASSERT_EQ(ErrorOf([&] { reader->Update(); }), "(no exception)");
    // Five slices deep, the size of the series that is read.
    EXPECT_EQ(reader->GetOutput()->GetDimension(2), 5u);
    for (const std::string & file : reader->GetSliceFiles())
    {
      EXPECT_NE(file.find("/98892001/CT5N/"), std::string::npos) << file;
    }
  }
}

TEST(DicomFilesFromOtherSoftwareTest, EnhancedFramesOutOfLineAreRefused)
{
  VEMO_DICOM_FIXTURES(fixtures);
  struct Case
  {
    const char * variant;
    const char * expected;
  };
  // Each variant must fail with its fragment somewhere in the error message.
  for (const Case & c : { Case{ "enhanced-uneven", "non-uniform slice spacing (1.4 mm between" },
                          Case{ "enhanced-tilted", "do not run along the slice normal (gantry tilt" } })
  {
    const std::string error = ErrorOf([&] { Read(fixtures + "/" + c.variant); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.variant << ": " << error;
  }
}
} // namespace
} // namespace vemo
