/*
 * Tests reading a synthetic DICOM series into a 3D image through IOUtil, DicomSeriesReader and
 * DataNodeFactory, from either a folder or one of its files. Each test writes slices with
 * TestDicom::WriteSeries into the fixture's temporary folder, using Value for the voxels. It then
 * reads them back and either checks voxels and world geometry with ExpectSeries or checks the
 * error text. The tests cover decoder counts, cancellation through a LoadingProgress observer, and
 * choosing a series by size or UID. They also cover refusing series whose geometry is irregular,
 * whose pixel data is short or oversized, or whose files are unreadable, and carrying patient name
 * and ID into nodes and the storage. The last test checks PatientInfo's formatting of DICOM person
 * names on its own.
 */
#include <gtest/gtest.h>

#include "vemoDicomTestSeries.h"
#include "vemoErrorOf.h"
#include "vemoLogCapture.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include <itkCommand.h>
#include <itkEventObject.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomSeriesReader.h"
#include "vemoIOUtil.h"
#include "vemoLoadingProgress.h"
#include "vemoPatientInfo.h"

namespace vemo
{
namespace
{
using TestDicom::SeriesLayout;
using TestDicom::SlicePosition;
using TestDicom::Vec;

// Image width and height that ExpectSeries requires, so every layout it checks must have these
// sizes.
constexpr unsigned int NX = 4, NY = 3;

/** The Hounsfield value of voxel (x, y) of slice k of the test series: even
 * offsets from -1024, so that a slope of 2 stores them exactly. */
double
Value(int x, int y, int k)
{
  // Each of x, y and k gets its own decimal digit before doubling, so voxels stay distinct while x
  // and y are below 10: voxel (3, 2, 1) is -1024 + 2 * 123 = -778.
  return -1024.0 + 2.0 * (100 * k + 10 * y + x);
}

class DicomSeriesReaderTest : public TemporaryDirectoryTest
{
protected:
  /** Writes the series into the test folder's `folder`, file names against
   * the slice order. */
  void
  WriteSeries(const std::string & folder, const SeriesLayout & layout, const std::string & prefix = "img")
  {
    // Value is passed as the function that gives each stored voxel, so ExpectSeries can recompute
    // the expected value from the indices alone.
    TestDicom::WriteSeries(Path(folder), layout, Value, prefix);
  }

  /** Expects the image to hold the series' values on its geometry: voxel
   * (i, j, k) at slice position k plus i columns and j rows. */
  static void
  ExpectSeries(const Image * image, const SeriesLayout & layout)
  {
    // ASSERT_* in a void helper returns from the helper on failure, so a wrong size never reaches
    // the voxel loops below.
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->GetDimension(), 3u);
    ASSERT_EQ(image->GetDimension(0), NX);
    ASSERT_EQ(image->GetDimension(1), NY);
    ASSERT_EQ(image->GetDimension(2), layout.slicePositions.size());
    // Geometry of the first time step; the series is read as a single 3D volume.
    const Geometry3D * geometry = image->GetGeometry(0);
    for (unsigned int k = 0; k < layout.slicePositions.size(); ++k)
    {
      for (unsigned int j = 0; j < NY; ++j)
      {
        for (unsigned int i = 0; i < NX; ++i)
        {
          EXPECT_DOUBLE_EQ(TestImages::At(image, i, j, k), Value(i, j, k)) << i << " " << j << " " << k;
          Index3D index;
          index[0] = i;
          index[1] = j;
          index[2] = k;
          Point3D world;
          // Maps the voxel index through the reader's geometry. The expected point is slice k's
          // position moved i spacings along the row direction and j spacings along the column
          // direction, within 1e-6.
          geometry->IndexToWorld(index, world);
          const Vec p = SlicePosition(layout, k);
          for (int a = 0; a < 3; ++a)
          {
            EXPECT_NEAR(
              world[a], p[a] + i * layout.spacingX * layout.row[a] + j * layout.spacingY * layout.column[a], 1e-6)
              << "axis " << a << " at " << i << " " << j << " " << k;
          }
        }
      }
    }
  }
};

TEST_F(DicomSeriesReaderTest, AxialSeriesWithShuffledNamesAndRescaleReadsBackExactly)
{
  const SeriesLayout layout;
  WriteSeries("ct", layout);
  // Reading back exactly shows that the reader stacks slices by their position, whatever the file
  // names.
  ExpectSeries(IOUtil::ReadImage(Path("ct")), layout);
  // One file of the series stands for the series.
  ExpectSeries(IOUtil::ReadImage(Path("ct/img0.dcm")), layout);
  // A folder path with a trailing slash still names the node after the folder.
  EXPECT_EQ(DataNodeFactory::GetNameFromFileName(Path("ct") + "/"), "ct");
}

TEST_F(DicomSeriesReaderTest, EveryNumberOfDecodersReadsTheSameVoxelsAndACancelStopsThemAll)
{
  // 24 slices, 1.25 apart, so every decoder count has several slices to share.
  SeriesLayout layout;
  layout.slicePositions.clear();
  for (int k = 0; k < 24; ++k)
  {
    layout.slicePositions.push_back(1.25 * k);
  }
  WriteSeries("ct", layout);
  // 0 is tried along with 1 to 3, and every count must give the same voxels.
  for (const unsigned int decoders : { 1u, 2u, 3u, 0u })
  {
    SCOPED_TRACE(decoders);
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(Path("ct"));
    reader->SetNumberOfDecoders(decoders);
    reader->Update();
    ExpectSeries(reader->GetOutput(), layout);
  }
  // Cancelled once the voxels are being read (past the scan's share, the
  // first tenth of the progress): the reader stops every decoder and gives
  // nothing.
  for (const unsigned int decoders : { 1u, 2u, 3u })
  {
    SCOPED_TRACE(decoders);
    auto progress = LoadingProgress::New();
    auto command = itk::CStyleCommand::New();
    command->SetCallback(
      [](itk::Object * caller, const itk::EventObject &, void *)
      {
        auto * watched = static_cast<LoadingProgress *>(caller);
        // The small epsilon keeps a fraction of exactly 0.1 from triggering the cancel, so only
        // progress past the scan's share cancels.
        if (watched->GetFraction() > 0.1 + 1e-9)
        {
          watched->Cancel();
        }
      });
    progress->AddObserver(itk::ProgressEvent(), command);
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(Path("ct"));
    reader->SetNumberOfDecoders(decoders);
    std::string error;
    LogCapture log;
    {
      // The scope object lives only in this block, around the update alone.
      const LoadingProgress::Scope scope(progress);
      // ErrorOf runs the update and gives back its error text, so the cancel shows up as a message
      // checked below.
      error = ErrorOf([&] { reader->Update(); });
    }
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_TRUE(log.HasLog("DICOM: scanned 24 files")); // the scan ended
    EXPECT_FALSE(log.HasLog("DICOM: decoded"));         // the decoding did not
    EXPECT_TRUE(progress->IsCancelled());
    // A cancelled read leaves the output uninitialized rather than partly filled.
    EXPECT_FALSE(reader->GetOutput()->IsInitialized());
  }
}

TEST_F(DicomSeriesReaderTest, ObliqueSeriesKeepsItsOrientation)
{
  SeriesLayout layout;
  // c = sqrt(0.5) makes the row a unit vector at 45 degrees in the x-y plane, perpendicular to the
  // column, which points along -z.
  const double c = std::sqrt(0.5);
  layout.row = { { c, c, 0 } };
  layout.column = { { 0, 0, -1 } };
  layout.slope = "1";
  layout.intercept = "0";
  WriteSeries("oblique", layout);
  auto image = IOUtil::ReadImage(Path("oblique"));
  // Values without rescale: the stored ones.
  ExpectSeries(image, layout);
}

TEST_F(DicomSeriesReaderTest, ChoosesTheLargestSeriesOrTheOneAskedFor)
{
  SeriesLayout large;
  SeriesLayout small;
  // A second UID lets both series share one folder. The three slices and the moved origin make its
  // world positions differ from those of `large`.
  small.uid = "1.2.826.0.1.3680043.2.1125.99.2";
  small.slicePositions = { 0, 3, 6 };
  small.origin = { { -5, -5, 100 } };
  // The prefixes keep the two series' file names apart in the one folder.
  WriteSeries("two", large, "large");
  WriteSeries("two", small, "small");

  // The folder alone yields `large`, while a file of `small` selects that file's series instead.
  ExpectSeries(IOUtil::ReadImage(Path("two")), large);
  ExpectSeries(IOUtil::ReadImage(Path("two/small1.dcm")), small);

  auto reader = DicomSeriesReader::New();
  reader->SetFileName(Path("two"));
  reader->SetSeriesUID(small.uid);
  reader->Update();
  ExpectSeries(reader->GetOutput(), small);
  // The reader lists the UID of every series the folder holds, here two.
  EXPECT_EQ(reader->GetSeriesUIDs().size(), 2u);

  // An unknown UID fails with a message that names it and lists the UIDs the folder does hold.
  reader->SetSeriesUID("1.2.3");
  const std::string error = ErrorOf([&] { reader->Update(); });
  EXPECT_NE(error.find("no series 1.2.3"), std::string::npos) << error;
  EXPECT_NE(error.find(small.uid), std::string::npos) << error;
  EXPECT_NE(error.find(large.uid), std::string::npos) << error;
}

TEST_F(DicomSeriesReaderTest, RefusesSeriesItCannotPlaceInSpace)
{
  struct Case
  {
    const char * what;
    std::function<void(SeriesLayout &)> change;
    const char * expected;
  };
  // Each case changes one thing in the default layout and names a phrase the error must contain.
  const std::vector<Case> cases = {
    { "non-uniform spacing",
      [](SeriesLayout & s) {
        // Gaps of 2.5, 2.5, 3.5 and 2.5, so one step breaks the uniform spacing.
        s.slicePositions = { 0, 2.5, 5, 8.5, 11 };
      },
      "non-uniform slice spacing" },
    { "positions sheared sideways",
      [](SeriesLayout & s) {
        // A sideways drift of the slice positions, with no tilt tag, is still reported as gantry
        // tilt.
        s.lateralDrift = { { 0, 0.8, 0 } };
      },
      "gantry tilt" },
    { "tilt angle", [](SeriesLayout & s) { s.tilt = "12.5"; }, "gantry tilt of 12.5" },
    { "two slices at one position",
      [](SeriesLayout & s) {
        // Two slices share position 2.5.
        s.slicePositions = { 0, 2.5, 2.5, 5 };
      },
      "at the same position" },
  };
  // Each case writes into its own folder, bad0 to bad3, so files from earlier cases never mix in.
  int folder = 0;
  for (const auto & c : cases)
  {
    SeriesLayout layout;
    c.change(layout);
    const std::string name = "bad" + std::to_string(folder++);
    WriteSeries(name, layout);
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(Path(name));
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    // The error must also name the folder that was read.
    EXPECT_NE(error.find(Path(name)), std::string::npos) << c.what << ": " << error;
  }

  // A slice file cut short of the pixel data its header declares.
  {
    SeriesLayout layout;
    layout.columns = 64;
    layout.rows = 64;
    WriteSeries("cut", layout);
    const std::string file = Path("cut/img1.dcm");
    // Removing 4000 of the file's last bytes leaves less than the 8192 bytes of pixel data its
    // header declares.
    std::filesystem::resize_file(file, std::filesystem::file_size(file) - 4000);
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(Path("cut"));
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find("img1.dcm holds fewer bytes"), std::string::npos) << error;
    EXPECT_NE(error.find("than its 8192 bytes of pixel data"), std::string::npos) << error; // 64 x 64 x 16 bits
  }

  // A slice whose pixel data element declares 384 MiB: refused before any
  // process allocates the declared length.
  {
    WriteSeries("huge", SeriesLayout());
    const std::string file = Path("huge/img0.dcm");
    std::string bytes = ReadBytes(file);
    // Searched from the end of the file, where the pixel data element is looked for.
    const std::size_t at = bytes.rfind(std::string("\xE0\x7F\x10\x00", 4));
    ASSERT_NE(at, std::string::npos) << "pixel data";
    // Explicit VR: "OW" or "OB", two reserved bytes, then the length.
    const bool explicitVr = bytes.compare(at + 4, 2, "OW") == 0 || bytes.compare(at + 4, 2, "OB") == 0;
    // 384 << 20 = 384 * 1048576 = 402653184 bytes, the length the error must quote.
    const std::uint32_t declared = 384u << 20;
    // Overwrites the 4-byte length field, which lies 8 bytes past the tag with explicit VR and 4
    // bytes past it with implicit VR.
    bytes.replace(at + (explicitVr ? 8 : 4), 4, reinterpret_cast<const char *>(&declared), 4);
    WriteBytes(file, bytes);
    auto reader = DicomSeriesReader::New();
    reader->SetFileName(Path("huge"));
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find("img0.dcm holds fewer bytes (24) than its 402653184 bytes of pixel data"), std::string::npos)
      << error;
  }

  // A folder whose only file is not DICOM yields no series.
  std::filesystem::create_directories(Path("empty"));
  WriteBytes(Path("empty/notes.txt"), "no images here");
  auto reader = DicomSeriesReader::New();
  reader->SetFileName(Path("empty"));
  EXPECT_NE(ErrorOf([&] { reader->Update(); }).find("holds no DICOM series"), std::string::npos);
  // A file whose meta group stopped the DICOM library with an assertion
  // (found by fuzzing): skipped, the reason given, and this process goes on.
  std::filesystem::create_directories(Path("damaged"));
  std::filesystem::copy_file(std::string(VEMO_SOURCE_DIR) + "/Platform/Framework/test/data/damaged-meta-group.dcm",
                             Path("damaged/slice.dcm"));
  // The same reader object is reused with a new file name for each remaining case.
  reader->SetFileName(Path("damaged"));
  const std::string damaged = ErrorOf([&] { reader->Update(); });
  // The message counts the skipped file and gives the reason it was skipped.
  EXPECT_NE(damaged.find("holds no DICOM series (1 file skipped: 1 the DICOM library"), std::string::npos) << damaged;
  EXPECT_NE(damaged.find(Path("damaged")), std::string::npos) << damaged;
  // A file that claims to be DICOM but is not.
  WriteBytes(Path("empty/broken.dcm"), std::string(128, '\0') + "DICM" + std::string(40, '\xff'));
  reader->SetFileName(Path("empty/broken.dcm"));
  // Reading a single broken file fails with an error that names that file.
  EXPECT_NE(ErrorOf([&] { reader->Update(); }).find("broken.dcm"), std::string::npos);
}

TEST_F(DicomSeriesReaderTest, PatientNameAndIdReachTheNodeAndTheStorage)
{
  SeriesLayout named;
  // Components separated by ^ with empty trailing ones, as DICOM person names allow.
  named.patientName = "DOE^JANE^^^";
  named.patientId = "PAT-0042";
  WriteSeries("named", named);
  WriteSeries("anonymous", SeriesLayout());

  auto storage = DataStorage::New();
  EXPECT_TRUE(PatientInfo::Of(storage).IsEmpty());
  // The anonymous node is added first, so the storage's patient must come from the second node.
  for (const char * folder : { "anonymous", "named" })
  {
    auto factory = DataNodeFactory::New();
    factory->SetFileName(Path(folder));
    factory->Update();
    ASSERT_EQ(factory->GetNumberOfOutputs(), 1u) << folder;
    storage->Add(factory->GetOutput(0));
  }
  // The series without the tags gives its node no patient; the storage's
  // patient is the first node's that has one.
  EXPECT_TRUE(PatientInfo::Of(storage->GetNamedNode("anonymous")).IsEmpty());
  const PatientInfo patient = PatientInfo::Of(storage);
  // Trailing empty components are dropped, and the family name is joined to the given name by a
  // comma.
  EXPECT_EQ(patient.name, "DOE, JANE");
  EXPECT_EQ(patient.id, "PAT-0042");
  EXPECT_EQ(patient.GetText(), "DOE, JANE, ID PAT-0042");
  std::string stored;
  // The ID is also stored as a string property of the node under PatientInfo::IdProperty.
  EXPECT_TRUE(storage->GetNamedNode("named")->GetStringProperty(PatientInfo::IdProperty, stored));
  EXPECT_EQ(stored, "PAT-0042");
  // A null storage gives an empty PatientInfo.
  EXPECT_TRUE(PatientInfo::Of(static_cast<const DataStorage *>(nullptr)).IsEmpty());
}

TEST(PatientInfoTest, DicomPersonNamesBecomeReadable)
{
  struct Case
  {
    const char * dicom;
    const char * readable;
  };
  // The family name comes first, followed by a comma and the remaining components joined by
  // spaces. Empty components and surrounding spaces are dropped, a name without a family name gets
  // no comma, and only the group before = is kept.
  const Case cases[] = { { "DOE^JOHN", "DOE, JOHN" },
                         { "DOE^JOHN^^^", "DOE, JOHN" },
                         { "DOE^JOHN^PAUL^DR^III", "DOE, JOHN PAUL DR III" },
                         { "DOE", "DOE" },
                         { "^JOHN", "JOHN" },
                         { " DOE ^ JOHN ", "DOE, JOHN" },
                         { "Yamada^Tarou=山田^太郎", "Yamada, Tarou" },
                         { "", "" } };
  for (const Case & c : cases)
  {
    EXPECT_EQ(PatientInfo::ReadableName(c.dicom), c.readable) << c.dicom;
  }
  PatientInfo onlyId;
  onlyId.id = "12";
  // An ID alone is shown as "ID" followed by the ID, with no leading comma.
  EXPECT_EQ(onlyId.GetText(), "ID 12");
  PatientInfo onlyName;
  onlyName.name = "DOE";
  EXPECT_EQ(onlyName.GetText(), "DOE");
}
} // namespace
} // namespace vemo
