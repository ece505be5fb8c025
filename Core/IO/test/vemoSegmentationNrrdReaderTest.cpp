/*
 * Builds small segmentation NRRD files byte by byte and checks how SegmentationNrrdReader,
 * MaskFile and DataNodeFactory turn them into per-segment 0/1 masks on the file's geometry.
 * Segments are chosen by name, either as a "#name" suffix on the path or as a second argument, and
 * a segment's label value is matched only within its own layer. Malformed files must be refused
 * with a message naming the file. Files written by SegmentationNrrdWriter are read back to check
 * names, label values, colours and per-segment extents.
 */
#include <gtest/gtest.h>

#include "vemoErrorOf.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vemoDataNodeFactory.h"
#include "vemoHXFileIOFactory.h"
#include "vemoMaskFile.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSegmentationNrrdReader.h"
#include "vemoSegmentationNrrdWriter.h"

namespace vemo
{
namespace
{
// The fixture's size, 4 by 3 by 2 voxels, matches the "sizes" literals in the header below and the
// dimensions ExpectMask checks.
constexpr int NX = 4, NY = 3, NZ = 2;

/** A raw NRRD segmentation as an editor writes it: the header, the fields,
 * then the voxels (layer fastest when there are several layers). */
std::string
SegmentationFile(const std::vector<std::uint8_t> & voxels, unsigned int layers, const std::string & fields)
{
  // uint8 voxels need no "endian" field, so none is written for the raw data.
  std::string header = "NRRD0004\ntype: uint8\n";
  if (layers == 1)
  {
    header += "dimension: 3\nspace: left-posterior-superior\nsizes: 4 3 2\n"
              "space directions: (2,0,0) (0,3,0) (0,0,4)\nkinds: domain domain domain\n";
  }
  else
  {
    // Several layers add a leading list axis of size `layers`, with "none" as its space direction,
    // so the voxel data runs layer fastest, as FixtureVoxels produces it.
    header += "dimension: 4\nspace: left-posterior-superior\nsizes: " + std::to_string(layers) +
              " 4 3 2\nspace directions: none (2,0,0) (0,3,0) (0,0,4)\nkinds: list domain domain domain\n";
  }
  // The blank line ends the header, and the raw voxels follow directly; `fields` holds the
  // "key:=value" segment lines.
  header += "encoding: raw\nspace origin: (10,20,30)\n" + fields + "\n";
  return header + std::string(voxels.begin(), voxels.end());
}

/** The voxel value of layer `layer` at (x, y, z) in the fixtures below. */
std::uint8_t
FixtureValue(int layer, int x, int y, int z)
{
  if (layer == 0)
  {
    // For example, (3,0,1) gives 2 and (3,0,0) gives 0.
    return x < 2 ? 1 : (z == 1 ? 2 : 0); // "Liver" 1 on the left, "Tumor" 2 on the right of the top slice
  }
  // (0,0,0) is Liver in layer 0 and Vessels in layer 1, so one voxel holds two segments.
  return y == 0 ? 1 : 0; // "Vessels" in the second layer overlap both
}

std::vector<std::uint8_t>
FixtureVoxels(unsigned int layers)
{
  // x varies innermost before the layer, so the index is l + layers*(x + NX*(y + NY*z)); with two
  // layers, layer 1 of (1,0,0) lands at index 3.
  std::vector<std::uint8_t> voxels;
  for (int z = 0; z < NZ; ++z)
    for (int y = 0; y < NY; ++y)
      for (int x = 0; x < NX; ++x)
        for (unsigned int l = 0; l < layers; ++l)
          voxels.push_back(FixtureValue(static_cast<int>(l), x, y, z));
  return voxels;
}

// Liver (label 1) and Tumor (label 2) share layer 0.
const std::string TwoSegmentFields = "Segment0_ID:=Segment_1\nSegment0_Name:=Liver\nSegment0_LabelValue:=1\n"
                                     "Segment0_Layer:=0\nSegment0_Color:=0.8 0.4 0.2\n"
                                     "Segment1_ID:=Segment_2\nSegment1_Name:=Tumor\nSegment1_LabelValue:=2\n"
                                     "Segment1_Layer:=0\nSegment1_Color:=1 1 0\n";
// Vessels reuses label value 1 but in layer 1, so a reader that ignored layers would return
// Liver's voxels for it.
const std::string ThirdSegmentField = "Segment2_ID:=Segment_3\nSegment2_Name:=Vessels\nSegment2_LabelValue:=1\n"
                                      "Segment2_Layer:=1\nSegment2_Color:=0 0 1\n";

/** Expects the mask to be 1 exactly where `inside` holds, on the fixture's geometry. */
void
ExpectMask(const Image * mask, const std::function<bool(int, int, int)> & inside)
{
  ASSERT_NE(mask, nullptr);
  ASSERT_EQ(mask->GetDimension(), 3u);
  ASSERT_EQ(mask->GetPixelType().GetComponentType(), PixelType::UChar);
  ASSERT_EQ(mask->GetDimension(0), 4u);
  ASSERT_EQ(mask->GetDimension(1), 3u);
  ASSERT_EQ(mask->GetDimension(2), 2u);
  // Origin (10,20,30) and spacing (2,3,4) come from the header's space origin and diagonal space
  // directions.
  const Geometry3D * geometry = mask->GetGeometry(0);
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[0], 10.0);
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[1], 20.0);
  EXPECT_DOUBLE_EQ(geometry->GetOrigin()[2], 30.0);
  EXPECT_DOUBLE_EQ(geometry->GetSpacing()[0], 2.0);
  EXPECT_DOUBLE_EQ(geometry->GetSpacing()[1], 3.0);
  EXPECT_DOUBLE_EQ(geometry->GetSpacing()[2], 4.0);
  for (int z = 0; z < NZ; ++z)
    for (int y = 0; y < NY; ++y)
      for (int x = 0; x < NX; ++x)
        EXPECT_EQ(TestImages::At(mask, x, y, z), inside(x, y, z) ? 1.0 : 0.0) << x << " " << y << " " << z;
}

class SegmentationNrrdReaderTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    // Runs after the base set-up creates the directory, and registers the file IO factories before
    // any read.
    RegisterHXFileIOFactories();
  }
};

TEST_F(SegmentationNrrdReaderTest, OneLayerSegmentsByLabelValue)
{
  WriteBytes(Path("case.seg.nrrd"), SegmentationFile(FixtureVoxels(1), 1, TwoSegmentFields));
  ExpectMask(SegmentationNrrdReader::ReadSegment(Path("case.seg.nrrd"), "Liver"),
             [](int x, int, int) { return x < 2; });
  ExpectMask(SegmentationNrrdReader::ReadSegment(Path("case.seg.nrrd"), "Tumor"),
             [](int x, int, int z) { return x >= 2 && z == 1; });
}

TEST_F(SegmentationNrrdReaderTest, TwoLayersKeepOverlappingSegmentsApart)
{
  WriteBytes(Path("case.seg.nrrd"), SegmentationFile(FixtureVoxels(2), 2, TwoSegmentFields + ThirdSegmentField));
  // The two ways of naming a segment must select the same kind of mask.
  ExpectMask(MaskFile::Read(Path("case.seg.nrrd") + "#Liver"), [](int x, int, int) { return x < 2; });
  ExpectMask(MaskFile::Read(Path("case.seg.nrrd"), "Tumor"), [](int x, int, int z) { return x >= 2 && z == 1; });
  // Label value 1 of the second layer, not of the first.
  ExpectMask(MaskFile::Read(Path("case.seg.nrrd") + "#Vessels"), [](int, int y, int) { return y == 0; });

  // Segments are listed in header order, with their layer, label value and colour parsed.
  auto reader = SegmentationNrrdReader::New();
  reader->SetFileName(Path("case.seg.nrrd"));
  reader->Update();
  ASSERT_EQ(reader->GetSegments().size(), 3u);
  EXPECT_EQ(reader->GetSegments()[2].name, "Vessels");
  EXPECT_EQ(reader->GetSegments()[2].layer, 1u);
  EXPECT_EQ(reader->GetSegments()[2].labelValue, 1);
  // 0.4 is the green component of Liver's "0.8 0.4 0.2".
  EXPECT_DOUBLE_EQ(reader->GetSegments()[0].color[1], 0.4);
}

TEST_F(SegmentationNrrdReaderTest, FileLoadingGivesOneNamedColouredNodePerSegment)
{
  WriteBytes(Path("case.seg.nrrd"), SegmentationFile(FixtureVoxels(2), 2, TwoSegmentFields + ThirdSegmentField));
  // One output node per segment, named and coloured from the header.
  auto factory = DataNodeFactory::New();
  factory->SetFileName(Path("case.seg.nrrd"));
  factory->Update();
  ASSERT_EQ(factory->GetNumberOfOutputs(), 3u);
  const char * names[] = { "Liver", "Tumor", "Vessels" };
  const float colours[3][3] = { { 0.8f, 0.4f, 0.2f }, { 1, 1, 0 }, { 0, 0, 1 } };
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(factory->GetOutput(i)->GetName(), names[i]);
    // -1 lies outside the colour range 0 to 1, so a component left unwritten fails the comparison.
    float colour[3] = { -1, -1, -1 };
    ASSERT_TRUE(factory->GetOutput(i)->GetColor(colour));
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_FLOAT_EQ(colour[c], colours[i][c]);
    }
  }
  // Output 1 is Tumor; its data is that segment's mask image.
  ExpectMask(dynamic_cast<Image *>(factory->GetOutput(1)->GetData()),
             [](int x, int, int z) { return x >= 2 && z == 1; });
}

TEST_F(SegmentationNrrdReaderTest, ChoosingSegmentsRefusesWhatIsNotThere)
{
  WriteBytes(Path("case.seg.nrrd"), SegmentationFile(FixtureVoxels(1), 1, TwoSegmentFields));
  // A plain NRRD with no segment fields, one voxel of value 1.
  WriteBytes(Path("liver.nrrd"), "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 1 1 1\nencoding: raw\n\n\x01");
  // Only std::runtime_error is caught, so any other exception type escapes and fails the test.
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
  // The list comes from the header alone, so voxels cut short do not hide it.
  const std::string whole = SegmentationFile(FixtureVoxels(1), 1, TwoSegmentFields);
  // The last 3 voxel bytes are cut off, while the header stays whole.
  WriteBytes(Path("short.seg.nrrd"), whole.substr(0, whole.size() - 3));
  const auto listed = SegmentationNrrdReader::ReadSegmentList(Path("short.seg.nrrd"));
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[1].name, "Tumor");
  EXPECT_EQ(listed[1].labelValue, 2);
  // Reading the voxels of the cut file does fail, with the file's name in the message.
  EXPECT_NE(error([&] { MaskFile::Read(Path("short.seg.nrrd") + "#Tumor"); }).find("short.seg.nrrd"),
            std::string::npos);

  // An unknown name is refused with the names that do exist.
  const std::string unknown = error([&] { MaskFile::Read(Path("case.seg.nrrd"), "Spleen"); });
  EXPECT_NE(unknown.find("no segment named \"Spleen\""), std::string::npos) << unknown;
  EXPECT_NE(unknown.find("\"Liver\", \"Tumor\""), std::string::npos) << unknown;
  // Naming no segment in a file of two is ambiguous.
  const std::string ambiguous = error([&] { MaskFile::Read(Path("case.seg.nrrd")); });
  EXPECT_NE(ambiguous.find("holds 2 segments"), std::string::npos) << ambiguous;
  // A "#Liver" suffix and a "Tumor" argument conflict.
  const std::string twoNames = error([&] { MaskFile::Read(Path("case.seg.nrrd") + "#Liver", "Tumor"); });
  EXPECT_NE(twoNames.find("names segment \"Liver\""), std::string::npos) << twoNames;
  // A segment name given for a plain image is refused.
  const std::string notSegmentation = error([&] { MaskFile::Read(Path("liver.nrrd"), "Liver"); });
  EXPECT_NE(notSegmentation.find("only a segmentation"), std::string::npos) << notSegmentation;
  // A plain image passes through whole.
  EXPECT_EQ(TestImages::At(MaskFile::Read(Path("liver.nrrd")), 0, 0, 0), 1.0);
}

TEST_F(SegmentationNrrdReaderTest, RefusesMalformedFiles)
{
  // A minimal segment (ID, name, label value); cases append Layer, Color or Extent fields to it.
  const std::string one = "Segment0_ID:=a\nSegment0_Name:=A\nSegment0_LabelValue:=1\n";
  struct Case
  {
    const char * what;
    std::string file;
    const char * expected;
  };
  // Header-field cases expect their own phrase: a layer beyond a one-layer file, a colour
  // component above 1 or nan, a label value 300 above uint8's 255, an extent of five numbers, no
  // segment or a duplicate name. File-level failures (cut voxels, sizes of 10^15 voxels, float
  // voxels, two dimensions, not NRRD) expect at least the file name.
  const std::vector<Case> cases = {
    { "layer outside the file", SegmentationFile(FixtureVoxels(1), 1, one + "Segment0_Layer:=1\n"), "has layer \"1\"" },
    { "colour above 1", SegmentationFile(FixtureVoxels(1), 1, one + "Segment0_Color:=1 2 0\n"), "has colour" },
    { "colour not a number", SegmentationFile(FixtureVoxels(1), 1, one + "Segment0_Color:=nan 0 0\n"), "has colour" },
    { "label value beyond the voxel type",
      SegmentationFile(FixtureVoxels(1), 1, "Segment0_Name:=A\nSegment0_LabelValue:=300\n"),
      "does not fit" },
    { "label value not a number",
      SegmentationFile(FixtureVoxels(1), 1, "Segment0_Name:=A\nSegment0_LabelValue:=x\n"),
      "has label value" },
    { "extent of five numbers",
      SegmentationFile(FixtureVoxels(1), 1, one + "Segment0_Extent:=0 1 0 1 0\n"),
      "has extent" },
    { "no segment", SegmentationFile(FixtureVoxels(1), 1, ""), "describes no segment" },
    { "two segments of one name",
      SegmentationFile(FixtureVoxels(1), 1, one + "Segment1_Name:=A\n"),
      "two segments are named \"A\"" },
    { "truncated voxels",
      SegmentationFile(FixtureVoxels(1), 1, one).substr(0, SegmentationFile(FixtureVoxels(1), 1, one).size() - 5),
      "seg.nrrd" },
    { "huge sizes",
      "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 100000 100000 100000\nencoding: raw\n" + one + "\n",
      "seg.nrrd" },
    { "float voxels",
      "NRRD0004\ntype: float\ndimension: 3\nsizes: 1 1 1\nencoding: raw\nendian: little\n" + one + "\n" +
        std::string(4, '\0'),
      "whole numbers expected" },
    { "two spatial dimensions",
      "NRRD0004\ntype: uint8\ndimension: 2\nsizes: 1 1\nencoding: raw\n" + one + "\n" + std::string(1, '\0'),
      "3 are needed" },
    { "not NRRD", "hello", "seg.nrrd" },
  };
  for (const auto & c : cases)
  {
    WriteBytes(Path("bad.seg.nrrd"), c.file);
    // A new reader for each case, so nothing from an earlier failure carries over.
    auto reader = SegmentationNrrdReader::New();
    reader->SetFileName(Path("bad.seg.nrrd"));
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.what << ": " << error;
    EXPECT_NE(error.find("bad.seg.nrrd"), std::string::npos) << c.what << ": " << error;
  }
}

TEST_F(SegmentationNrrdReaderTest, OwnOutputReadsBackWithNamesValuesColoursAndExtents)
{
  // Labels 3 in a box and 7 in one voxel, on a geometry of its own.
  auto labels = TestImages::Make<unsigned char>(
    5,
    4,
    3,
    [](int x, int y, int z)
    { return (x >= 1 && x <= 3 && y >= 2 && z <= 1) ? 3 : (x == 4 && y == 0 && z == 2 ? 7 : 0); });
  // A spacing unlike the fixture's, checked on the read masks below.
  labels->GetGeometry(0)->SetSpacing(TestImages::MakeVector(0.5, 0.75, 2.0));
  auto descriptor = ResectionProposalDescriptorProperty::New();
  ResectionProposalDescriptorProperty::LabelDescriptor a;
  a.label = 3;
  a.name = "Segment VIII";
  a.r = 0.25f;
  a.g = 0.5f;
  a.b = 1.0f;
  ResectionProposalDescriptorProperty::LabelDescriptor b;
  b.label = 7;
  b.name = "Remnant";
  b.r = 1.0f;
  b.g = 0.0f;
  b.b = 0.125f;
  descriptor->AddLabelDescriptor(a);
  descriptor->AddLabelDescriptor(b);
  SegmentationNrrdWriter::Write(labels, *descriptor, Path("labels.seg.nrrd"));

  const std::string text = ReadBytes(Path("labels.seg.nrrd"));
  // Fields the writer adds beyond what the reader needs, checked in the raw text.
  for (const char * field : { "Segmentation_MasterRepresentation:=Binary labelmap",
                              "Segmentation_ContainedRepresentationNames:=Binary labelmap|",
                              "Segmentation_ReferenceImageExtentOffset:=0 0 0",
                              "Segment0_NameAutoGenerated:=0",
                              "Segment1_ColorAutoGenerated:=0",
                              "Segment1_Tags:=" })
  {
    EXPECT_NE(text.find(field), std::string::npos) << field;
  }

  auto reader = SegmentationNrrdReader::New();
  reader->SetFileName(Path("labels.seg.nrrd"));
  reader->Update();
  const auto & segments = reader->GetSegments();
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].name, "Segment VIII");
  EXPECT_EQ(segments[0].labelValue, 3);
  EXPECT_EQ(segments[1].name, "Remnant");
  EXPECT_EQ(segments[1].labelValue, 7);
  EXPECT_DOUBLE_EQ(segments[0].color[0], 0.25);
  EXPECT_DOUBLE_EQ(segments[1].color[2], 0.125);
  // Extent is min and max voxel index per axis: label 3 fills x 1 to 3, y 2 to 3 and z 0 to 1;
  // label 7 is the single voxel (4,0,2).
  EXPECT_EQ(segments[0].extent, (std::vector<long long>{ 1, 3, 2, 3, 0, 1 }));
  EXPECT_EQ(segments[1].extent, (std::vector<long long>{ 4, 4, 0, 0, 2, 2 }));
  for (unsigned int s = 0; s < 2; ++s)
  {
    const Image * mask = reader->GetOutput(s);
    EXPECT_DOUBLE_EQ(mask->GetGeometry(0)->GetSpacing()[1], 0.75);
    // Each mask is 1 exactly where the written labels hold that segment's value.
    for (int z = 0; z < 3; ++z)
      for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
          EXPECT_EQ(TestImages::At(mask, x, y, z), TestImages::At(labels, x, y, z) == segments[s].labelValue ? 1 : 0);
  }
}

TEST_F(SegmentationNrrdReaderTest, ExtentsOfScatteredLabelsMatchTheirVoxels)
{
  // Labels in several runs per row, at the rows' ends and with the largest
  // value; each segment's extent against a scan of every voxel.
  const int n[3] = { 13, 7, 5 };
  const auto labelAt = [](int x, int y, int z)
  {
    // Unsigned multiplication wraps modulo 2^32, so the hash is well defined for any coordinates.
    const unsigned int h = (static_cast<unsigned int>(x) * 73856093u) ^ (static_cast<unsigned int>(y) * 19349663u) ^
                           (static_cast<unsigned int>(z) * 83492791u);
    // Three of seven entries are 0, and 255 is the largest uint8 value, so rows have runs of
    // several labels and gaps.
    const int values[] = { 0, 0, 0, 1, 2, 200, 255 };
    return values[h % 7];
  };
  auto labels = TestImages::Make<unsigned char>(n[0], n[1], n[2], labelAt);
  auto descriptor = ResectionProposalDescriptorProperty::New();
  for (int value : { 1, 2, 200, 255 })
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = value;
    d.name = "L" + std::to_string(value);
    descriptor->AddLabelDescriptor(d);
  }
  SegmentationNrrdWriter::Write(labels, *descriptor, Path("scattered.seg.nrrd"));
  auto reader = SegmentationNrrdReader::New();
  reader->SetFileName(Path("scattered.seg.nrrd"));
  reader->Update();
  const auto & segments = reader->GetSegments();
  ASSERT_EQ(segments.size(), 4u);
  for (const auto & segment : segments)
  {
    // Mins start at the size and maxes at -1, so the first matching voxel sets both.
    std::vector<long long> expected = { n[0], -1, n[1], -1, n[2], -1 };
    for (int z = 0; z < n[2]; ++z)
      for (int y = 0; y < n[1]; ++y)
        for (int x = 0; x < n[0]; ++x)
          if (labelAt(x, y, z) == segment.labelValue)
          {
            const int at[3] = { x, y, z };
            for (int a = 0; a < 3; ++a)
            {
              // For example, a voxel at x 4 after one at x 9 lowers the x minimum to 4 and leaves
              // the maximum at 9.
              expected[2 * a] = std::min<long long>(expected[2 * a], at[a]);
              expected[2 * a + 1] = std::max<long long>(expected[2 * a + 1], at[a]);
            }
          }
    EXPECT_EQ(segment.extent, expected) << segment.name;
  }
}
} // namespace
} // namespace vemo
