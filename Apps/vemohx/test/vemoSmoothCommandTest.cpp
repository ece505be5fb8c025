/*
 * Exercises the smooth command end to end: each test writes an input segmentation into the
 * per-test temporary directory, runs SmoothCommand::Run with --seg and --out, and reads the result
 * back through IOUtil or SegmentationNrrdReader. The expectations pin down a neighbourhood vote: a
 * voxel keeps its label when 18 of the 27 voxels around it share that label, and loses it when
 * only 8 or 1 do. The tests also cover picking one named segment with a "#name" suffix and naming
 * an unnamed label after its value. They also check that a 2D image is refused before any output
 * file exists.
 */
#include <gtest/gtest.h>

#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <sstream>
#include <stdexcept>

#include "vemoIOUtil.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSegmentationNrrdReader.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoSmoothCommand.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;
using TestImages::At;

using SmoothCommandTest = TemporaryDirectoryTest;

TEST_F(SmoothCommandTest, RemovesSpecklesAndKeepsSolidRegionsInTheSameVoxelType)
{
  // A 4x4x4 block of label 3 and, far from it, one lone voxel of label 3.
  auto segmentation = TestImages::Make<short>(12,
                                              10,
                                              9,
                                              [](int x, int y, int z)
                                              {
                                                // Covers x, y and z in 1..4, so inner voxels such as
                                                // (2,2,2) have all 27 neighbours inside the block.
                                                const bool block =
                                                  x >= 1 && x <= 4 && y >= 1 && y <= 4 && z >= 1 && z <= 4;
                                                const bool speck = x == 9 && y == 7 && z == 6;
                                                return block || speck ? 3 : 0;
                                              });
  IOUtil::WriteImage(segmentation, Path("seg.nrrd"));

  std::ostringstream out;
  // The reads below need the output file, so a failed run stops the test here instead of piling up
  // follow-on failures.
  ASSERT_EQ(SmoothCommand::Run({ "--seg", Path("seg.nrrd"), "--out", Path("smooth.nii.gz") }, out), 0);
  const auto smoothed = IOUtil::ReadImage(Path("smooth.nii.gz"));
  // The output is compressed NIfTI, yet the component type must stay short as in the input rather
  // than being converted.
  EXPECT_EQ(smoothed->GetPixelType().GetComponentType(), PixelType::Short);
  EXPECT_EQ(At(smoothed, 9, 7, 6), 0.0) << "the lone voxel is outvoted";
  EXPECT_EQ(At(smoothed, 2, 2, 2), 3.0);
  // Around (1,1,1) each axis spans 0..2 and only 1..2 lies in the block, giving 2 x 2 x 2 = 8.
  EXPECT_EQ(At(smoothed, 1, 1, 1), 0.0) << "a block corner has 8 of 27 block neighbours";
  // Around (2,2,1) x and y span 1..3, all inside the block, and z spans 0..2 with two inside: 3 x
  // 3 x 2 = 18.
  EXPECT_EQ(At(smoothed, 2, 2, 1), 3.0) << "a face voxel has 18 of 27";
}

TEST_F(SmoothCommandTest, ASegmentKeepsItsNameAndColourInASegmentationOutput)
{
  // Two segments in one layer: label 1 a large block, label 2 a 4x4x4 block
  // with a lone voxel beside it.
  auto labels = TestImages::Make<unsigned char>(14,
                                                12,
                                                10,
                                                [](int x, int y, int z)
                                                {
                                                  if (x >= 8 && x <= 11 && y >= 2 && y <= 5 && z >= 2 && z <= 5)
                                                    return 2;
                                                  if (x == 12 && y == 9 && z == 7)
                                                    return 2;
                                                  return x <= 6 ? 1 : 0;
                                                });
  auto descriptor = ResectionProposalDescriptorProperty::New();
  ResectionProposalDescriptorProperty::LabelDescriptor liver;
  liver.label = 1;
  liver.name = "Liver";
  liver.r = 0.75f;
  liver.g = 0.25f;
  liver.b = 0.25f;
  ResectionProposalDescriptorProperty::LabelDescriptor tumour;
  tumour.label = 2;
  tumour.name = "Tumour";
  tumour.r = 0.5f;
  tumour.g = 1.0f;
  tumour.b = 0.0f;
  descriptor->AddLabelDescriptor(liver);
  descriptor->AddLabelDescriptor(tumour);
  SegmentationNrrdWriter::Write(labels, *descriptor, Path("case.seg.nrrd"));

  std::ostringstream out;
  // The "#Tumour" fragment selects the segment by name, so only label 2 is smoothed and written;
  // the liver's label 1 never reaches the output.
  ASSERT_EQ(SmoothCommand::Run({ "--seg", Path("case.seg.nrrd") + "#Tumour", "--out", Path("tumour.seg.nrrd") }, out),
            0);
  const auto segments = SegmentationNrrdReader::ReadSegmentList(Path("tumour.seg.nrrd"));
  ASSERT_EQ(segments.size(), 1u);
  EXPECT_EQ(segments[0].name, "Tumour");
  // The colours 0.5, 1.0 and 0.0 are exact in both float and double, so an exact array comparison
  // holds after the round trip.
  EXPECT_EQ(segments[0].color, (std::array<double, 3>{ { 0.5, 1.0, 0.0 } }));
  // Its voxels are the tumour's, smoothed: the face voxel stays, the lone
  // voxel and the liver are gone.
  const auto mask = SegmentationNrrdReader::ReadSegment(Path("tumour.seg.nrrd"), "Tumour");
  EXPECT_GT(At(mask, 9, 3, 3), 0.0);
  // (9,3,2) lies on the block's face at z = 2 and, like the face voxel in the first test, has 3 x
  // 3 x 2 = 18 tumour neighbours.
  EXPECT_GT(At(mask, 9, 3, 2), 0.0);
  EXPECT_EQ(At(mask, 12, 9, 7), 0.0);
  EXPECT_EQ(At(mask, 3, 3, 3), 0.0);

  // A plain mask without a name still gets the value-named segment.
  IOUtil::WriteImage(TestImages::Make<unsigned char>(6, 6, 6, [](int x, int, int) { return x < 3 ? 1 : 0; }),
                     Path("plain.nrrd"));
  ASSERT_EQ(SmoothCommand::Run({ "--seg", Path("plain.nrrd"), "--out", Path("plain.seg.nrrd") }, out), 0);
  const auto plain = SegmentationNrrdReader::ReadSegmentList(Path("plain.seg.nrrd"));
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_EQ(plain[0].name, "Label 1");
}

TEST_F(SmoothCommandTest, ARefusedImageWritesNothing)
{
  auto flat = Image::New();
  const unsigned int dims[2] = { 5, 5 };
  // A 5 x 5 image with only two dimensions; the command takes three-dimensional input only, as the
  // expected message states.
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  IOUtil::WriteImage(flat, Path("flat.nrrd"));
  std::ostringstream out;
  try
  {
    SmoothCommand::Run({ "--seg", Path("flat.nrrd"), "--out", Path("smooth.nrrd") }, out);
    FAIL() << "no error";
  }
  catch (const std::runtime_error & e)
  {
    EXPECT_NE(std::string(e.what()).find("Dimension 2 is not in (3)"), std::string::npos) << e.what();
  }
  // The check sits after the catch and holds on both paths: the refusal leaves no output file
  // behind.
  EXPECT_FALSE(fs::exists(Path("smooth.nrrd")));
}
} // namespace
} // namespace vemo
