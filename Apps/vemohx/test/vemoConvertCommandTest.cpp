// `vemohx convert`: conversions between the formats the host reads and
// writes. Expected voxels, points and segments come from the fixtures' own
// bytes or from ITK's and VTK's readers, not from our converter.
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkImageFileWriter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSTLReader.h>
#include <vtkSphereSource.h>
#include <vtkXMLPolyDataWriter.h>

#include "vemoCommandLine.h"
#include "vemoConvertCommand.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoSegmentationNrrdReader.h"
#include "vemoTreeCommand.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSummary.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

// Matches the sizes "4 3 2" in every NRRD header below, with x varying fastest: voxel i sits at x
// = i % 4, y = (i / 4) % 3, z = i / 12, so voxel 13 is (1, 0, 1).
constexpr unsigned int Voxels = 4 * 3 * 2;

/** A segmentation NRRD of 4 x 3 x 2 voxels written byte by byte: `layers`
 * bytes per voxel (the layer axis first) and the segment fields given. */
std::string
SegNrrd(unsigned int layers,
        const std::string & fields,
        const std::function<unsigned char(unsigned int, unsigned int)> & value)
{
  // With more than one layer, the layer axis comes first as a fourth dimension of kind "list", and
  // its space direction is "none" because it has no extent in space.
  std::string header = "NRRD0004\ntype: uint8\n";
  header += layers > 1 ? "dimension: 4\nsizes: " + std::to_string(layers) + " 4 3 2\nkinds: list domain domain domain\n"
                       : "dimension: 3\nsizes: 4 3 2\n";
  header += "space: left-posterior-superior\nspace directions: " + std::string(layers > 1 ? "none " : "") +
            "(0.5,0,0) (0,2,0) (0,0,3)\nspace origin: (10,-20,30)\nencoding: raw\n" + fields + "\n";
  // Raw voxel bytes follow the blank line that ends the header, and each voxel's layer bytes are
  // written together so the layer axis varies fastest; two layers give 48 bytes.
  std::string voxels;
  for (unsigned int i = 0; i < Voxels; ++i)
  {
    for (unsigned int layer = 0; layer < layers; ++layer)
    {
      // A lambda that returns bool yields 0 or 1 here, which is how the two-layer fixtures mark
      // membership.
      voxels += static_cast<char>(value(i, layer));
    }
  }
  return header + voxels;
}

/** Liver (label 3) in voxels 0-9, tumour (label 7) in 10-13: one layer. */
unsigned char
LiverAndTumourVoxel(unsigned int i, unsigned int)
{
  // Voxels 0-9 give 3, voxels 10-13 give 7 and the other ten give 0; the layer argument is
  // ignored, so this suits one layer only.
  return i < 10 ? 3 : i < 14 ? 7 : 0;
}

// With one layer holding both segments, the label values 3 and 7 tell the segments apart, and the
// colours let the tests check they survive.
const std::string LiverAndTumour = "Segment0_Name:=Liver\nSegment0_LabelValue:=3\nSegment0_Color:=0.8 0.2 0.2\n"
                                   "Segment1_Name:=Tumour\nSegment1_LabelValue:=7\nSegment1_Color:=0.1 0.9 0.3\n";
// Gives only names and layers, with no label values, so each segment's voxels carry whatever byte
// its layer holds, which is 1 in the tests below.
const std::string TwoLayers = "Segment0_Name:=Liver\nSegment0_Layer:=0\nSegment1_Name:=Tumour\nSegment1_Layer:=1\n";

/** A short image of 4 x 3 x 2 voxels, value x - 2y + 100z - 50, on a rotated
 * grid, as a NRRD written byte by byte. */
std::string
ShortNrrd()
{
  // The int16 bytes need the endian field. The space directions rotate the grid: the first index
  // axis steps 0.5 along +y and the second steps 2 along -x.
  std::string bytes = "NRRD0004\ntype: int16\nendian: little\ndimension: 3\nsizes: 4 3 2\n"
                      "space: left-posterior-superior\nspace directions: (0,0.5,0) (-2,0,0) (0,0,3)\n"
                      "space origin: (10,-20,30)\nencoding: raw\n\n";
  for (int z = 0; z < 2; ++z)
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 4; ++x)
      {
        // Values run from -54 (x 0, y 2, z 0) to 53 (x 3, y 0, z 1); for example, x 3, y 2, z 1
        // gives 3 - 4 + 100 - 50 = 49.
        const auto value = static_cast<std::int16_t>(x - 2 * y + 100 * z - 50);
        // Appends the value's two bytes as they lie in memory.
        bytes.append(reinterpret_cast<const char *>(&value), 2);
      }
  return bytes;
}

using DoubleImage = itk::Image<double, 3>;

/** An image file read by ITK's own reader. */
DoubleImage::Pointer
ReadWithItk(const std::string & file)
{
  // Registers the framework's IO factories so the reader can use them for the formats under test.
  RegisterFrameworkIOFactories();
  // Reading every file into double pixels lets one comparison cover the int16, uint8 and label
  // images alike.
  auto reader = itk::ImageFileReader<DoubleImage>::New();
  reader->SetFileName(file);
  reader->Update();
  return reader->GetOutput();
}

std::vector<double>
VoxelsOf(const DoubleImage * image)
{
  const double * buffer = image->GetBufferPointer();
  // Copies the voxels in buffer order, x fastest, with as many values as the largest possible
  // region holds.
  return std::vector<double>(buffer, buffer + image->GetLargestPossibleRegion().GetNumberOfPixels());
}

class ConvertCommandTest : public TemporaryDirectoryTest
{
protected:
  // Runs the command in-process and expects exit status 0. Exceptions pass through to the caller,
  // and the refusal tests rely on that.
  std::string
  Convert(const std::vector<std::string> & arguments)
  {
    std::ostringstream out;
    EXPECT_EQ(ConvertCommand::Run(arguments, out), 0);
    return out.str();
  }
};

TEST_F(ConvertCommandTest, ImagesKeepVoxelsAndGeometryInEveryImageFormat)
{
  WriteBytes(Path("ct.nrrd"), ShortNrrd());
  for (const char * name : { "ct.nii.gz", "ct.nii", "ct.mha", "ct.mhd", "ct2.nrrd", "ct.nhdr" })
  {
    SCOPED_TRACE(name);
    // Each format is converted from the same source NRRD, so a failure points at that one writer
    // or reader.
    EXPECT_EQ(Convert({ Path("ct.nrrd"), Path(name) }), "image written to " + Path(name) + "\n");
    const auto image = ReadWithItk(Path(name));
    const std::vector<double> voxels = VoxelsOf(image);
    ASSERT_EQ(voxels.size(), Voxels);
    for (unsigned int i = 0; i < Voxels; ++i)
    {
      // Reverses the buffer order that ShortNrrd wrote, so each voxel is checked against its own
      // formula value.
      const int x = i % 4, y = (i / 4) % 3, z = i / 12;
      EXPECT_EQ(voxels[i], x - 2 * y + 100 * z - 50) << i;
    }
    // The header's axes: spacing 0.5 along +y, 2 along -x, 3 along +z.
    EXPECT_NEAR(image->GetSpacing()[0], 0.5, 1e-6);
    EXPECT_NEAR(image->GetSpacing()[1], 2.0, 1e-6);
    EXPECT_NEAR(image->GetSpacing()[2], 3.0, 1e-6);
    // ITK keeps each space direction's length as spacing and its unit vector as a direction
    // column. (0,0.5,0) gives column 0 = (0,1,0), hence [1][0] = 1, and (-2,0,0) gives [0][1] =
    // -1.
    EXPECT_NEAR(image->GetDirection()[1][0], 1.0, 1e-6);
    EXPECT_NEAR(image->GetDirection()[0][1], -1.0, 1e-6);
    EXPECT_NEAR(image->GetDirection()[2][2], 1.0, 1e-6);
    // The header's space is left-posterior-superior, which is ITK's own frame, so the origin reads
    // back unchanged.
    EXPECT_NEAR(image->GetOrigin()[0], 10.0, 1e-5);
    EXPECT_NEAR(image->GetOrigin()[1], -20.0, 1e-5);
    EXPECT_NEAR(image->GetOrigin()[2], 30.0, 1e-5);
  }
}

TEST_F(ConvertCommandTest, ASegmentationBecomesOneLabelImage)
{
  WriteBytes(Path("case.seg.nrrd"), SegNrrd(1, LiverAndTumour, LiverAndTumourVoxel));

  // Into a plain image: the label values stay, one line says what is lost.
  const std::string said = Convert({ Path("case.seg.nrrd"), Path("labels.nii.gz") });
  // The line lists each segment's label value and name in segment order, and warns that names and
  // colours are lost.
  EXPECT_EQ(said,
            "2 segments written to " + Path("labels.nii.gz") +
              " as label values only (3 \"Liver\", 7 \"Tumour\"): the format keeps no names and colours\n");
  // The expected voxels come from the same function that wrote the fixture, so a plain image keeps
  // the raw values 3 and 7.
  std::vector<double> expected;
  for (unsigned int i = 0; i < Voxels; ++i)
  {
    expected.push_back(LiverAndTumourVoxel(i, 0));
  }
  EXPECT_EQ(VoxelsOf(ReadWithItk(Path("labels.nii.gz"))), expected);

  // Into a segmentation: names, label values and colours stay.
  EXPECT_EQ(Convert({ Path("case.seg.nrrd"), Path("copy.seg.nrrd") }),
            "segmentation written to " + Path("copy.seg.nrrd") + "\n");
  // Segments are compared by index, so the copy must keep the file order Segment0, Segment1.
  const auto segments = SegmentationNrrdReader::ReadSegmentList(Path("copy.seg.nrrd"));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].name, "Liver");
  EXPECT_EQ(segments[0].labelValue, 3);
  EXPECT_NEAR(segments[0].color[0], 0.8, 1e-3);
  EXPECT_EQ(segments[1].name, "Tumour");
  EXPECT_EQ(segments[1].labelValue, 7);
  EXPECT_NEAR(segments[1].color[1], 0.9, 1e-3);
  // The copy keeps the original label values and is not renumbered.
  EXPECT_EQ(VoxelsOf(ReadWithItk(Path("copy.seg.nrrd"))), expected);

  // One segment, named by option or after '#': a mask of 0 and 1.
  for (const auto & arguments :
       std::vector<std::vector<std::string>>{ { Path("case.seg.nrrd"), Path("tumour.nii"), "--segment", "Tumour" },
                                              { Path("case.seg.nrrd") + "#Tumour", Path("tumour.nii") } })
  {
    // Both ways of naming the segment print the same line; the chosen segment becomes a mask that
    // is 1 where label 7 was and 0 elsewhere, reported with value 1.
    EXPECT_EQ(Convert(arguments),
              "1 segment written to " + Path("tumour.nii") +
                " as label values only (1 \"Tumour\"): the format keeps no names and colours\n");
    const std::vector<double> mask = VoxelsOf(ReadWithItk(Path("tumour.nii")));
    for (unsigned int i = 0; i < Voxels; ++i)
    {
      EXPECT_EQ(mask[i], LiverAndTumourVoxel(i, 0) == 7 ? 1.0 : 0.0) << i;
    }
  }
  // A single segment written to a segmentation keeps its name and colour.
  EXPECT_EQ(Convert({ Path("case.seg.nrrd"), Path("tumour.seg.nrrd"), "--segment", "Tumour" }),
            "segmentation written to " + Path("tumour.seg.nrrd") + "\n");
  const auto tumour = SegmentationNrrdReader::ReadSegmentList(Path("tumour.seg.nrrd"));
  ASSERT_EQ(tumour.size(), 1u);
  EXPECT_EQ(tumour[0].name, "Tumour");
  EXPECT_NEAR(tumour[0].color[1], 0.9, 1e-3);
}

TEST_F(ConvertCommandTest, LayersBecomeOneLabelImageOnlyWithoutOverlap)
{
  // Both layers use label 1: numbered 1 and 2 in file order.
  WriteBytes(
    Path("apart.seg.nrrd"),
    SegNrrd(2, TwoLayers, [](unsigned int i, unsigned int layer) { return layer == 0 ? i < 6 : i >= 10 && i < 14; }));
  // Both layers hold 1, so their own values are not distinct and the segments are numbered 1 and 2
  // in file order to share one label image.
  EXPECT_EQ(Convert({ Path("apart.seg.nrrd"), Path("renumbered.seg.nrrd") }),
            "2 segments written to " + Path("renumbered.seg.nrrd") +
              " with new label values (1 \"Liver\", 2 \"Tumour\"): their own were not distinct values from 1 to 255\n");
  const std::vector<double> voxels = VoxelsOf(ReadWithItk(Path("renumbered.seg.nrrd")));
  for (unsigned int i = 0; i < Voxels; ++i)
  {
    // Voxels 0-5 were the liver and become 1, voxels 10-13 were the tumour and become 2, and the
    // others stay 0.
    EXPECT_EQ(voxels[i], i < 6 ? 1.0 : i >= 10 && i < 14 ? 2.0 : 0.0) << i;
  }

  // Liver in voxels 0-11, tumour in 8-15: 4 voxels in both.
  WriteBytes(
    Path("overlap.seg.nrrd"),
    SegNrrd(2, TwoLayers, [](unsigned int i, unsigned int layer) { return layer == 0 ? i < 12 : i >= 8 && i < 16; }));
  // Overlap is refused whether the target is a plain image or a segmentation.
  for (const char * name : { "overlap.nii.gz", "overlap2.seg.nrrd" })
  {
    SCOPED_TRACE(name);
    try
    {
      Convert({ Path("overlap.seg.nrrd"), Path(name) });
      ADD_FAILURE() << "overlapping segments were converted";
    }
    catch (const std::runtime_error & e)
    {
      // Liver covers 0-11 and tumour covers 8-15, so they share voxels 8, 9, 10 and 11, which
      // gives the count of 4.
      EXPECT_NE(std::string(e.what()).find("segments \"Liver\" and \"Tumour\" overlap in 4 voxels"), std::string::npos)
        << e.what();
    }
    // A refused conversion must leave no partial output behind.
    EXPECT_FALSE(fs::exists(Path(name)));
  }
  // One at a time they convert.
  Convert({ Path("overlap.seg.nrrd"), Path("liver.nii.gz"), "--segment", "Liver" });
  // Extracting the liver alone is allowed; its mask is 1 in voxels 0-11 and 0 elsewhere, so the
  // values sum to 12.
  double sum = 0.0;
  for (const double v : VoxelsOf(ReadWithItk(Path("liver.nii.gz"))))
  {
    sum += v;
  }
  EXPECT_EQ(sum, 12.0);
}

TEST_F(ConvertCommandTest, ALabelImageBecomesASegmentationOfNamedLabels)
{
  // Labels as short voxels, written by ITK.
  auto labels = itk::Image<short, 3>::New();
  // Origin, spacing and direction keep ITK's defaults, because only the voxel values matter here.
  labels->SetRegions(itk::Image<short, 3>::SizeType{ { 4, 3, 2 } });
  labels->Allocate();
  for (unsigned int i = 0; i < Voxels; ++i)
  {
    labels->GetBufferPointer()[i] = LiverAndTumourVoxel(i, 0);
  }
  RegisterFrameworkIOFactories();
  auto writer = itk::ImageFileWriter<itk::Image<short, 3>>::New();
  writer->SetInput(labels);
  writer->SetFileName(Path("labels.nii.gz"));
  writer->Update();

  // Label values without names are named "Label N" after their value. Background 0 makes no
  // segment, so 3 and 7 give two.
  Convert({ Path("labels.nii.gz"), Path("labels.seg.nrrd") });
  const auto segments = SegmentationNrrdReader::ReadSegmentList(Path("labels.seg.nrrd"));
  ASSERT_EQ(segments.size(), 2u);
  EXPECT_EQ(segments[0].name, "Label 3");
  EXPECT_EQ(segments[1].name, "Label 7");
  EXPECT_EQ(segments[1].labelValue, 7);

  // A CT's values are no labels.
  WriteBytes(Path("ct.nrrd"), ShortNrrd());
  // The CT is int16 and holds negative values down to -54, so it is not a label image and must be
  // refused.
  try
  {
    Convert({ Path("ct.nrrd"), Path("ct.seg.nrrd") });
    ADD_FAILURE() << "a CT became a segmentation";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find("holds 3D labels of whole numbers from 0 to 255"), std::string::npos)
      << e.what();
  }
  EXPECT_FALSE(fs::exists(Path("ct.seg.nrrd")));
}

TEST_F(ConvertCommandTest, WhatTheTargetCannotHoldIsRefusedAndNothingIsWritten)
{
  WriteBytes(Path("ct.nrrd"), ShortNrrd());
  WriteBytes(Path("case.seg.nrrd"), SegNrrd(1, LiverAndTumour, LiverAndTumourVoxel));
  VesselTreeFiles::Write(testtrees::MakeTree({ { 1, -1 }, { 2, 0 } }), Path("tree.ves"));
  WriteBytes(Path("points.mps"),
             "<point_set_file><point_set><point><id>0</id><x>1</x><y>2</y><z>3</z></point>"
             "</point_set></point_set_file>");
  struct Refusal
  {
    std::string input;
    std::string output;
    std::vector<std::string> options;
    bool usage;
    std::string message;
  };
  // Each row gives the input, the output, any extra options, whether a UsageError is expected, and
  // a fragment of the message.
  const Refusal cases[] = {
    { "ct.nrrd", "ct.png", {}, false, "a .png file holds one 2D image, and this image is 3D (4 x 3 x 2)" },
    { "tree.ves", "tree.nii.gz", {}, false, "holds images, not a vessel tree" },
    { "ct.nrrd", "ct.stl", {}, false, "holds surfaces, not an image" },
    { "case.seg.nrrd", "case.vtk", {}, false, "holds surfaces, not a segmentation" },
    { "points.mps", "points.swc", {}, false, "holds vessel trees, not a point set" },
    { "ct.nrrd", "ct.xyz", {}, true, "unknown output format of" },
    { "ct.nrrd", "ct.nii", { "--segment", "Liver" }, true, "--segment needs a segmentation" },
  };
  for (const Refusal & c : cases)
  {
    SCOPED_TRACE(c.output);
    std::vector<std::string> arguments = { Path(c.input), Path(c.output) };
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    std::string error;
    // Stays false unless a UsageError is caught, which separates usage refusals from refusals
    // about content.
    bool usage = false;
    try
    {
      Convert(arguments);
    }
    catch (const UsageError & e)
    {
      usage = true;
      error = e.what();
    }
    catch (const std::runtime_error & e)
    {
      error = e.what();
    }
    EXPECT_EQ(usage, c.usage) << error;
    // If nothing is thrown, error stays empty and this check fails, because every expected
    // fragment is non-empty.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(Path(c.output)));
  }
}

TEST_F(ConvertCommandTest, AOneSliceImageBecomesAPng)
{
  // A 4 x 3 x 1 uint8 image with no space fields and values 0, 20, ..., 220, all of which fit in a
  // byte.
  std::string bytes = "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 4 3 1\nencoding: raw\n\n";
  for (unsigned int i = 0; i < 12; ++i)
  {
    bytes += static_cast<char>(20 * i);
  }
  WriteBytes(Path("slice.nrrd"), bytes);
  Convert({ Path("slice.nrrd"), Path("slice.png") });
  RegisterFrameworkIOFactories();
  // Read back as a 2D image, since the single slice became one 2D PNG of 12 pixels in the same
  // order.
  auto reader = itk::ImageFileReader<itk::Image<double, 2>>::New();
  reader->SetFileName(Path("slice.png"));
  reader->Update();
  ASSERT_EQ(reader->GetOutput()->GetLargestPossibleRegion().GetNumberOfPixels(), 12u);
  for (unsigned int i = 0; i < 12; ++i)
  {
    EXPECT_EQ(reader->GetOutput()->GetBufferPointer()[i], 20.0 * i) << i;
  }
}

TEST_F(ConvertCommandTest, TreesSurfacesAndPointSetsGoThroughTheirWriters)
{
  // A tree: the same file as `tree convert` writes.
  VesselTreeFiles::Write(testtrees::MakeTree({ { 1, -1, 2, 1, 2, true, { { 0, 0, 1, 4 }, { 0, 0, 3, 4 } } },
                                               { 2, 0, 2, 1, 1, true, { { 0, 0, 3, 1 }, { 0, 2, 3, 1 } } } }),
                         Path("tree.ves"));
  // The generic convert goes through the same SWC writer as `tree convert`, as the byte comparison
  // below checks.
  EXPECT_EQ(Convert({ Path("tree.ves"), Path("tree.swc") }), "vessel tree written to " + Path("tree.swc") + "\n");
  std::ostringstream ignored;
  TreeCommand::Run({ "convert", Path("tree.ves"), Path("tree2.swc") }, ignored);
  EXPECT_EQ(ReadBytes(Path("tree.swc")), ReadBytes(Path("tree2.swc")));
  std::istringstream swc(ReadBytes(Path("tree.swc")));
  long samples = 0;
  for (std::string line; std::getline(swc, line);)
  {
    // Counts the sample lines, those neither empty nor starting with '#', which should equal the
    // tree's element count.
    samples += !line.empty() && line[0] != '#';
  }
  EXPECT_EQ(samples, VesselTreeSummary::Of(VesselTreeFiles::Read(Path("tree.ves"))).elements);

  // A surface written by VTK, read back by VTK.
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(7.0);
  sphere->SetCenter(1, 2, 3);
  sphere->Update();
  vtkNew<vtkXMLPolyDataWriter> vtp;
  vtp->SetInputData(sphere->GetOutput());
  vtp->SetFileName(Path("sphere.vtp").c_str());
  vtp->Write();
  EXPECT_EQ(Convert({ Path("sphere.vtp"), Path("sphere.stl") }), "surface written to " + Path("sphere.stl") + "\n");
  vtkNew<vtkSTLReader> stl;
  stl->SetFileName(Path("sphere.stl").c_str());
  stl->Update();
  // A sphere source produces triangles, so the STL should hold one facet per polygon.
  EXPECT_EQ(stl->GetOutput()->GetNumberOfCells(), sphere->GetOutput()->GetNumberOfPolys());
  double expected[6], bounds[6];
  sphere->GetOutput()->GetBounds(expected);
  stl->GetOutput()->GetBounds(bounds);
  for (int i = 0; i < 6; ++i)
  {
    // The bounds match within 1e-5, allowing for single-precision coordinates in STL.
    EXPECT_NEAR(bounds[i], expected[i], 1e-5) << i;
  }

  // A point set into comma-separated values.
  WriteBytes(Path("points.mps"),
             "<point_set_file><point_set><point><id>0</id><x>1.5</x><y>-2</y><z>30</z></point>"
             "<point><id>1</id><x>4</x><y>5.25</y><z>-6</z></point></point_set></point_set_file>");
  EXPECT_EQ(Convert({ Path("points.mps"), Path("points.csv") }), "point set written to " + Path("points.csv") + "\n");
  std::istringstream csv(ReadBytes(Path("points.csv")));
  std::vector<std::vector<double>> points;
  std::string line;
  std::getline(csv, line);
  // The first line is the header, and one line per point follows in id order.
  EXPECT_EQ(line, "x,y,z");
  while (std::getline(csv, line))
  {
    // Commas become spaces so the stream can read three numbers.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream numbers(line);
    double x, y, z;
    // A line that does not hold three numbers is skipped, so only point rows are collected.
    if (numbers >> x >> y >> z)
    {
      points.push_back({ x, y, z });
    }
  }
  EXPECT_EQ(points, (std::vector<std::vector<double>>{ { 1.5, -2, 30 }, { 4, 5.25, -6 } }));
}
} // namespace
} // namespace vemo
