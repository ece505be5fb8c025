/*
 * Checks the DICOM segmentation reader against files written by other software. The Lab colour
 * test runs on its own. The fixture tests skip unless the system Python has pydicom and numpy,
 * because read_segmentation.py, run through ReadWithPydicom, gives a second reading of each file
 * to compare with the reader's segment list, voxel grids and metadata. write_fixtures.py writes
 * the fixtures into the temporary directory, and GDCM and dcmtk tools, where installed, add
 * compressed variants. Further tests cover loading through DataNodeFactory, choosing a segment by
 * name through MaskFile, and the errors for damaged files, each of which must name the file.
 */
#include <gtest/gtest.h>

#include "vemoDicomSegmentationTestSupport.h"
#include "vemoErrorOf.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <cstdlib>
#include <functional>

#include <unistd.h>
#include <itkMetaDataObject.h>

#include <string>
#include <vector>

#include "vemoDataNodeFactory.h"
#include "vemoDicomLabColor.h"
#include "vemoDicomSegmentationReader.h"
#include "vemoHXFileIOFactory.h"
#include "vemoMaskFile.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
namespace
{
using namespace DicomSegmentationTest;

TEST(DicomLabColorTest, PrimariesAndWhiteMatchTheirPublishedCieLabValues)
{
  // CIELab (D65) of the sRGB primaries and white, as colour references list them.
  struct Case
  {
    // sRGB components in 0..1, the input of each case.
    DicomLabColor::Triple rgb;
    // Expected CIELab with L in 0..100, compared within 0.01 per component.
    DicomLabColor::Triple lab;
  };
  const std::vector<Case> cases = {
    { { { 1, 0, 0 } }, { { 53.2408, 80.0925, 67.2032 } } },
    { { { 0, 1, 0 } }, { { 87.7347, -86.1827, 83.1793 } } },
    { { { 0, 0, 1 } }, { { 32.2970, 79.1875, -107.8602 } } },
    { { { 1, 1, 1 } }, { { 100, 0, 0 } } },
    { { { 0, 0, 0 } }, { { 0, 0, 0 } } },
  };
  for (const auto & c : cases)
  {
    const auto lab = DicomLabColor::LabOfRgb(c.rgb);
    // Beyond the table check, the FromRgb and ToRgb round trip only has to give back the input
    // within 0.002 per channel.
    const auto rgb = DicomLabColor::ToRgb(DicomLabColor::FromRgb(c.rgb));
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(lab[i], c.lab[i], 0.01) << i;
      EXPECT_NEAR(rgb[i], c.rgb[i], 0.002) << i;
    }
  }
  // DICOM's scaling: L 0..100 and a, b -128..127 onto 0..65535.
  EXPECT_EQ(DicomLabColor::Scale({ { 100, 0, 0 } }), (DicomLabColor::Scaled{ { 65535, 32896, 32896 } }));
  // a and b map as (v + 128) / 255 * 65535, so a = 0 gives 128 * 257 = 32896 as in the line above,
  // -128 gives 0 and 127 gives 65535; L maps as L / 100 * 65535, so 0 gives 0.
  EXPECT_EQ(DicomLabColor::Scale({ { 0, -128, 127 } }), (DicomLabColor::Scaled{ { 0, 0, 65535 } }));
  // Outside sRGB's gamut: clamped.
  for (const double v : DicomLabColor::RgbOfLab({ { 50, 127, -128 } }))
  {
    // Every channel is checked against both bounds of 0..1.
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
  }
}

// Each test gets a fresh temporary directory, and Path names files inside it; the HX file IO
// factories are registered before anything is read.
class DicomSegmentationReaderTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    RegisterHXFileIOFactories();
    // GTEST_SKIP in SetUp keeps the test body from running, so every test of this fixture is
    // skipped when pydicom or numpy is missing.
    if (!SystemPython::Has("pydicom, numpy"))
    {
      GTEST_SKIP() << SystemPython::Interpreter << " with pydicom and numpy is needed";
    }
  }

  /** Writes a fixture with write_fixtures.py. */
  void
  WriteFixture(const std::string & kind, const std::string & path)
  {
    std::string output;
    // The script's output is shown only when it exits non-zero. An ASSERT in this helper returns
    // from the helper alone, not from the calling test.
    ASSERT_EQ(SystemPython::Run({ Script("write_fixtures.py"), kind, path }, output), 0) << output;
  }
};

TEST_F(DicomSegmentationReaderTest, ReadsSegmentationsThatOtherToolkitsWrote)
{
  // A binary segmentation of one liver frame, little and big endian.
  for (const char * name : { "liver_1frame.dcm", "liver_expb_1frame.dcm" })
  {
    // Both files run in one test, so the first one that is not installed skips the rest.
    SCOPED_TRACE(name);
    const std::string file = PydicomTestFile(name);
    // PydicomTestFile returns an empty string when the file is absent.
    if (file.empty())
    {
      GTEST_SKIP() << name << " is not installed";
    }
    PydicomView view;
    // frames.raw is a scratch file for the script's voxel bytes and is overwritten for each file.
    ASSERT_TRUE(ReadWithPydicom(file, Path("frames.raw"), view));
    ASSERT_EQ(view.segments.size(), 1u);
    ASSERT_TRUE(SegmentationFile::IsSegmentation(file));
    const auto segments = SegmentationFile::ReadSegmentList(file);
    ASSERT_EQ(segments.size(), 1u);
    // The reader's segment list must agree with pydicom on the label text, the segment number and
    // the colour, which is pydicom's raw 16-bit Lab converted with ToRgb.
    EXPECT_EQ(segments[0].name, view.segments[0].label);
    EXPECT_EQ(segments[0].labelValue, view.segments[0].number);
    const auto colour = DicomLabColor::ToRgb(view.segments[0].lab);
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(segments[0].color[i], colour[i], 1e-9);
    }

    auto reader = DicomSegmentationReader::New();
    reader->SetFileName(file);
    reader->Update();
    // One segment gives one output: an unsigned-char mask whose x, y and z sizes are the columns,
    // the rows and the frame count.
    ASSERT_EQ(reader->GetNumberOfOutputs(), 1u);
    const Image * mask = reader->GetOutput(0);
    ASSERT_EQ(mask->GetPixelType().GetComponentType(), PixelType::UChar);
    EXPECT_EQ(mask->GetDimension(0), view.columns);
    EXPECT_EQ(mask->GetDimension(1), view.rows);
    EXPECT_EQ(mask->GetDimension(2), view.frameCount);
    // ExpectMaskHoldsFrames places each pydicom frame pixel by its position and compares the mask
    // voxel by voxel; requiring more than 1000 inside voxels keeps an all-zero mask from passing.
    const std::size_t inside = ExpectMaskHoldsFrames(mask, view, view.segments[0].number);
    EXPECT_GT(inside, 1000u);
    std::string patient;
    // The mask's node-name metadata must carry the segment label.
    itk::ExposeMetaData<std::string>(mask->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, patient);
    EXPECT_EQ(patient, view.segments[0].label);
  }
}

TEST_F(DicomSegmentationReaderTest, ReadsFractionalSegmentsEachOnItsOwnFrames)
{
  // All variants are derived from this one fixture file.
  WriteFixture("fractional", Path("fractional.dcm"));
  // The same frames uncompressed and compressed by GDCM's converter; pydicom
  // reads the uncompressed and RLE files itself, the JPEG file after dcmtk's
  // dcmdjpeg has decoded it.
  struct Variant
  {
    const char * what;
    std::string command; ///< makes the file from fractional.dcm
    std::string file;
    std::string reference; ///< what pydicom reads
    // The transfer syntax UID pydicom must report, so a variant that the converter did not
    // actually re-encode fails.
    std::string transferSyntax;
  };
  const std::string plain = Path("fractional.dcm");
  // The uncompressed variant needs no command, and pydicom reads the same file that the reader
  // reads.
  std::vector<Variant> variants = { { "uncompressed", "", plain, plain, "1.2.840.10008.1.2.1" } };
  // RLE needs gdcmconv. JPEG also needs dcmdjpeg, because pydicom gets the decoded copy as its
  // reference while the reader gets the JPEG file. Variants whose tools are absent are dropped,
  // not skipped.
  if (access("/usr/bin/gdcmconv", X_OK) == 0)
  {
    variants.push_back({ "RLE",
                         "/usr/bin/gdcmconv -R '" + plain + "' '" + Path("rle.dcm") + "'",
                         Path("rle.dcm"),
                         Path("rle.dcm"),
                         "1.2.840.10008.1.2.5" });
    if (access("/usr/bin/dcmdjpeg", X_OK) == 0)
    {
      variants.push_back({ "JPEG lossless",
                           "/usr/bin/gdcmconv -J '" + plain + "' '" + Path("jpeg.dcm") + "' && /usr/bin/dcmdjpeg '" +
                             Path("jpeg.dcm") + "' '" + Path("jpeg-decoded.dcm") + "'",
                           Path("jpeg.dcm"),
                           Path("jpeg-decoded.dcm"),
                           "1.2.840.10008.1.2.4.70" });
    }
  }
  for (const Variant & variant : variants)
  {
    SCOPED_TRACE(variant.what);
    if (!variant.command.empty())
    {
      // std::system runs the command through the shell, with each path in single quotes.
      ASSERT_EQ(std::system(variant.command.c_str()), 0) << variant.command;
    }
    std::string syntax;
    // The printed UID ends with print's newline, which is why "\n" is appended in the comparison
    // below.
    SystemPython::Run(
      { "-c", "import pydicom,sys;print(pydicom.dcmread(sys.argv[1]).file_meta.TransferSyntaxUID)", variant.file },
      syntax);
    EXPECT_EQ(syntax, variant.transferSyntax + "\n");
    PydicomView view;
    ASSERT_TRUE(ReadWithPydicom(variant.reference, Path("frames.raw"), view));
    auto reader = DicomSegmentationReader::New();
    reader->SetFileName(variant.file);
    reader->Update();
    // Two segments give two outputs and two list entries, in file order.
    ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
    ASSERT_EQ(reader->GetSegments().size(), 2u);

    // Both segments lie on frames along -z, 2 mm apart: "Liver" from z = 14
    // down to 10, "Tumour" from 17 to 13 with no frame at 15.
    struct Expected
    {
      const char * name;
      long number;
      double originZ;
      DicomLabColor::Triple colour;
    };
    // Liver is segment 1 in red and Tumour is segment 2 in blue; originZ is the first slice of
    // each segment's own grid.
    const Expected expected[] = { { "Liver", 1, 14, { { 1, 0, 0 } } }, { "Tumour", 2, 17, { { 0, 0, 1 } } } };
    for (unsigned int s = 0; s < 2; ++s)
    {
      SCOPED_TRACE(expected[s].name);
      const auto & segment = reader->GetSegments()[s];
      EXPECT_EQ(segment.name, expected[s].name);
      EXPECT_EQ(segment.labelValue, expected[s].number);
      for (int i = 0; i < 3; ++i)
      {
        EXPECT_NEAR(segment.color[i], expected[s].colour[i], 0.002);
      }
      const Image * mask = reader->GetOutput(s);
      // Every mask is 4 x 3 with three slices: Liver at z 14, 12 and 10, Tumour at 17, 15 and 13.
      ASSERT_EQ(mask->GetDimension(0), 4u);
      ASSERT_EQ(mask->GetDimension(1), 3u);
      ASSERT_EQ(mask->GetDimension(2), 3u);
      const Geometry3D * geometry = mask->GetGeometry(0);
      // The origin is at x 5, y 8. Spacing is 0.75 along x and 0.5 along y. The y and z axes run
      // against the world axes.
      const double origin[3] = { 5, 8, expected[s].originZ };
      const double spacing[3] = { 0.75, 0.5, 2 };
      const double direction[3][3] = { { 1, 0, 0 }, { 0, -1, 0 }, { 0, 0, -1 } };
      for (int a = 0; a < 3; ++a)
      {
        EXPECT_NEAR(geometry->GetOrigin()[a], origin[a], 1e-9);
        EXPECT_NEAR(geometry->GetSpacing()[a], spacing[a], 1e-9);
        for (int b = 0; b < 3; ++b)
        {
          // direction[a] is the world vector of axis a, compared with column a of the geometry's
          // direction matrix.
          EXPECT_NEAR(geometry->GetDirection()[b][a], direction[a][b], 1e-9);
        }
      }
      EXPECT_GT(ExpectMaskHoldsFrames(mask, view, expected[s].number), 0u);
    }
    // Values of exactly half the maximum are inside, one below is not.
    EXPECT_EQ(TestImages::At(reader->GetOutput(0), 0, 0, 2), 1);
    EXPECT_EQ(TestImages::At(reader->GetOutput(0), 1, 0, 2), 0);
    // No frame of "Tumour" lies at z = 15.
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(TestImages::At(reader->GetOutput(1), x, y, 1), 0);
  }
}

TEST_F(DicomSegmentationReaderTest, FileLoadingAndMasksNameTheSegments)
{
  WriteFixture("fractional", Path("fractional.dcm"));
  const std::string file = Path("fractional.dcm");

  // File loading prefers this reader to the DICOM series reader.
  auto factory = DataNodeFactory::New();
  factory->SetFileName(file);
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 2u);
  const char * names[] = { "Liver", "Tumour" };
  const float colours[2][3] = { { 1, 0, 0 }, { 0, 0, 1 } };
  for (unsigned int i = 0; i < 2; ++i)
  {
    EXPECT_EQ(factory->GetOutput(i)->GetName(), names[i]);
    // The -1 sentinel makes sure GetColor both returns true and overwrites every component.
    float colour[3] = { -1, -1, -1 };
    ASSERT_TRUE(factory->GetOutput(i)->GetColor(colour));
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_NEAR(colour[c], colours[i][c], 0.002);
    }
  }

  // "FILE#NAME" and a separate name choose a segment, as for ".seg.nrrd".
  auto reader = DicomSegmentationReader::New();
  reader->SetFileName(file);
  reader->Update();
  // sameVoxels compares only this fixture's 4 x 3 in-plane extent, the slice count and the origin;
  // spacing and direction are not compared.
  const auto sameVoxels = [](const Image * a, const Image * b)
  {
    if (a->GetDimension(2) != b->GetDimension(2))
      return false;
    for (int z = 0; z < int(a->GetDimension(2)); ++z)
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
          if (TestImages::At(a, x, y, z) != TestImages::At(b, x, y, z))
            return false;
    return a->GetGeometry(0)->GetOrigin() == b->GetGeometry(0)->GetOrigin();
  };
  // The "#Tumour" suffix and the separate name must select the same voxels as the reader's outputs
  // 1 and 0.
  EXPECT_TRUE(sameVoxels(MaskFile::Read(file + "#Tumour"), reader->GetOutput(1)));
  EXPECT_TRUE(sameVoxels(MaskFile::Read(file, "Liver"), reader->GetOutput(0)));
  // FilePart strips the "#NAME" suffix and leaves the plain path.
  EXPECT_EQ(MaskFile::FilePart(file + "#Tumour"), file);

  // Turns a std::runtime_error into its message. Other exception types propagate. When nothing is
  // thrown, it returns a marker that none of the later searches can match.
  const auto error = [](const std::function<void()> & f)
  {
    try
    {
      f();
    }
    catch (const std::runtime_error & e)
    {
      return std::string(e.what());
    }
    return std::string("(no exception)");
  };
  // Reading without a name is refused on a file with two segments, and the message lists every
  // name in quotes.
  const std::string ambiguous = error([&] { MaskFile::Read(file); });
  EXPECT_NE(ambiguous.find("holds 2 segments"), std::string::npos) << ambiguous;
  EXPECT_NE(ambiguous.find("\"Liver\", \"Tumour\""), std::string::npos) << ambiguous;
  // A Latin-1 label gives a UTF-8 name.
  WriteFixture("latin1", Path("latin1.dcm"));
  // The expected name is UTF-8 bytes. The literal is split so that "e", which is a hex digit, is
  // not taken into the preceding \x escape.
  EXPECT_EQ(SegmentationFile::ReadSegmentList(Path("latin1.dcm")).front().name,
            "Gef\xc3\xa4\xc3\x9f"
            "e");
  // The UTF-8 name also selects the segment through MaskFile; voxel (3, 2, 0) of it is inside.
  EXPECT_EQ(TestImages::At(MaskFile::Read(Path("latin1.dcm") + "#Gef\xc3\xa4\xc3\x9f"
                                                               "e"),
                           3,
                           2,
                           0),
            1);

  // An unknown name gives an error that names both the segment and the file.
  const std::string unknown = error([&] { MaskFile::Read(file + "#Spleen"); });
  EXPECT_NE(unknown.find("no segment named \"Spleen\""), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("fractional.dcm"), std::string::npos) << unknown;
}

TEST_F(DicomSegmentationReaderTest, RefusesDamagedSegmentations)
{
  // The "hostile" fixture writes a folder of damaged files, one per case below.
  WriteFixture("hostile", Path("hostile"));
  struct Case
  {
    const char * file;
    const char * expected;
  };
  // Each expected text is a substring of the error. For example, 50 frames of 4 x 3 are 600
  // pixels, which at one bit each need 75 bytes of pixel data.
  const std::vector<Case> cases = {
    { "frames-beyond-data", "50 frames of 4 x 3 need 75" },
    { "truncated-data", "holds 4 bytes" },
    { "unknown-segment", "frame 5 names segment 7, which the file does not describe" },
    { "missing-per-frame", "5 frames, but 3 per-frame descriptions" },
    { "duplicate-number", "two segments have the number 1" },
    { "no-position", "frame 1 has no valid Image Position" },
    { "nan-position", "frame 1 has no valid Image Position" },
    { "uneven", "not evenly spaced" },
    { "off-normal", "do not lie along the normal" },
    { "huge-grid", "bytes of voxels, more than" },
    { "no-segments", "describes no segment" },
    { "fractional-no-maximum", "Maximum Fractional Value" },
    { "huge-fractional", "1 frames of 65535 x 65535 bytes are more than" },
    { "compressed", "compressed frames" },
    { "not-segmentation", "is no segmentation" },
    { "declared-length", "cannot read DICOM segmentation" },
    { "cut-short", "cannot read DICOM segmentation" },
    { "library-abort", "cannot read DICOM segmentation" },
  };
  for (const auto & c : cases)
  {
    const std::string file = Path("hostile/" + std::string(c.file) + ".dcm");
    auto reader = DicomSegmentationReader::New();
    reader->SetFileName(file);
    const std::string message = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(message.find(c.expected), std::string::npos) << c.file << ": " << message;
    // Every refusal must also name the file it came from.
    EXPECT_NE(message.find(file), std::string::npos) << c.file << ": " << message;
  }
  // Only the segmentation class is claimed from file loading.
  EXPECT_TRUE(SegmentationFile::IsSegmentation(Path("hostile/uneven.dcm")));
  // A file of another class is not claimed, and missing.dcm gives false rather than an exception.
  EXPECT_FALSE(SegmentationFile::IsSegmentation(Path("hostile/not-segmentation.dcm")));
  EXPECT_FALSE(SegmentationFile::IsSegmentation(Path("hostile/missing.dcm")));
}
} // namespace
} // namespace vemo
