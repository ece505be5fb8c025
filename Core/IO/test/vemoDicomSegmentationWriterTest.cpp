/*
 * Writes label images and masks as DICOM segmentations, then reads each file back through pydicom
 * and through DicomSegmentationReader. The local helpers compare in world space.
 * ExpectFramesMatchLabels maps every pydicom frame pixel onto the label image through LabelAt.
 * ExpectMaskMatchesLabels maps every voxel the reader gives back the same way. FramesOf narrows a
 * view to one segment when masks overlap. The tests cover oblique and left-handed grids,
 * references to a CT series or to an enhanced CT, several masks in one file, the real liver case,
 * writing through FileWriterRegistry, and refusals, whose messages are checked and which must
 * leave no output file.
 */
#include <gtest/gtest.h>

#include "vemoDicomSegmentationTestSupport.h"
#include "vemoErrorOf.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <itkMetaDataObject.h>
#include <unistd.h>

#include "vemoDataNodeFactory.h"
#include "vemoDicomLabColor.h"
#include "vemoDicomSegmentationReader.h"
#include "vemoDicomSegmentationWriter.h"
#include "vemoFileWriterRegistry.h"
#include "vemoHXFileIOFactory.h"
#include "vemoIOUtil.h"
#include "vemoRealLiverCase.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
namespace
{
using namespace DicomSegmentationTest;

/** The label image's voxel at a world point, -1 off its voxel centres or outside. */
int
LabelAt(const Image * labels, const Point3D & world)
{
  ContinuousIndex3D index;
  labels->GetGeometry(0)->WorldToIndex(world, index);
  int i[3];
  for (int a = 0; a < 3; ++a)
  {
    i[a] = static_cast<int>(std::lround(index[a]));
    // A point half a voxel off lies 0.5 from the nearest index and gives -1, so a shifted frame
    // cannot pass unnoticed.
    if (std::abs(index[a] - i[a]) > 1e-3 || i[a] < 0 || i[a] >= int(labels->GetDimension(a)))
    {
      return -1;
    }
  }
  return static_cast<int>(TestImages::At(labels, i[0], i[1], i[2]));
}

// Counts the voxels equal to label over the whole image.
std::size_t
CountLabel(const Image * labels, int label)
{
  std::size_t count = 0;
  for (int z = 0; z < int(labels->GetDimension(2)); ++z)
    for (int y = 0; y < int(labels->GetDimension(1)); ++y)
      for (int x = 0; x < int(labels->GetDimension(0)); ++x)
        count += TestImages::At(labels, x, y, z) == label ? 1 : 0;
  return count;
}

/** Expects every frame pydicom reads to show exactly where the labels hold
 * its segment's label value, each pixel on a voxel centre of the labels,
 * and the inside pixels per segment to add up to the label's voxels. */
void
ExpectFramesMatchLabels(const PydicomView & view, const Image * labels, const std::map<long, int> & labelOfSegment)
{
  std::size_t misplaced = 0, wrong = 0;
  std::map<long, std::size_t> inside;
  for (std::size_t f = 0; f < view.frames.size(); ++f)
  {
    // at() throws std::out_of_range for a frame whose segment is not in the map, so the map must
    // list every segment that the view holds.
    const int label = labelOfSegment.at(view.frames[f].segment);
    for (unsigned int r = 0; r < view.rows; ++r)
    {
      for (unsigned int c = 0; c < view.columns; ++c)
      {
        Point3D world;
        for (int a = 0; a < 3; ++a)
        {
          world[a] =
            view.frames[f].position[a] + c * view.columnSpacing * view.row[a] + r * view.rowSpacing * view.column[a];
        }
        const int value = LabelAt(labels, world);
        misplaced += value < 0 ? 1 : 0;
        // A pixel is wrong when "label here" and "pixel inside" disagree, in either direction.
        wrong += (value == label) != (view.At(f, r, c) != 0) ? 1 : 0;
        // Summing the bytes counts inside pixels, since read_segmentation.py's values are 0 or 1.
        inside[view.frames[f].segment] += view.At(f, r, c);
      }
    }
  }
  EXPECT_EQ(misplaced, 0u);
  EXPECT_EQ(wrong, 0u);
  for (const auto & [segment, label] : labelOfSegment)
  {
    // Comparing the sum with the label's voxel count catches a slice that holds the label but was
    // given no frame.
    EXPECT_EQ(inside[segment], CountLabel(labels, label)) << "segment " << segment;
  }
}

/** The view with only the frames of one segment. */
PydicomView
FramesOf(const PydicomView & view, long segment)
{
  // Copies every other field, then rebuilds frames, inside and frameCount together so that At
  // still indexes correctly.
  PydicomView only = view;
  only.frames.clear();
  only.inside.clear();
  const std::size_t framePixels = std::size_t(view.rows) * view.columns;
  for (std::size_t f = 0; f < view.frames.size(); ++f)
  {
    if (view.frames[f].segment == segment)
    {
      only.frames.push_back(view.frames[f]);
      // Frame f's pixels are the framePixels bytes that start at f * framePixels.
      only.inside.insert(
        only.inside.end(), view.inside.begin() + f * framePixels, view.inside.begin() + (f + 1) * framePixels);
    }
  }
  only.frameCount = static_cast<unsigned int>(only.frames.size());
  return only;
}

/** Expects the mask our reader gives to be 1 exactly where the labels hold `label`. */
void
ExpectMaskMatchesLabels(const Image * mask, const Image * labels, int label)
{
  std::size_t wrong = 0, inside = 0;
  const Geometry3D * geometry = mask->GetGeometry(0);
  for (int z = 0; z < int(mask->GetDimension(2)); ++z)
    for (int y = 0; y < int(mask->GetDimension(1)); ++y)
      for (int x = 0; x < int(mask->GetDimension(0)); ++x)
      {
        Index3D index;
        index[0] = x;
        index[1] = y;
        index[2] = z;
        Point3D world;
        // Each mask voxel centre is taken to world space and looked up in labels, so the mask's
        // grid may differ from that of labels as long as every centre lands on a voxel centre of
        // labels.
        geometry->IndexToWorld(index, world);
        const bool in = TestImages::At(mask, x, y, z) != 0;
        wrong += in != (LabelAt(labels, world) == label) ? 1 : 0;
        inside += in ? 1 : 0;
      }
  EXPECT_EQ(wrong, 0u) << "label " << label;
  EXPECT_EQ(inside, CountLabel(labels, label)) << "label " << label;
}

// Builds a descriptor from (label, name, colour) tuples in the given order, with the colour going
// to r, g and b.
ResectionProposalDescriptorProperty::Pointer
Descriptor(const std::vector<std::tuple<int, std::string, std::array<float, 3>>> & labels)
{
  auto descriptor = ResectionProposalDescriptorProperty::New();
  for (const auto & [label, name, colour] : labels)
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = label;
    d.name = name;
    d.r = colour[0];
    d.g = colour[1];
    d.b = colour[2];
    descriptor->AddLabelDescriptor(d);
  }
  return descriptor;
}

class DicomSegmentationWriterTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    RegisterHXFileIOFactories();
    // As in the reader tests, a missing pydicom or numpy skips every test of this fixture.
    if (!SystemPython::Has("pydicom, numpy"))
    {
      GTEST_SKIP() << SystemPython::Interpreter << " with pydicom and numpy is needed";
    }
  }
};

TEST_F(DicomSegmentationWriterTest, LabelsReadBackWithPydicomAndTheReader)
{
  // Label 3 in a box, 7 in one voxel, 9 without description (left out), on
  // grids whose slice axis runs along and against the rows x columns normal.
  struct Case
  {
    const char * what;
    double axes[3][3]; // columns of the direction matrix
  };
  const Case cases[] = {
    { "right-handed, sagittal slices", { { 0, 1, 0 }, { 0, 0, 1 }, { 1, 0, 0 } } },
    { "left-handed", { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, -1 } } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // A 5 x 4 x 3 image: label 3 where x is 1..3, y is 2..3 and z is 0..1; 7 at (4, 0, 2); 9 at
    // voxel (0, 0, 0).
    auto labels = TestImages::Make<unsigned char>(5,
                                                  4,
                                                  3,
                                                  [](int x, int y, int z)
                                                  {
                                                    if (x >= 1 && x <= 3 && y >= 2 && z <= 1)
                                                      return 3;
                                                    if (x == 4 && y == 0 && z == 2)
                                                      return 7;
                                                    return x == 0 && y == 0 && z == 0 ? 9 : 0;
                                                  });
    Matrix3D matrix;
    const double spacing[3] = { 0.5, 0.75, 2 };
    // Column col of the matrix is axis col scaled by its spacing. In the first case, x steps 0.5
    // along world y, y steps 0.75 along world z, and z steps 2 along world x.
    for (int r = 0; r < 3; ++r)
      for (int col = 0; col < 3; ++col)
        matrix[r][col] = c.axes[col][r] * spacing[col];
    Point3D origin;
    origin[0] = -3;
    origin[1] = 4.5;
    origin[2] = 10;
    labels->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
    // The first name holds non-ASCII UTF-8 bytes. Only labels 3 and 7 are described, so label 9
    // gets no segment.
    const auto descriptor = Descriptor({ { 3, "Segment VIII \xe2\x80\x93 R\xc3\xa4nder", { { 0.25f, 0.5f, 1.0f } } },
                                         { 7, "Remnant", { { 1.0f, 0.0f, 0.125f } } } });
    const std::string file = Path("labels.dcm");
    DicomSegmentationWriter::Write(labels, descriptor, file);

    PydicomView view;
    ASSERT_TRUE(ReadWithPydicom(file, Path("frames.raw"), view));
    ASSERT_EQ(view.segments.size(), 2u);
    EXPECT_EQ(view.segments[0].label, "Segment VIII \xe2\x80\x93 R\xc3\xa4nder");
    EXPECT_EQ(view.segments[1].label, "Remnant");
    const float colours[2][3] = { { 0.25f, 0.5f, 1.0f }, { 1.0f, 0.0f, 0.125f } };
    for (int s = 0; s < 2; ++s)
    {
      // Each colour must survive the Lab encoding within 0.005 per channel.
      const auto rgb = DicomLabColor::ToRgb(view.segments[s].lab);
      for (int i = 0; i < 3; ++i)
      {
        EXPECT_NEAR(rgb[i], colours[s][i], 0.005);
      }
    }
    // A frame per segment and slice that holds it: 2 of label 3, 1 of label 7.
    EXPECT_EQ(view.frameCount, 3u);
    // Segment numbers come from pydicom and are paired with labels 3 and 7 in descriptor order.
    ExpectFramesMatchLabels(view, labels, { { view.segments[0].number, 3 }, { view.segments[1].number, 7 } });

    auto reader = DicomSegmentationReader::New();
    reader->SetFileName(file);
    reader->Update();
    ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
    EXPECT_EQ(reader->GetSegments()[0].name, "Segment VIII \xe2\x80\x93 R\xc3\xa4nder");
    EXPECT_EQ(reader->GetSegments()[1].name, "Remnant");
    // The reader's outputs follow segment order, so output 0 is label 3 and output 1 is label 7.
    ExpectMaskMatchesLabels(reader->GetOutput(0), labels, 3);
    ExpectMaskMatchesLabels(reader->GetOutput(1), labels, 7);
  }
}

TEST_F(DicomSegmentationWriterTest, ReferencesTheCtSeriesItLiesOn)
{
  std::string output;
  ASSERT_EQ(SystemPython::Run({ Script("write_fixtures.py"), "ct", Path("ct") }, output), 0) << output;
  // The series UID is the text between the first space and the first newline of the fixture
  // script's output.
  const std::string seriesUid = output.substr(output.find(' ') + 1, output.find('\n') - output.find(' ') - 1);
  const Image::Pointer ct = IOUtil::ReadImage(Path("ct"));
  // Label 2 where x + y > 3, otherwise 1 on slice z = 1 (the bool converts to 1) and 0 elsewhere.
  auto labels = TestImages::Make<unsigned char>(4, 3, 5, [](int x, int y, int z) { return x + y > 3 ? 2 : (z == 1); });
  // Copying the CT's index-to-world transform puts the labels on the CT's geometry.
  labels->GetGeometry(0)->SetIndexToWorldTransform(ct->GetGeometry(0)->GetIndexToWorldTransform());
  const auto descriptor = Descriptor({ { 1, "Liver", { { 0.8f, 0.4f, 0.2f } } }, { 2, "Tumour", { { 1, 1, 0 } } } });

  // The folder, or one file of it.
  for (const std::string & reference : { Path("ct"), Path("ct/CT2.dcm") })
  {
    SCOPED_TRACE(reference);
    DicomSegmentationWriter::Write(labels, descriptor, Path("seg.dcm"), reference);
    PydicomView view;
    // Given the CT folder, the script checks the references against it and reports "reference" as
    // "ok".
    ASSERT_TRUE(ReadWithPydicom(Path("seg.dcm"), Path("frames.raw"), view, Path("ct")));
    EXPECT_EQ(view.fields["reference"], "ok");
    EXPECT_EQ(view.fields["referenced-series"], seriesUid);
    EXPECT_EQ(view.fields["patient"], "Doe^Jane|CT-42");
    ExpectFramesMatchLabels(view, labels, { { 1, 1 }, { 2, 2 } });
    ExpectMaskMatchesLabels(DicomSegmentationReader::ReadSegment(Path("seg.dcm"), "Tumour"), labels, 2);
  }

  // Labels off the CT's grid are refused, and nothing is written.
  struct Refusal
  {
    const char * what;
    std::function<void(Image *)> change;
    unsigned int slices;
    const char * expected;
  };
  // Each refusal starts from the CT transform and changes one thing: the position, the slice count
  // or the x spacing.
  const std::vector<Refusal> refusals = {
    { "moved by 1 mm",
      [](Image * image) { image->GetGeometry(0)->Translate(TestImages::MakeVector(1, 0, 0)); },
      5,
      "no slice of series" },
    { "one slice more", [](Image *) {}, 6, "no slice of series" },
    { "other pixel spacing",
      [](Image * image)
      {
        Vector3D spacing = image->GetGeometry(0)->GetSpacing();
        spacing[0] *= 2;
        image->GetGeometry(0)->SetSpacing(spacing);
      },
      5,
      "another pixel spacing" },
  };
  for (const auto & r : refusals)
  {
    auto other = TestImages::Make<unsigned char>(4, 3, r.slices, [](int, int, int) { return 1; });
    other->GetGeometry(0)->SetIndexToWorldTransform(ct->GetGeometry(0)->GetIndexToWorldTransform());
    r.change(other);
    auto writer = DicomSegmentationWriter::New();
    writer->SetInput(other);
    writer->SetReferenceSeries(Path("ct"));
    writer->SetFileName(Path("refused.dcm"));
    const std::string message = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(message.find(r.expected), std::string::npos) << r.what << ": " << message;
    EXPECT_NE(message.find("do not lie on the grid"), std::string::npos) << r.what << ": " << message;
    // A refused write must leave no file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("refused.dcm"))) << r.what;
  }
  // The "empty" folder exists but holds no DICOM, while "missing" does not exist at all.
  std::filesystem::create_directories(Path("empty"));
  for (const auto & [reference, expected] : std::vector<std::pair<std::string, std::string>>{
         { Path("missing"), "does not exist" }, { Path("empty"), "holds no DICOM series" } })
  {
    auto writer = DicomSegmentationWriter::New();
    writer->SetInput(labels);
    writer->SetReferenceSeries(reference);
    writer->SetFileName(Path("refused.dcm"));
    const std::string message = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(message.find(expected), std::string::npos) << message;
  }
}

TEST_F(DicomSegmentationWriterTest, ReferencesTheFramesOfAnEnhancedCt)
{
  // The CT series as one multi-frame file, as GDCM's gdcmtar makes it.
  if (access("/usr/bin/gdcmtar", X_OK) != 0)
  {
    GTEST_SKIP() << "gdcmtar (libgdcm-tools) is needed";
  }
  std::string output;
  ASSERT_EQ(SystemPython::Run({ Script("write_fixtures.py"), "enhanced", Path("enhanced") }, output), 0) << output;
  const Image::Pointer ct = IOUtil::ReadImage(Path("enhanced"));
  // The multi-frame file must read back as five slices, like the series.
  ASSERT_EQ(ct->GetDimension(2), 5u);
  // Label 1 where x == z % 4: slices 0..3 use x 0..3 and slice 4 wraps to x 0, so each slice holds
  // the label and gives one frame.
  auto labels = TestImages::Make<unsigned char>(4, 3, 5, [](int x, int, int z) { return x == z % 4 ? 1 : 0; });
  labels->GetGeometry(0)->SetIndexToWorldTransform(ct->GetGeometry(0)->GetIndexToWorldTransform());
  DicomSegmentationWriter::Write(
    labels, Descriptor({ { 1, "Liver", { { 1, 0, 0 } } } }), Path("seg.dcm"), Path("enhanced"));
  PydicomView view;
  ASSERT_TRUE(ReadWithPydicom(Path("seg.dcm"), Path("frames.raw"), view, Path("enhanced")));
  EXPECT_EQ(view.fields["reference"], "ok");
  EXPECT_EQ(view.frameCount, 5u);
  ExpectFramesMatchLabels(view, labels, { { 1, 1 } });
}

TEST_F(DicomSegmentationWriterTest, OverlappingMasksKeepTheirOwnFrames)
{
  // Two masks on one grid that overlap in x = 2, each with its node name and colour.
  const auto mask = [](int low, int high, const char * name, std::array<double, 3> colour)
  {
    auto image = TestImages::Make<unsigned char>(
      4, 3, 3, [low, high](int x, int, int z) { return x >= low && x <= high && z >= 1 ? 1 : 0; });
    image->GetGeometry(0)->SetSpacing(TestImages::MakeVector(0.5, 0.5, 1.5));
    itk::EncapsulateMetaData<std::string>(image->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, name);
    itk::EncapsulateMetaData<std::array<double, 3>>(
      image->GetMetaDataDictionary(), DataNodeFactory::NodeColorKey, colour);
    return image;
  };
  // Liver covers x 0..2 and Vessels covers x 2..3, so both hold column x = 2.
  const auto liver = mask(0, 2, "Liver", { { 0.8, 0.4, 0.2 } });
  const auto vessels = mask(2, 3, "Vessels", { { 0, 0, 1 } });
  DicomSegmentationWriter::WriteMasks({ liver, vessels }, Path("masks.dcm"));

  PydicomView view;
  ASSERT_TRUE(ReadWithPydicom(Path("masks.dcm"), Path("frames.raw"), view));
  ASSERT_EQ(view.segments.size(), 2u);
  EXPECT_EQ(view.segments[1].label, "Vessels");
  EXPECT_EQ(view.frameCount, 4u); // slices 1 and 2 of each
  auto reader = DicomSegmentationReader::New();
  reader->SetFileName(Path("masks.dcm"));
  reader->Update();
  ASSERT_EQ(reader->GetNumberOfOutputs(), 2u);
  const Image * masks[2] = { liver, vessels };
  const std::array<double, 3> colours[2] = { { { 0.8, 0.4, 0.2 } }, { { 0, 0, 1 } } };
  for (unsigned int s = 0; s < 2; ++s)
  {
    // FramesOf is needed because each mask is its own image in which both segments use value 1.
    ExpectFramesMatchLabels(FramesOf(view, view.segments[s].number), masks[s], { { view.segments[s].number, 1 } });
    ExpectMaskMatchesLabels(reader->GetOutput(s), masks[s], 1);
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(reader->GetSegments()[s].color[i], colours[s][i], 0.005);
    }
  }

  // Masks on different grids are refused.
  auto moved = mask(0, 1, "Moved", { { 1, 0, 0 } });
  // Moving the mask 1 along z takes it off liver's grid.
  moved->GetGeometry(0)->Translate(TestImages::MakeVector(0, 0, 1));
  const std::string message = ErrorOf(
    [&]
    {
      auto writer = DicomSegmentationWriter::New();
      // Several masks go in as numbered inputs of one writer.
      writer->SetInput(0, liver);
      writer->SetInput(1, moved);
      writer->SetFileName(Path("refused.dcm"));
      writer->Update();
    });
  EXPECT_NE(message.find("do not share one grid"), std::string::npos) << message;
}

TEST_F(DicomSegmentationWriterTest, RealLiverMasksReadBackAsOneSegmentation)
{
  // The liver, tumour and vessel masks of the real case (one grid), overlapping.
  const char * names[] = { "liver", "tumor", "portal_mask", "hepatic_mask" };
  std::vector<Image::Pointer> masks;
  for (const char * name : names)
  {
    if (!RealLiverCase::Has(std::string(name) + ".nii.gz"))
    {
      // GTEST_SKIP returns from the test body, so any missing file skips the whole test.
      GTEST_SKIP() << "the real liver case is not there";
    }
    masks.push_back(RealLiverCase::ReadImage(std::string(name) + ".nii.gz"));
    // The node-name metadata becomes each segment's label.
    itk::EncapsulateMetaData<std::string>(masks.back()->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, name);
  }
  DicomSegmentationWriter::WriteMasks({ masks[0], masks[1], masks[2], masks[3] }, Path("liver.dcm"));

  PydicomView view;
  ASSERT_TRUE(ReadWithPydicom(Path("liver.dcm"), Path("frames.raw"), view));
  ASSERT_EQ(view.segments.size(), 4u);
  auto reader = DicomSegmentationReader::New();
  reader->SetFileName(Path("liver.dcm"));
  reader->Update();
  for (unsigned int s = 0; s < 4; ++s)
  {
    SCOPED_TRACE(names[s]);
    EXPECT_EQ(view.segments[s].label, names[s]);
    ExpectFramesMatchLabels(FramesOf(view, view.segments[s].number), masks[s], { { view.segments[s].number, 1 } });
    ExpectMaskMatchesLabels(reader->GetOutput(s), masks[s], 1);
    // Each mask must hold more than 100 voxels, so the comparisons cannot pass on empty masks.
    EXPECT_GT(CountLabel(masks[s], 1), 100u);
  }
}

TEST_F(DicomSegmentationWriterTest, SegmentsWithoutDescriptorAndThroughTheWriterRegistry)
{
  // Without a descriptor: "Label N" per label, or the name and colour a single
  // segment carries; file saving finds the writer by ".dcm".
  auto two = TestImages::Make<unsigned char>(3, 2, 2, [](int x, int, int z) { return x == 0 ? 2 : (z == 1 ? 5 : 0); });
  auto one = TestImages::Make<unsigned char>(3, 2, 2, [](int x, int y, int) { return x == y ? 1 : 0; });
  itk::EncapsulateMetaData<std::string>(one->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, "Tumour");
  itk::EncapsulateMetaData<std::array<double, 3>>(
    one->GetMetaDataDictionary(), DataNodeFactory::NodeColorKey, { { 1, 1, 0 } });
  struct Case
  {
    Image * labels;
    std::vector<std::string> names;
    std::array<double, 3> firstColour;
  };
  // A named mask without voxels is an empty segment of that name.
  auto none = TestImages::Make<unsigned char>(3, 2, 2, [](int, int, int) { return 0; });
  itk::EncapsulateMetaData<std::string>(none->GetMetaDataDictionary(), DataNodeFactory::NodeNameKey, "Margin");
  // Without colour metadata, the first segment is grey 0.5. Without a name, segments are called
  // "Label N".
  const std::vector<Case> cases = { { two, { "Label 2", "Label 5" }, { { 0.5, 0.5, 0.5 } } },
                                    { one, { "Tumour" }, { { 1, 1, 0 } } },
                                    { none, { "Margin" }, { { 0.5, 0.5, 0.5 } } } };
  for (const auto & c : cases)
  {
    // The registry picks the writer by the ".dcm" extension.
    FileWriterRegistry::Write(c.labels, Path("out.dcm"));
    ASSERT_TRUE(SegmentationFile::IsSegmentation(Path("out.dcm")));
    const auto segments = SegmentationFile::ReadSegmentList(Path("out.dcm"));
    ASSERT_EQ(segments.size(), c.names.size());
    for (std::size_t s = 0; s < segments.size(); ++s)
    {
      EXPECT_EQ(segments[s].name, c.names[s]);
      // The label value behind segment s: 2 then 5 for "two", and 1 for "one" and "none".
      const int label = s == 0 ? (c.labels == two.GetPointer() ? 2 : 1) : 5;
      ExpectMaskMatchesLabels(SegmentationFile::ReadSegment(Path("out.dcm"), c.names[s]), c.labels, label);
    }
    for (int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(segments[0].color[i], c.firstColour[i], 0.005);
    }
  }

  // What a segmentation cannot hold is refused.
  auto sheared = TestImages::Make<unsigned char>(2, 2, 2, [](int, int, int) { return 1; });
  Matrix3D matrix;
  matrix.SetIdentity();
  // Setting matrix[0][1] gives the y axis an x component, so the axes are not orthogonal.
  matrix[0][1] = 0.5;
  Point3D zero;
  zero.Fill(0.0);
  sheared->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, zero);
  // Unlike the named "Margin" mask, an unnamed image without voxels is refused.
  auto empty = TestImages::Make<unsigned char>(2, 2, 2, [](int, int, int) { return 0; });
  auto shorts = TestImages::Make<short>(2, 2, 2, [](int, int, int) { return 1; });
  const std::vector<std::pair<Image *, std::string>> refusals = { { sheared, "not orthogonal" },
                                                                  { empty, "hold no segment" },
                                                                  { shorts, "3D unsigned 8-bit" } };
  for (const auto & [image, expected] : refusals)
  {
    auto writer = DicomSegmentationWriter::New();
    writer->SetInput(image);
    writer->SetFileName(Path("refused.dcm"));
    const std::string message = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(message.find(expected), std::string::npos) << message;
    // Each refusal must name the file it was asked to write.
    EXPECT_NE(message.find("refused.dcm"), std::string::npos) << message;
  }
}
} // namespace
} // namespace vemo
