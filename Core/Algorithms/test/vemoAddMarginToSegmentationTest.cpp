#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <vector>

#include <itkImageFileReader.h>
#include <itkImageRegionConstIterator.h>
#include <itkNiftiImageIO.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>

#include "vemoAddMarginToSegmentation.h"
#include "vemoImageCast.h"
#include "vemoLogCapture.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
using TestImages::At;
using TestImages::MakeVector;

/** A storage with a group node holding the segmentation, and the algorithm
 * set up to put its result below it. */
class MarginRun : public testing::Test
{
protected:
  void
  SetUp() override
  {
    group->SetName("Tumor");
    storage->Add(group);
    margin->SetDataStorage(storage);
    margin->SetGroupNode(group);
  }

  /** Runs through the trigger parameter and the worker thread; the new node's
   * image, or null when the run failed or added no node. */
  Image::Pointer
  Grow(Image * segmentation, float millimetres)
  {
    group->SetData(segmentation);
    margin->SetParameter("Margin", millimetres);
    const std::size_t before = storage->GetAll()->size();
    margin->SetPointerParameter("Input", segmentation);
    succeeded = margin->WaitForCompletion();
    if (storage->GetAll()->size() != before + 1)
    {
      return nullptr;
    }
    node = storage->GetDerivations(group)->back();
    return dynamic_cast<Image *>(node->GetData());
  }

  DataStorage::Pointer storage = DataStorage::New();
  DataNode::Pointer group = DataNode::New();
  AddMarginToSegmentation::Pointer margin = AddMarginToSegmentation::New();
  DataNode::Pointer node;
  bool succeeded = false;
};

struct Box
{
  int lower[3];
  int upper[3];
  bool
  Contains(int x, int y, int z) const
  {
    return x >= lower[0] && x <= upper[0] && y >= lower[1] && y <= upper[1] && z >= lower[2] && z <= upper[2];
  }
};

struct MarginCase
{
  const char * name;
  unsigned int dims[3];
  double spacing[3];
  Box object;
  float margin;
  /** Makes the segmentation: `inside` in the object, `outside` elsewhere. */
  PixelType::ComponentType type;
  double inside;
  double outside;
};

/** Expected result: voxels whose centres lie within the margin of a voxel
 * centre of the object (in millimetres), the object included. */
bool
WithinMargin(const MarginCase & c, int x, int y, int z)
{
  const int index[3] = { x, y, z };
  double squared = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    const int nearest = std::min(std::max(index[a], c.object.lower[a]), c.object.upper[a]);
    const double d = (index[a] - nearest) * c.spacing[a];
    squared += d * d;
  }
  return std::sqrt(squared) <= c.margin;
}

class MarginCases
  : public MarginRun
  , public testing::WithParamInterface<MarginCase>
{};

TEST_P(MarginCases, GrowsByTheMarginUpToTheImageBorder)
{
  const MarginCase & c = GetParam();
  Image::Pointer segmentation;
  DispatchPixelType(PixelType(c.type), [&](auto pixel) {
    using T = decltype(pixel);
    segmentation = TestImages::Make<T>(c.dims[0], c.dims[1], c.dims[2], [&](int x, int y, int z) {
      return c.object.Contains(x, y, z) ? c.inside : c.outside;
    });
  });
  segmentation->SetSpacing(MakeVector(c.spacing[0], c.spacing[1], c.spacing[2]));
  Point3D origin;
  origin[0] = -12.5;
  origin[1] = 40.0;
  origin[2] = 7.0;
  segmentation->SetOrigin(origin);

  Image::Pointer result = Grow(segmentation, c.margin);
  ASSERT_TRUE(result) << margin->GetLastError();
  EXPECT_EQ(result, margin->GetResultImage());
  EXPECT_EQ(result->GetPixelType(), MakePixelType<unsigned char>());
  EXPECT_EQ(result->GetGeometry()->GetOrigin(), origin);
  EXPECT_EQ(result->GetGeometry()->GetSpacing(), segmentation->GetGeometry()->GetSpacing());
  for (int a = 0; a < 3; ++a)
  {
    ASSERT_EQ(result->GetDimension(a), c.dims[a]);
  }
  std::size_t wrong = 0;
  for (int z = 0; z < static_cast<int>(c.dims[2]); ++z)
    for (int y = 0; y < static_cast<int>(c.dims[1]); ++y)
      for (int x = 0; x < static_cast<int>(c.dims[0]); ++x)
      {
        const double expected = WithinMargin(c, x, y, z) ? 1.0 : 0.0;
        if (At(result, x, y, z) != expected && ++wrong <= 5)
        {
          ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << ") is " << At(result, x, y, z) << ", expected "
                        << expected;
        }
      }
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(
  AddMarginToSegmentation,
  MarginCases,
  testing::Values(
    MarginCase{ "OneVoxelBall", { 31, 31, 31 }, { 1, 1, 1 }, { { 15, 15, 15 }, { 15, 15, 15 } }, 10.0f, PixelType::UChar, 1, 0 },
    MarginCase{ "AnisotropicBall", { 21, 13, 9 }, { 0.5, 1, 2 }, { { 10, 6, 4 }, { 10, 6, 4 } }, 4.0f, PixelType::UChar, 1, 0 },
    MarginCase{ "ZeroMarginIsTheObject", { 12, 12, 12 }, { 1, 1, 1 }, { { 3, 4, 5 }, { 5, 5, 6 } }, 0.0f, PixelType::UChar, 1, 0 },
    MarginCase{ "TouchingFirstSlice", { 20, 20, 20 }, { 1, 1, 1 }, { { 8, 8, 0 }, { 10, 10, 1 } }, 3.0f, PixelType::Short, 1, 0 },
    MarginCase{ "TouchingLastSlice", { 20, 20, 20 }, { 1, 1, 1 }, { { 8, 8, 18 }, { 10, 10, 19 } }, 3.0f, PixelType::Short, 1, 0 },
    MarginCase{ "CloserToLowerEndThanThePadding", { 20, 20, 20 }, { 1, 1, 1 }, { { 2, 9, 2 }, { 3, 10, 3 } }, 5.0f, PixelType::Int, 1, 0 },
    MarginCase{ "CloserToUpperEndThanThePadding", { 20, 20, 20 }, { 1, 1, 1 }, { { 9, 16, 16 }, { 10, 16, 16 } }, 3.0f, PixelType::UInt, 1, 0 },
    MarginCase{ "InTwoCorners", { 16, 16, 16 }, { 0.7, 0.7, 1 }, { { 0, 14, 0 }, { 1, 15, 15 } }, 2.0f, PixelType::UShort, 1, 0 },
    MarginCase{ "FloatHalfCountsAsForeground", { 15, 15, 15 }, { 1, 1, 1 }, { { 7, 7, 7 }, { 7, 7, 7 } }, 2.5f, PixelType::Float, 0.5, 0 },
    MarginCase{ "NegativeVoxelsAreBackground", { 15, 15, 15 }, { 1, 1, 1 }, { { 6, 7, 7 }, { 7, 7, 7 } }, 2.0f, PixelType::Double, 1, -1000 },
    MarginCase{ "MarginWiderThanTheImage", { 10, 9, 8 }, { 1, 1, 1 }, { { 2, 2, 2 }, { 2, 2, 2 } }, 1e30f, PixelType::UChar, 1, 0 },
    MarginCase{ "SignedCharLabels", { 15, 15, 15 }, { 1, 1, 1 }, { { 6, 7, 7 }, { 7, 8, 7 } }, 3.0f, PixelType::Char, 5, 0 }),
  [](const testing::TestParamInfo<MarginCase> & info) { return std::string(info.param.name); });

TEST_F(MarginRun, NodeNameAndProperties)
{
  struct Case
  {
    const char * groupName; // null: the group node has no name
    float margin;
    const char * expected;
  };
  const Case cases[] = { { "Tumor", 10.0f, "Safety margin for 'Tumor' (10 mm)" },
                         { "Liver lesion", 7.5f, "Safety margin for 'Liver lesion' (7.5 mm)" },
                         { nullptr, 2.5f, "Safety margin (2.5 mm)" } };
  Image::Pointer segmentation = TestImages::Make<unsigned char>(9, 9, 9, [](int x, int y, int z) {
    return x == 4 && y == 4 && z == 4 ? 1 : 0;
  });
  for (const Case & c : cases)
  {
    if (c.groupName != nullptr)
    {
      group->SetName(c.groupName);
    }
    else
    {
      group->GetPropertyList()->DeleteProperty("name");
    }
    ASSERT_TRUE(Grow(segmentation, c.margin)) << c.expected;
    EXPECT_EQ(node->GetName(), c.expected);
    bool value = true;
    EXPECT_TRUE(node->GetBoolProperty("visible", value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(node->GetBoolProperty("binary", value) && value);
    EXPECT_TRUE(node->GetBoolProperty("segmentation", value) && value);
    EXPECT_EQ(storage->GetSources(node)->front(), group);
  }
}

TEST_F(MarginRun, DefaultMarginIsTenMillimetres)
{
  float value = 0.0f;
  margin->GetParameter("Margin", value);
  EXPECT_EQ(value, 10.0f);
  EXPECT_EQ(margin->GetNameOfClass(), std::string("AddMarginToSegmentation"));
}

TEST_F(MarginRun, EmptySegmentationFailsWithoutNode)
{
  LogCapture capture;
  Image::Pointer empty = TestImages::Make<unsigned char>(8, 8, 8, [](int, int, int) { return 0; });
  EXPECT_FALSE(Grow(empty, 5.0f));
  EXPECT_FALSE(succeeded);
  EXPECT_NE(margin->GetLastError().find("no foreground voxel"), std::string::npos) << margin->GetLastError();
  EXPECT_EQ(storage->GetAll()->size(), 1u);
  EXPECT_EQ(margin->GetResultImage(), nullptr);
}

TEST_F(MarginRun, RefusedInputsAndParameters)
{
  LogCapture capture;
  Image::Pointer segmentation = TestImages::Make<unsigned char>(8, 8, 8, [](int x, int, int) { return x == 3; });

  // A margin stored as another type is no "Margin" parameter.
  margin->SetParameter("Margin", 5);
  group->SetData(segmentation);
  margin->SetPointerParameter("Input", segmentation);
  EXPECT_FALSE(margin->WaitForCompletion());
  EXPECT_EQ(margin->GetLastError(), "There is no parameter \"Margin\"");

  margin->SetParameter("Margin", NAN);
  EXPECT_FALSE(margin->Run());
  EXPECT_NE(margin->GetLastError().find("no finite number"), std::string::npos);

  auto flat = Image::New();
  const unsigned int dims[2] = { 8, 8 };
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  EXPECT_FALSE(Grow(flat, 2.0f));
  EXPECT_EQ(margin->GetLastError(), "Dimension 2 is not in (3)");
  EXPECT_EQ(storage->GetAll()->size(), 1u);
}

TEST_F(MarginRun, ReadyOnlyWithInputImageAndGroupNode)
{
  EXPECT_FALSE(margin->ReadyToRun());
  margin->SetGroupNode(nullptr);
  margin->SetPointerParameter("Input", TestImages::Make<unsigned char>(3, 3, 3, [](int, int, int) { return 1; }));
  EXPECT_FALSE(margin->ReadyToRun());
  margin->SetGroupNode(group);
  EXPECT_TRUE(margin->ReadyToRun());
  margin->WaitForCompletion();
  margin->SetPointerParameter("Input", DataNode::New());
  EXPECT_FALSE(margin->ReadyToRun());
}

/** The real tumour mask grown by 10 mm agrees with an independent exact
 * distance map of the whole image. */
TEST_F(MarginRun, RealTumourAgreesWithExactDistanceMap)
{
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/tumor.nii.gz";
  if (!std::ifstream(path).good())
  {
    GTEST_SKIP() << "no shared example data at " << path;
  }
  using MaskType = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<MaskType>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(path);
  reader->Update();
  Image::Pointer tumour = ImportItkImage(reader->GetOutput());

  Image::Pointer result = Grow(tumour, 10.0f);
  ASSERT_TRUE(result) << margin->GetLastError();

  auto exact = itk::SignedMaurerDistanceMapImageFilter<MaskType, itk::Image<float, 3>>::New();
  exact->SetInput(reader->GetOutput());
  exact->SquaredDistanceOff();
  exact->UseImageSpacingOn();
  exact->InsideIsPositiveOff();
  exact->Update();

  MaskType::Pointer grown;
  CastToItkImage(result.GetPointer(), grown);
  itk::ImageRegionConstIterator<itk::Image<float, 3>> distance(exact->GetOutput(), exact->GetOutput()->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<MaskType> object(reader->GetOutput(), reader->GetOutput()->GetLargestPossibleRegion());
  itk::ImageRegionConstIterator<MaskType> voxel(grown, grown->GetLargestPossibleRegion());
  std::size_t objectVoxels = 0, grownVoxels = 0, expectedVoxels = 0, disagreeing = 0;
  for (; !voxel.IsAtEnd(); ++voxel, ++distance, ++object)
  {
    const bool expected = object.Get() > 0 || distance.Get() <= 10.0f;
    objectVoxels += object.Get() > 0;
    grownVoxels += voxel.Get() > 0;
    expectedVoxels += expected;
    if (object.Get() > 0)
    {
      ASSERT_EQ(voxel.Get(), 1) << "the tumour itself is lost";
    }
    disagreeing += (voxel.Get() > 0) != expected;
  }
  ASSERT_GT(objectVoxels, 0u);
  EXPECT_GT(grownVoxels, 2 * objectVoxels);
  // Danielsson's distances are approximate for a few voxels on the rim.
  EXPECT_LT(disagreeing, expectedVoxels / 1000 + 1) << grownVoxels << " against " << expectedVoxels;
}
} // namespace
} // namespace vemo
