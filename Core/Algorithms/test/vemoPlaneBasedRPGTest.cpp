/*
 * Tests the plane based resection proposal generator. Given an organ segmentation and a clipping
 * plane, Update splits the organ into a resected and a remaining part. It reports each part in a
 * descriptor with name, type, colour, volume and surface index, and it writes a label image.
 * BoxOrgan gives a box organ with unequal voxel spacing, so volumes depend on the spacing. CutAt
 * makes a sagittal plane at an index position, and ExpectParts checks that exactly one entry of
 * each part exists with the right values. A run without a plane or with a 2D segmentation must
 * warn and leave the output empty, even after an earlier good run.
 */
#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include "vemoLogCapture.h"
#include "vemoPlaneBasedRPG.h"
#include "vemoPlaneGeometry.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
/** A 10 x 8 x 6 voxel box of organ (value `organValue`) inside a 16 x 12 x 10
 * image of 0.5 x 1 x 2 mm voxels. */
template<typename T>
Image::Pointer
BoxOrgan(int organValue = 1)
{
  // The organ spans x 3..12, y 2..9 and z 2..7, that is 10 x 8 x 6 = 480 voxels.
  Image::Pointer image = TestImages::Make<T>(
    16,
    12,
    10,
    [&](int x, int y, int z) { return x >= 3 && x <= 12 && y >= 2 && y <= 9 && z >= 2 && z <= 7 ? organValue : 0; });
  image->SetSpacing(TestImages::MakeVector(0.5, 1.0, 2.0));
  return image;
}

/** The plane across image axis 0 at index position `x`. */
PlaneGeometry::Pointer
CutAt(const Image * image, double x, bool frontSide = true)
{
  auto plane = PlaneGeometry::New();
  plane->InitializeStandardPlane(image->GetGeometry(0), PlaneGeometry::Sagittal, x, frontSide);
  return plane;
}

// One voxel is 0.5 x 1 x 2 = 1 cubic millimetre, which is 0.001 ml.
const double VoxelMl = 0.5 * 1.0 * 2.0 / 1000.0;

void
ExpectParts(PlaneBasedRPG * generator, double resectedMl, double remainingMl)
{
  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  // One surface is expected for each of the two parts.
  ASSERT_EQ(generator->GetNumberOfResectionSurfaces(), 2u);
  unsigned int seen = 0;
  for (const auto & d : descriptor->GetLabelDesriptorSet())
  {
    // Type 3 marks the resected part, drawn red, and type 2 the remaining part, drawn blue.
    const bool resected = d.resectionType == 3;
    EXPECT_EQ(d.name, resected ? "Resected part" : "Remaining part");
    EXPECT_EQ(d.resectionType, resected ? 3 : 2);
    EXPECT_EQ(d.r, resected ? 1.0f : 0.0f);
    EXPECT_EQ(d.g, 0.0f);
    EXPECT_EQ(d.b, resected ? 0.0f : 1.0f);
    EXPECT_NEAR(d.volume, resected ? resectedMl : remainingMl, 1e-9);
    const Surface * surface = generator->GetResectionSurface(d.surfaceIndex);
    ASSERT_NE(surface, nullptr);
    ASSERT_NE(surface->GetVtkPolyData(), nullptr);
    EXPECT_GT(surface->GetVtkPolyData()->GetNumberOfPoints(), 0);
    // Bit 1 records a resected entry and bit 2 a remaining one; two entries of the same kind would
    // leave a bit unset and miss the final 3.
    seen |= resected ? 1u : 2u;
  }
  EXPECT_EQ(seen, 3u);
}

TEST(PlaneBasedRPG, FreshGeneratorWithoutGeometryStaysEmptyAndWarns)
{
  LogCapture capture;
  auto generator = PlaneBasedRPG::New();
  EXPECT_STREQ(generator->GetNameOfClass(), "PlaneBasedRPG");
  generator->SetOrganSegmentation(BoxOrgan<unsigned char>());
  generator->Update();
  EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
  // Without a plane, no descriptor is made and the resection image stays uninitialised.
  EXPECT_FALSE(generator->GetResectionImage()->IsInitialized());
  EXPECT_TRUE(capture.HasWarning("there is no clipping geometry"));
}

TEST(PlaneBasedRPG, CutsTheOrganIntoResectedAndRemainingPart)
{
  // Organ columns x = 3..12; the plane at x = 7.5 leaves 5 columns on each
  // side, at x = 5.5 three columns below and seven above. The part above the
  // plane (towards larger x) is resected unless the geometry is inverted.
  const double column = 8 * 6 * VoxelMl;
  struct Case
  {
    const char * what;
    double position;
    bool frontSide;
    bool invert;
    double resected;
    double remaining;
  };
  // With frontSide false and invert true, the result matches the first off-centre case, so turning
  // the plane's normal round does not change which side is resected here.
  const Case cases[] = {
    { "middle", 7.5, true, true, 5 * column, 5 * column },
    { "off centre", 5.5, true, true, 7 * column, 3 * column },
    { "off centre inverted", 5.5, true, false, 3 * column, 7 * column },
    { "normal turned round", 5.5, false, true, 7 * column, 3 * column },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto generator = PlaneBasedRPG::New();
    const Image::Pointer organ = BoxOrgan<unsigned char>();
    generator->SetOrganSegmentation(organ);
    generator->SetClippingGeometry(CutAt(organ, c.position, c.frontSide));
    generator->SetInvertGeometry(c.invert);
    generator->Update();
    ExpectParts(generator, c.resected, c.remaining);
    // The label image: every organ voxel is labelled, the background stays 0.
    const Image * labels = generator->GetResectionImage();
    // (0, 0, 0) is background, while (3, 2, 2) and (12, 9, 7) are opposite organ corners, on
    // different sides of both planes, so their labels must differ.
    EXPECT_EQ(TestImages::At(labels, 0, 0, 0), 0.0);
    EXPECT_NE(TestImages::At(labels, 3, 2, 2), 0.0);
    EXPECT_NE(TestImages::At(labels, 12, 9, 7), 0.0);
    EXPECT_NE(TestImages::At(labels, 3, 2, 2), TestImages::At(labels, 12, 9, 7));
  }
}

TEST(PlaneBasedRPG, SixteenBitScalarSegmentationIsAccepted)
{
  auto generator = PlaneBasedRPG::New();
  // The organ value 1000 in a 16-bit image still has to count as organ, giving the same 5 and 5
  // column split as the 8-bit case.
  const Image::Pointer organ = BoxOrgan<unsigned short>(1000);
  generator->SetOrganSegmentation(organ);
  generator->SetClippingGeometry(CutAt(organ, 7.5));
  generator->SetInvertGeometry(true);
  generator->Update();
  ExpectParts(generator, 5 * 8 * 6 * VoxelMl, 5 * 8 * 6 * VoxelMl);
}

TEST(PlaneBasedRPG, RunThatCannotBeDoneEmptiesTheEarlierResult)
{
  const Image::Pointer organ = BoxOrgan<unsigned char>();
  auto flatImage = Image::New();
  const unsigned int dimensions[2] = { 16, 12 };
  // A 16 x 12 image with only two dimensions, which the generator must reject.
  flatImage->Initialize(MakePixelType<unsigned char>(), 2, dimensions);
  struct Case
  {
    const char * what;
    bool dropGeometry;
    const Image * segmentation;
    const char * warning;
  };
  const Case cases[] = {
    { "geometry removed", true, organ, "no clipping geometry" },
    { "2D segmentation", false, flatImage, "not 3-dimensional" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    LogCapture capture;
    auto generator = PlaneBasedRPG::New();
    generator->SetOrganSegmentation(organ);
    generator->SetClippingGeometry(CutAt(organ, 7.5));
    // The first run has valid input and must succeed without warnings, so any emptiness after the
    // second run comes from that run.
    generator->Update();
    ASSERT_NE(generator->GetRPDescriptor(), nullptr);
    EXPECT_TRUE(capture.Warnings().empty());

    // Only the first case removes the plane; the second keeps the plane and swaps in the 2D
    // segmentation.
    if (c.dropGeometry)
      generator->SetClippingGeometry(nullptr);
    generator->SetOrganSegmentation(c.segmentation);
    generator->Update();
    EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
    EXPECT_FALSE(generator->GetResectionImage()->IsInitialized());
    // Surfaces may still exist after a failed run, but each must have no data or no points.
    for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
    {
      const vtkPolyData * polyData = generator->GetResectionSurface(i)->GetVtkPolyData();
      EXPECT_TRUE(polyData == nullptr || const_cast<vtkPolyData *>(polyData)->GetNumberOfPoints() == 0) << i;
    }
    EXPECT_TRUE(capture.HasWarning(c.warning));
  }
}
} // namespace
} // namespace vemo
