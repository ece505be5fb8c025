/*
 * Tests the resection proposal generator base through LabelImageRPG, a minimal subclass whose
 * GenerateData publishes the organ segmentation unchanged as the proposal, so every expectation
 * follows from the label image fed in. Output 0 is the resection image, and outputs from 1 on hold
 * one surface per label. The descriptor property maps each label to its surface index, name, type,
 * volume and colour. The PublishedProposal fixture runs the generator once on TwoParts(). Later
 * tests change the input and call Update again, checking what a second run replaces, empties or
 * keeps.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vtkPolyData.h>

#include "vemoResectionProposalGeneratorBase.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
using TestImages::At;

/** Publishes its organ segmentation as the proposal; label L is named
 * "Part L", has resection type L and the colour (L/10, 0.5, 1 - L/10). */
class LabelImageRPG : public ResectionProposalGeneratorBase
{
public:
  vemoClassMacro(LabelImageRPG, ResectionProposalGeneratorBase);
  vemoNewMacro(Self);

protected:
  // Declares one required input, the organ segmentation that GenerateData reads.
  LabelImageRPG() { this->SetNumberOfRequiredInputs(1); }

  void
  GenerateData() override
  {
    const Image * labels = this->GetOrganSegmentation();
    // A null segmentation returns before publishing, so outputs and descriptor stay as the
    // previous run left them; RunWithoutInputKeepsTheProposal relies on this early return.
    if (labels == nullptr)
    {
      return;
    }
    // The lambda fills in the fields of each found label that the base does not derive; label 3,
    // for example, gets the name "Part 3", type 3 and colour (0.3, 0.5, 0.7).
    this->PublishResectionProposal(labels,
                                   [](LabelDescriptor & d)
                                   {
                                     d.name = "Part " + std::to_string(d.label);
                                     d.resectionType = d.label;
                                     const double red = d.label / 10.0; // colours arrive as doubles
                                     d.r = static_cast<float>(red);
                                     d.g = 0.5f;
                                     d.b = static_cast<float>(1.0 - red);
                                   });
  }
};

// Bounds are inclusive on all three axes, so x0 = 2, x1 = 5 covers four voxels.
bool
InBox(int x, int y, int z, int x0, int x1, int y0, int y1, int z0, int z1)
{
  return x >= x0 && x <= x1 && y >= y0 && y <= y1 && z >= z0 && z <= z1;
}

/** Label 2 in 4x4x4 voxels, label 3 in 3x4x4 voxels, 0 elsewhere. */
Image::Pointer
TwoParts()
{
  // The image is 12 x 10 x 8 voxels. Label 2 spans x 2..5 and label 3 spans x 6..8, both over y
  // and z 2..5, so the two blocks touch between x = 5 and x = 6.
  Image::Pointer image = TestImages::Make<unsigned short>(12,
                                                          10,
                                                          8,
                                                          [](int x, int y, int z)
                                                          {
                                                            if (InBox(x, y, z, 2, 5, 2, 5, 2, 5))
                                                              return 2;
                                                            if (InBox(x, y, z, 6, 8, 2, 5, 2, 5))
                                                              return 3;
                                                            return 0;
                                                          });
  // The anisotropic spacing makes one voxel 0.8 * 0.8 * 2.0 = 1.28 mm^3, which the volume test
  // relies on.
  image->SetSpacing(TestImages::MakeVector(0.8, 0.8, 2.0));
  return image;
}

TEST(ResectionProposalGenerator, FreshGenerator)
{
  auto generator = LabelImageRPG::New();
  // A fresh generator already has output 0, an uninitialized image, and output 1, the single
  // resection surface, before any input or run.
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 1u);
  EXPECT_EQ(generator->GetRPDescriptor(), nullptr);
  ASSERT_NE(generator->GetResectionImage(), nullptr);
  EXPECT_FALSE(generator->GetResectionImage()->IsInitialized());
  ASSERT_NE(generator->GetResectionSurface(0), nullptr);
  EXPECT_EQ(generator->GetResectionSurface(0), generator->GetOutput(1));
  EXPECT_EQ(generator->GetOrganSegmentation(), nullptr);
  EXPECT_EQ(generator->GetInput(), nullptr);

  Image::Pointer organ = TwoParts();
  generator->SetOrganSegmentation(organ);
  EXPECT_EQ(generator->GetOrganSegmentation(), organ.GetPointer());
  EXPECT_EQ(generator->GetSafetyMargin(), nullptr);
  // Index 5 lies past the inputs and gives null rather than failing.
  EXPECT_EQ(generator->GetInput(5), nullptr);

  // Getters of a wrongly typed input give null rather than a wrong object.
  generator->SetInput(1, Surface::New());
  EXPECT_EQ(generator->GetSafetyMargin(), nullptr);
  // The Surface is still stored at index 1 even though the typed getter rejects it.
  EXPECT_NE(generator->GetInput(1), nullptr);
}

TEST(ResectionProposalGenerator, ResizeOutputsMakesImageAtZeroAndSurfacesElsewhere)
{
  auto generator = LabelImageRPG::New();
  // Asking for four outputs keeps the image at index 0, so three of them are surfaces;
  // MakeOutput(0) likewise builds an Image for that index.
  generator->ResizeOutputs(4);
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 3u);
  EXPECT_NE(dynamic_cast<Image *>(generator->GetOutput(0)), nullptr);
  for (unsigned int i = 0; i < 3; ++i)
  {
    EXPECT_NE(generator->GetResectionSurface(i), nullptr);
  }
  EXPECT_NE(dynamic_cast<Image *>(generator->MakeOutput(0).GetPointer()), nullptr);
}

TEST(ResectionProposalGenerator, GraftOutputTakesTheInformation)
{
  auto generator = LabelImageRPG::New();
  Image::Pointer other = TwoParts();
  // Grafting copies the other image's geometry information, here spacing 0.8, 0.8, 2.0, into the
  // resection image; a null graft is accepted without throwing.
  generator->GraftOutput(other);
  EXPECT_EQ(generator->GetResectionImage()->GetGeometry()->GetSpacing(), other->GetGeometry()->GetSpacing());
  EXPECT_NO_THROW(generator->GraftOutput(nullptr));
}

/** A generator that has published the proposal of TwoParts(). */
class PublishedProposal : public testing::Test
{
protected:
  void
  SetUp() override
  {
    // The generator member is created before SetUp runs, so each test starts from one completed
    // Update on TwoParts().
    labels = TwoParts();
    generator->SetOrganSegmentation(labels);
    generator->Update();
  }
  Image::Pointer labels;
  LabelImageRPG::Pointer generator = LabelImageRPG::New();
};

TEST_F(PublishedProposal, ResectionImageIsACopyOfTheLabelImage)
{
  Image * image = generator->GetResectionImage();
  ASSERT_TRUE(image->IsInitialized());
  // The resection image is a separate object with its own buffer holding the same bytes, so
  // changing it leaves the organ segmentation untouched.
  EXPECT_NE(image, labels.GetPointer());
  EXPECT_EQ(image->GetPixelType(), labels->GetPixelType());
  EXPECT_EQ(image->GetGeometry()->GetSpacing(), labels->GetGeometry()->GetSpacing());
  ASSERT_EQ(image->GetVolumeSizeInBytes(), labels->GetVolumeSizeInBytes());
  EXPECT_EQ(std::memcmp(image->GetData(), labels->GetData(), labels->GetVolumeSizeInBytes()), 0);
  EXPECT_NE(image->GetData(), labels->GetData());
}

TEST_F(PublishedProposal, OneSurfaceAndDescriptorPerLabel)
{
  ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
  ASSERT_NE(descriptor, nullptr);
  ASSERT_EQ(generator->GetNumberOfResectionSurfaces(), 2u);
  // Background 0 gets neither a descriptor nor a surface. Surface indices follow ascending label
  // order: label 2 gets surface 0 and label 3 gets surface 1.
  ASSERT_EQ(descriptor->GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 2, 3 }));

  // Volumes are in ml: 1.28 mm^3 / 1000 = 0.00128 ml per voxel, so label 2 is 64 * 0.00128 =
  // 0.08192 ml and label 3 is 48 * 0.00128 = 0.06144 ml.
  const double voxel = 0.8 * 0.8 * 2.0 / 1000.0;
  struct Expected
  {
    int label;
    double volume;
  };
  const Expected expected[] = { { 2, 64 * voxel }, { 3, 48 * voxel } };
  for (unsigned int i = 0; i < 2; ++i)
  {
    const auto & d = descriptor->GetLabelDescriptor(expected[i].label);
    EXPECT_EQ(d.surfaceIndex, static_cast<int>(i));
    EXPECT_EQ(descriptor->GetLabelForSurfaceIndex(i), expected[i].label);
    EXPECT_EQ(d.name, "Part " + std::to_string(expected[i].label));
    EXPECT_EQ(d.resectionType, expected[i].label);
    EXPECT_DOUBLE_EQ(d.volume, expected[i].volume);
    // Colours are compared as the float the lambda stored; label 2 gives r = 0.2f and b = 0.8f. g
    // is not checked.
    EXPECT_EQ(d.r, static_cast<float>(expected[i].label / 10.0));
    EXPECT_EQ(d.b, static_cast<float>(1.0 - expected[i].label / 10.0));

    Surface * surface = generator->GetResectionSurface(i);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface, generator->GetOutput(i + 1));
    // Each surface reports the generator as its source.
    EXPECT_EQ(surface->GetSource(), generator.GetPointer());
    ASSERT_NE(surface->GetVtkPolyData(), nullptr);
    // A non-empty label must give a mesh with polygons, not only points.
    EXPECT_GT(surface->GetVtkPolyData()->GetNumberOfPolys(), 0);
  }
  // Label 2 lies left of label 3 (x = 2..5 against 6..8, 0.8 mm voxels).
  double left[6], right[6];
  generator->GetResectionSurface(0)->GetVtkPolyData()->GetBounds(left);
  generator->GetResectionSurface(1)->GetVtkPolyData()->GetBounds(right);
  EXPECT_LT(left[0], right[0]);
  EXPECT_LT(left[1], right[1]);
}

TEST_F(PublishedProposal, NextRunReplacesDescriptorAndEmptiesSurfacesItDidNotMake)
{
  // Smart pointers keep the first run's descriptor and second surface alive, so they can be
  // compared after the second run.
  ResectionProposalDescriptorProperty::Pointer first = generator->GetRPDescriptor();
  Surface::Pointer oldSecond = generator->GetResectionSurface(1);

  // An 8 x 8 x 8 image with only label 4, in a 3 x 3 x 3 block at 2..4 with default spacing.
  Image::Pointer single = TestImages::Make<unsigned short>(
    8, 8, 8, [](int x, int y, int z) { return InBox(x, y, z, 2, 4, 2, 4, 2, 4) ? 4 : 0; });
  generator->SetOrganSegmentation(single);
  generator->Update();

  // The second run installs a new descriptor object instead of editing the first, which still
  // lists its two labels.
  ASSERT_NE(generator->GetRPDescriptor(), first.GetPointer());
  EXPECT_EQ(generator->GetRPDescriptor()->GetLabelSet(), (ResectionProposalDescriptorProperty::LabelSet{ 4 }));
  EXPECT_EQ(first->GetNumberOfLabels(), 2u);
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 2u); // the output count never shrinks
  EXPECT_FALSE(generator->GetResectionSurface(0)->IsEmpty());
  // The output count stays at two, so surface 1, which no label filled this time, is replaced by a
  // new empty surface rather than keeping the old mesh of label 3.
  EXPECT_NE(generator->GetResectionSurface(1), oldSecond.GetPointer());
  EXPECT_TRUE(generator->GetResectionSurface(1)->IsEmpty());
  // The resection image takes the new input's size, 8 instead of 12 along x.
  EXPECT_EQ(generator->GetResectionImage()->GetDimension(0), 8u);
}

TEST_F(PublishedProposal, LabelImageWithoutLabels)
{
  // An all-zero unsigned char image of 5 x 6 x 7 has no labels, so the descriptor exists but is
  // empty, and both surfaces left from the first run are emptied.
  Image::Pointer empty = TestImages::Make<unsigned char>(5, 6, 7, [](int, int, int) { return 0; });
  generator->SetOrganSegmentation(empty);
  generator->Update();
  ASSERT_NE(generator->GetRPDescriptor(), nullptr);
  EXPECT_EQ(generator->GetRPDescriptor()->GetNumberOfLabels(), 0u);
  EXPECT_EQ(generator->GetResectionImage()->GetDimension(2), 7u);
  // The resection image copies the new pixel type, unsigned char instead of unsigned short.
  EXPECT_EQ(generator->GetResectionImage()->GetPixelType(), MakePixelType<unsigned char>());
  EXPECT_EQ(generator->GetNumberOfResectionSurfaces(), 2u);
  EXPECT_TRUE(generator->GetResectionSurface(0)->IsEmpty());
  EXPECT_TRUE(generator->GetResectionSurface(1)->IsEmpty());
}

TEST_F(PublishedProposal, RunWithoutInputKeepsTheProposal)
{
  ResectionProposalDescriptorProperty::Pointer descriptor = generator->GetRPDescriptor();
  // With the segmentation cleared, GenerateData returns early. The descriptor object and the
  // resection image from TwoParts() stay, and voxel (3,3,3) still reads label 2.
  generator->SetOrganSegmentation(nullptr);
  generator->Update();
  EXPECT_EQ(generator->GetRPDescriptor(), descriptor.GetPointer());
  EXPECT_EQ(At(generator->GetResectionImage(), 3, 3, 3), 2.0);
}
} // namespace
} // namespace vemo
