/*
 * Checks that the margin algorithm turns a segmentation into an unsigned char mask of the voxels
 * whose centres lie within a margin in millimetres of an object voxel centre. The MarginRun
 * fixture puts a named group node into a data storage. Grow sets the group's data and "Margin",
 * then starts the run by setting "Input", waits for the worker and takes the group's newest
 * derivation as the result. The parameterised cases compare every voxel with a closed-form
 * distance to a box. Random nodule clusters and a real tumour mask are compared with brute-force
 * or k-d tree nearest distances through CompareWithExactDistances. Further tests cover the node's
 * name and properties, the default margin, refused inputs and when the algorithm is ready to run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <vector>

#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <nanoflann.hpp>

#include "vemoAddMarginToSegmentation.h"
#include "vemoSafetyMarginImageFilter.h"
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
    // The group's name goes into the result node's name, as NodeNameAndProperties checks.
    group->SetName("Tumor");
    storage->Add(group);
    // Both the storage and the group node are set here; ReadyOnlyWithInputImageAndGroupNode shows
    // that without a group node the algorithm is not ready to run.
    margin->SetDataStorage(storage);
    margin->SetGroupNode(group);
  }

  /** Runs through the trigger parameter and the worker thread; the new node's
   * image, or null when the run failed or added no node. */
  Image::Pointer
  Grow(Image * segmentation, float millimetres)
  {
    // The group node carries the segmentation as its data before the run is triggered.
    group->SetData(segmentation);
    // "Margin" is set before "Input" because setting "Input" is what starts the run.
    margin->SetParameter("Margin", millimetres);
    // Counting the nodes before the trigger lets the test tell whether this run added one.
    const std::size_t before = storage->GetAll()->size();
    margin->SetPointerParameter("Input", segmentation);
    // Blocks until the worker has finished. The success flag is kept for tests that check a failed
    // run.
    succeeded = margin->WaitForCompletion();
    // Only exactly one new node counts as a result; a run that failed or added no node returns
    // null.
    if (storage->GetAll()->size() != before + 1)
    {
      return nullptr;
    }
    // Kept in the fixture so tests can read the result node's name, properties and sources.
    node = storage->GetDerivations(group)->back();
    // Also null when the node's data is not an Image.
    return dynamic_cast<Image *>(node->GetData());
  }

  DataStorage::Pointer storage = DataStorage::New();
  DataNode::Pointer group = DataNode::New();
  AddMarginToSegmentation::Pointer margin = AddMarginToSegmentation::New();
  DataNode::Pointer node;
  bool succeeded = false;
};

// Inclusive box of voxel indices: both lower and upper belong to it, so lower equal to upper is a
// single voxel.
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

// One parameterised case: grid size, spacing in mm, object box and margin in mm. The
// segmentation's component type and its inside and outside values are given as doubles for Make to
// convert.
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
    // Because the box is axis-aligned, clamping each index into it gives the nearest box voxel
    // axis by axis. For example, index 18 against a box of 15..15 with spacing 0.5 gives 1.5 mm.
    const int nearest = std::min(std::max(index[a], c.object.lower[a]), c.object.upper[a]);
    const double d = (index[a] - nearest) * c.spacing[a];
    squared += d * d;
  }
  // Uses <= so a centre exactly at the margin is included. With margin 0 only the object itself
  // remains.
  return std::sqrt(squared) <= c.margin;
}

class MarginCases
  : public MarginRun
  , public testing::WithParamInterface<MarginCase>
{
};

TEST_P(MarginCases, GrowsByTheMarginUpToTheImageBorder)
{
  const MarginCase & c = GetParam();
  Image::Pointer segmentation;
  // DispatchPixelType calls the lambda with a value of the C++ type that matches c.type, so one
  // case body builds images of every component type listed.
  DispatchPixelType(PixelType(c.type),
                    [&](auto pixel)
                    {
                      using T = decltype(pixel);
                      segmentation = TestImages::Make<T>(c.dims[0],
                                                         c.dims[1],
                                                         c.dims[2],
                                                         [&](int x, int y, int z)
                                                         { return c.object.Contains(x, y, z) ? c.inside : c.outside; });
                    });
  segmentation->SetSpacing(MakeVector(c.spacing[0], c.spacing[1], c.spacing[2]));
  // A non-zero origin checks that the result keeps the input's geometry and is not reset to zero.
  Point3D origin;
  origin[0] = -12.5;
  origin[1] = 40.0;
  origin[2] = 7.0;
  segmentation->SetOrigin(origin);

  Image::Pointer result = Grow(segmentation, c.margin);
  // On failure the algorithm's last error is printed.
  ASSERT_TRUE(result) << margin->GetLastError();
  // The image reached through the new node is the same object the algorithm reports as its result.
  EXPECT_EQ(result, margin->GetResultImage());
  // The output is unsigned char whatever the input type, including float, double and signed types.
  EXPECT_EQ(result->GetPixelType(), MakePixelType<unsigned char>());
  EXPECT_EQ(result->GetGeometry()->GetOrigin(), origin);
  EXPECT_EQ(result->GetGeometry()->GetSpacing(), segmentation->GetGeometry()->GetSpacing());
  for (int a = 0; a < 3; ++a)
  {
    ASSERT_EQ(result->GetDimension(a), c.dims[a]);
  }
  // Only the first five wrong voxels are reported one by one. The final check still counts all of
  // them.
  std::size_t wrong = 0;
  for (int z = 0; z < static_cast<int>(c.dims[2]); ++z)
    for (int y = 0; y < static_cast<int>(c.dims[1]); ++y)
      for (int x = 0; x < static_cast<int>(c.dims[0]); ++x)
      {
        const double expected = WithinMargin(c, x, y, z) ? 1.0 : 0.0;
        // Because of &&, wrong is only incremented for voxels that differ.
        if (At(result, x, y, z) != expected && ++wrong <= 5)
        {
          ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << ") is " << At(result, x, y, z) << ", expected "
                        << expected;
        }
      }
  EXPECT_EQ(wrong, 0u);
}

// AnisotropicBall: with spacing 0.5, 1, 2 mm a 4 mm margin reaches 8 voxels along x, 4 along y and
// 2 along z. MarginWiderThanTheImage uses 1e30, so every voxel is expected to be 1.
// FloatHalfCountsAsForeground treats 0.5 as object, and NegativeVoxelsAreBackground treats -1000
// as background. Each test is named after its case.
INSTANTIATE_TEST_SUITE_P(AddMarginToSegmentation,
                         MarginCases,
                         testing::Values(MarginCase{ "OneVoxelBall",
                                                     { 31, 31, 31 },
                                                     { 1, 1, 1 },
                                                     { { 15, 15, 15 }, { 15, 15, 15 } },
                                                     10.0f,
                                                     PixelType::UChar,
                                                     1,
                                                     0 },
                                         MarginCase{ "AnisotropicBall",
                                                     { 21, 13, 9 },
                                                     { 0.5, 1, 2 },
                                                     { { 10, 6, 4 }, { 10, 6, 4 } },
                                                     4.0f,
                                                     PixelType::UChar,
                                                     1,
                                                     0 },
                                         MarginCase{ "ZeroMarginIsTheObject",
                                                     { 12, 12, 12 },
                                                     { 1, 1, 1 },
                                                     { { 3, 4, 5 }, { 5, 5, 6 } },
                                                     0.0f,
                                                     PixelType::UChar,
                                                     1,
                                                     0 },
                                         MarginCase{ "TouchingFirstSlice",
                                                     { 20, 20, 20 },
                                                     { 1, 1, 1 },
                                                     { { 8, 8, 0 }, { 10, 10, 1 } },
                                                     3.0f,
                                                     PixelType::Short,
                                                     1,
                                                     0 },
                                         MarginCase{ "TouchingLastSlice",
                                                     { 20, 20, 20 },
                                                     { 1, 1, 1 },
                                                     { { 8, 8, 18 }, { 10, 10, 19 } },
                                                     3.0f,
                                                     PixelType::Short,
                                                     1,
                                                     0 },
                                         MarginCase{ "CloserToLowerEndThanThePadding",
                                                     { 20, 20, 20 },
                                                     { 1, 1, 1 },
                                                     { { 2, 9, 2 }, { 3, 10, 3 } },
                                                     5.0f,
                                                     PixelType::Int,
                                                     1,
                                                     0 },
                                         MarginCase{ "CloserToUpperEndThanThePadding",
                                                     { 20, 20, 20 },
                                                     { 1, 1, 1 },
                                                     { { 9, 16, 16 }, { 10, 16, 16 } },
                                                     3.0f,
                                                     PixelType::UInt,
                                                     1,
                                                     0 },
                                         MarginCase{ "InTwoCorners",
                                                     { 16, 16, 16 },
                                                     { 0.7, 0.7, 1 },
                                                     { { 0, 14, 0 }, { 1, 15, 15 } },
                                                     2.0f,
                                                     PixelType::UShort,
                                                     1,
                                                     0 },
                                         MarginCase{ "FloatHalfCountsAsForeground",
                                                     { 15, 15, 15 },
                                                     { 1, 1, 1 },
                                                     { { 7, 7, 7 }, { 7, 7, 7 } },
                                                     2.5f,
                                                     PixelType::Float,
                                                     0.5,
                                                     0 },
                                         MarginCase{ "NegativeVoxelsAreBackground",
                                                     { 15, 15, 15 },
                                                     { 1, 1, 1 },
                                                     { { 6, 7, 7 }, { 7, 7, 7 } },
                                                     2.0f,
                                                     PixelType::Double,
                                                     1,
                                                     -1000 },
                                         MarginCase{ "MarginWiderThanTheImage",
                                                     { 10, 9, 8 },
                                                     { 1, 1, 1 },
                                                     { { 2, 2, 2 }, { 2, 2, 2 } },
                                                     1e30f,
                                                     PixelType::UChar,
                                                     1,
                                                     0 },
                                         MarginCase{ "SignedCharLabels",
                                                     { 15, 15, 15 },
                                                     { 1, 1, 1 },
                                                     { { 6, 7, 7 }, { 7, 8, 7 } },
                                                     3.0f,
                                                     PixelType::Char,
                                                     5,
                                                     0 }),
                         [](const testing::TestParamInfo<MarginCase> & info) { return std::string(info.param.name); });

TEST_F(MarginRun, NodeNameAndProperties)
{
  // Every case runs on the same fixture, so each Grow adds another node below the same group.
  struct Case
  {
    const char * groupName; // null: the group node has no name
    float margin;
    const char * expected;
  };
  // The margin appears in the name without trailing zeros: 10 and 7.5, not 10.0 and 7.50.
  const Case cases[] = { { "Tumor", 10.0f, "Safety margin for 'Tumor' (10 mm)" },
                         { "Liver lesion", 7.5f, "Safety margin for 'Liver lesion' (7.5 mm)" },
                         { nullptr, 2.5f, "Safety margin (2.5 mm)" } };
  Image::Pointer segmentation =
    TestImages::Make<unsigned char>(9, 9, 9, [](int x, int y, int z) { return x == 4 && y == 4 && z == 4 ? 1 : 0; });
  for (const Case & c : cases)
  {
    if (c.groupName != nullptr)
    {
      group->SetName(c.groupName);
    }
    else
    {
      // Removing the "name" property leaves the group without a name. The expected node name then
      // has no quoted part.
      group->GetPropertyList()->DeleteProperty("name");
    }
    ASSERT_TRUE(Grow(segmentation, c.margin)) << c.expected;
    EXPECT_EQ(node->GetName(), c.expected);
    // value starts out true, so reading false proves the property was set to false and not just
    // left alone.
    bool value = true;
    EXPECT_TRUE(node->GetBoolProperty("visible", value));
    EXPECT_FALSE(value);
    EXPECT_TRUE(node->GetBoolProperty("binary", value) && value);
    EXPECT_TRUE(node->GetBoolProperty("segmentation", value) && value);
    // The result node's first source in the storage is the group node.
    EXPECT_EQ(storage->GetSources(node)->front(), group);
  }
}

TEST_F(MarginRun, DefaultMarginIsTenMillimetres)
{
  float value = 0.0f;
  // value starts at 0, so the equality shows that the default was read.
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
  // The run fails with a message about the missing foreground and adds no node. Only the group
  // node stays in the storage, and no result image is kept.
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
  // Run is called directly here instead of through the "Input" trigger. A NaN margin is refused as
  // not finite.
  EXPECT_FALSE(margin->Run());
  EXPECT_NE(margin->GetLastError().find("no finite number"), std::string::npos);

  auto flat = Image::New();
  const unsigned int dims[2] = { 8, 8 };
  // A two-dimensional image is refused with a message that names the accepted dimension.
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  EXPECT_FALSE(Grow(flat, 2.0f));
  EXPECT_EQ(margin->GetLastError(), "Dimension 2 is not in (3)");
  // None of the refused runs added a node.
  EXPECT_EQ(storage->GetAll()->size(), 1u);
}

TEST_F(MarginRun, ReadyOnlyWithInputImageAndGroupNode)
{
  // A freshly made algorithm has no input image yet.
  EXPECT_FALSE(margin->ReadyToRun());
  margin->SetGroupNode(nullptr);
  margin->SetPointerParameter("Input", TestImages::Make<unsigned char>(3, 3, 3, [](int, int, int) { return 1; }));
  EXPECT_FALSE(margin->ReadyToRun());
  margin->SetGroupNode(group);
  EXPECT_TRUE(margin->ReadyToRun());
  // Waits for the run started by setting "Input" before that parameter is replaced.
  margin->WaitForCompletion();
  // A DataNode is no image, so the algorithm is no longer ready.
  margin->SetPointerParameter("Input", DataNode::New());
  EXPECT_FALSE(margin->ReadyToRun());
}

/** Where a margin image disagrees with exact distances: voxels whose centre
 * lies within the margin but are 0 (missing), and voxels beyond it that are 1
 * (extra). Centres within a billionth of the margin of its edge count either
 * way. */
struct Disagreement
{
  // Counted without tolerance: every voxel whose exact distance is at most the margin.
  std::size_t within = 0;
  std::size_t missing = 0;
  std::size_t extra = 0;
};

/** Compares result with the distances that nearestSquared(x, y, z) gives (the
 * squared distance in mm from voxel (x, y, z) to the nearest object voxel
 * centre, 0 inside the object). */
template<class NearestSquared>
Disagreement
CompareWithExactDistances(const Image * result, double margin, NearestSquared nearestSquared)
{
  Disagreement d;
  const int n[3] = { static_cast<int>(result->GetDimension(0)),
                     static_cast<int>(result->GetDimension(1)),
                     static_cast<int>(result->GetDimension(2)) };
  // The tolerance scales with the margin but is at least 1e-9 mm; a 10 mm margin gives 1e-8 mm.
  const double tolerance = 1e-9 * std::max(1.0, margin);
  // Walks the unsigned char buffer directly, with x varying fastest, which matches the loop order
  // below.
  const auto * voxel = static_cast<const unsigned char *>(const_cast<Image *>(result)->GetData());
  for (int z = 0; z < n[2]; ++z)
    for (int y = 0; y < n[1]; ++y)
      for (int x = 0; x < n[0]; ++x, ++voxel)
      {
        const double distance = std::sqrt(nearestSquared(x, y, z));
        const bool grown = *voxel > 0;
        d.within += distance <= margin;
        // Missing counts only centres clearly inside the margin, and extra counts only centres
        // clearly beyond it, so rounding at the edge fails neither check.
        d.missing += distance <= margin - tolerance && !grown;
        d.extra += distance > margin + tolerance && grown;
      }
  return d;
}

/** Voxel centres of an object in millimetres (index times spacing). */
struct Centres
{
  std::vector<std::array<double, 3>> points;

  // These three members are the dataset interface that the nanoflann adaptor calls.
  std::size_t
  kdtree_get_point_count() const
  {
    return points.size();
  }
  double
  kdtree_get_pt(std::size_t i, std::size_t axis) const
  {
    return points[i][axis];
  }
  // Returning false makes nanoflann compute the bounding box itself.
  template<class Box>
  bool
  kdtree_get_bbox(Box &) const
  {
    return false;
  }
};

struct IrregularCase
{
  const char * name;
  // Seeds the Mersenne Twister, so each case always builds the same cluster.
  unsigned int seed;
  int nodules;
  double spacing[3];
  float margin;
};

// Lets googletest print a parameter by its name instead of its bytes.
void
PrintTo(const IrregularCase & c, std::ostream * os)
{
  *os << c.name;
}

class IrregularShapes : public testing::TestWithParam<IrregularCase>
{
};

/** Clusters of small nodules (balls of 0.8 to 3.3 voxels, flattened across
 * the slices, overlapping at random) on anisotropic grids, grown by the plain
 * filter (no data storage) and compared with a brute-force distance to every
 * object voxel. The first two clusters are shapes on which an approximate
 * (Danielsson) distance map misses a voxel within the margin. */
TEST_P(IrregularShapes, NoVoxelWithinTheMarginIsMissing)
{
  const IrregularCase & c = GetParam();
  constexpr int nx = 40, ny = 40, nz = 12;
  std::mt19937 random(c.seed);
  // Centres are kept at least 5 voxels from the x and y borders and 2 from the z borders.
  std::uniform_int_distribution<int> randomX(5, nx - 6), randomY(5, ny - 6), randomZ(2, nz - 3);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<unsigned char> object(nx * ny * nz, 0);
  for (int k = 0; k < c.nodules; ++k)
  {
    const double centre[3] = { randomX(random) + unit(random),
                               randomY(random) + unit(random),
                               randomZ(random) + unit(random) };
    // Radii lie between 0.8 and 3.3 voxels.
    const double radius = 0.8 + 2.5 * unit(random);
    for (int z = 0; z < nz; ++z)
      for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
        {
          // Scaling z by 2.8 flattens each nodule across the slices: a radius of 3.3 spans only
          // about 1.2 slices in z.
          const double dx = x - centre[0], dy = y - centre[1], dz = (z - centre[2]) * 2.8;
          if (dx * dx + dy * dy + dz * dz <= radius * radius)
          {
            object[x + nx * (y + ny * z)] = 1;
          }
        }
  }
  // The list of object voxels is what the brute-force distance below runs over.
  std::vector<std::array<int, 3>> voxels;
  for (int z = 0; z < nz; ++z)
    for (int y = 0; y < ny; ++y)
      for (int x = 0; x < nx; ++x)
        if (object[x + nx * (y + ny * z)])
        {
          voxels.push_back({ x, y, z });
        }
  ASSERT_FALSE(voxels.empty());

  Image::Pointer segmentation =
    TestImages::Make<unsigned char>(nx, ny, nz, [&](int x, int y, int z) { return object[x + nx * (y + ny * z)]; });
  segmentation->SetSpacing(MakeVector(c.spacing[0], c.spacing[1], c.spacing[2]));
  // The filter is used on its own, with no data storage or group node.
  auto filter = SafetyMarginImageFilter::New();
  filter->SetInput(segmentation);
  filter->SetMargin(c.margin);
  filter->Update();
  Image::Pointer result = filter->GetOutput();
  ASSERT_EQ(result->GetPixelType(), MakePixelType<unsigned char>());
  EXPECT_EQ(result->GetGeometry()->GetSpacing(), segmentation->GetGeometry()->GetSpacing());

  const Disagreement d = CompareWithExactDistances(result,
                                                   c.margin,
                                                   [&](int x, int y, int z)
                                                   {
                                                     // Brute force: the squared distance in mm to every
                                                     // object voxel, keeping the smallest.
                                                     double best = std::numeric_limits<double>::infinity();
                                                     for (const auto & v : voxels)
                                                     {
                                                       const double dx = (x - v[0]) * c.spacing[0],
                                                                    dy = (y - v[1]) * c.spacing[1],
                                                                    dz = (z - v[2]) * c.spacing[2];
                                                       best = std::min(best, dx * dx + dy * dy + dz * dz);
                                                     }
                                                     return best;
                                                   });
  // The grown region must be larger than the object itself.
  EXPECT_GT(d.within, voxels.size());
  EXPECT_EQ(d.missing, 0u) << "of " << d.within << " voxels within the margin";
  EXPECT_EQ(d.extra, 0u);
}

INSTANTIATE_TEST_SUITE_P(SafetyMarginImageFilter,
                         IrregularShapes,
                         testing::Values(IrregularCase{ "EightNodules", 50, 8, { 0.57, 0.57, 1.6 }, 10.0f },
                                         IrregularCase{ "TwentyFiveNodules", 95, 25, { 0.57, 0.57, 1.6 }, 10.0f },
                                         IrregularCase{ "ThreeMillimetres", 7, 12, { 0.57, 0.57, 1.6 }, 3.0f },
                                         IrregularCase{ "ThickSlicesOddMargin", 3, 10, { 0.7, 0.45, 2.5 }, 4.3f },
                                         IrregularCase{ "Isotropic", 4, 10, { 1.0, 1.0, 1.0 }, 5.0f }),
                         [](const testing::TestParamInfo<IrregularCase> & info)
                         { return std::string(info.param.name); });

TEST(SafetyMarginImageFilter, RefusesWhatItCannotGrow)
{
  auto filter = SafetyMarginImageFilter::New();
  // The filter's default margin is 10.
  EXPECT_EQ(filter->GetMargin(), 10.0);
  filter->SetInput(TestImages::Make<unsigned char>(6, 6, 6, [](int, int, int) { return 0; }));
  // An image without any foreground voxel makes Update throw.
  EXPECT_THROW(filter->Update(), itk::ExceptionObject) << "no foreground voxel";
  filter->SetInput(TestImages::Make<unsigned char>(6, 6, 6, [](int x, int, int) { return x == 2; }));
  // Even with foreground present, an infinite margin makes Update throw.
  filter->SetMargin(std::numeric_limits<double>::infinity());
  EXPECT_THROW(filter->Update(), itk::ExceptionObject) << "no finite margin";
}

/** The real tumour mask grown by 10 mm, with its own 1 mm voxels and with the
 * voxels of a thin-slice CT (0.57 x 0.57 x 1.6 mm), against exact nearest
 * distances from a k-d tree over every tumour voxel centre. */
TEST_F(MarginRun, RealTumourMissesNoVoxelWithinTheMargin)
{
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/tumor.nii.gz";
  // The test is skipped when the shared data file cannot be opened.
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
  const Vector3D fileSpacing = tumour->GetGeometry()->GetSpacing();

  // The same mask is grown twice: once with the file's spacing and once with thin-slice CT
  // spacing.
  for (const Vector3D & spacing : { fileSpacing, MakeVector(0.57, 0.57, 1.6) })
  {
    // The spacing is overwritten on the same image, and Grow hands that image in again.
    tumour->SetSpacing(spacing);
    Image::Pointer result = Grow(tumour, 10.0f);
    ASSERT_TRUE(result) << margin->GetLastError();

    Centres centres;
    double low[3] = { std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max(),
                      std::numeric_limits<double>::max() };
    // The bounding box of the centres in mm starts inverted, so the first centre sets both ends.
    double high[3] = { -low[0], -low[1], -low[2] };
    const auto * voxel = static_cast<const unsigned char *>(tumour->GetData());
    for (int z = 0; z < static_cast<int>(tumour->GetDimension(2)); ++z)
      for (int y = 0; y < static_cast<int>(tumour->GetDimension(1)); ++y)
        for (int x = 0; x < static_cast<int>(tumour->GetDimension(0)); ++x, ++voxel)
          if (*voxel > 0)
          {
            // Centres are index times spacing, without the origin, in the same frame as the
            // queries below.
            centres.points.push_back({ x * spacing[0], y * spacing[1], z * spacing[2] });
            for (int a = 0; a < 3; ++a)
            {
              low[a] = std::min(low[a], centres.points.back()[a]);
              high[a] = std::max(high[a], centres.points.back()[a]);
            }
          }
    ASSERT_GT(centres.points.size(), 100u);
    using KdTree =
      nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Centres>, Centres, 3, std::size_t>;
    // Three dimensions and a maximum leaf size of 10.
    KdTree tree(3, centres, nanoflann::KDTreeSingleIndexAdaptorParams(10));
    tree.buildIndex();
    const Disagreement d =
      CompareWithExactDistances(result,
                                10.0,
                                [&](int x, int y, int z)
                                {
                                  const double query[3] = { x * spacing[0], y * spacing[1], z * spacing[2] };
                                  // Farther from the tumour's box than the margin: farther from the
                                  // tumour as well, no search needed.
                                  double boxSquared = 0.0;
                                  for (int a = 0; a < 3; ++a)
                                  {
                                    const double outside = std::max({ low[a] - query[a], query[a] - high[a], 0.0 });
                                    boxSquared += outside * outside;
                                  }
                                  // The distance to the box is never more than the distance to any
                                  // centre inside it. Beyond 11 mm a voxel is clearly outside the
                                  // 10 mm margin plus tolerance, so the box distance gives the
                                  // same verdict without a search.
                                  if (boxSquared > 11.0 * 11.0)
                                  {
                                    return boxSquared;
                                  }
                                  std::size_t index = 0;
                                  double squared = 0.0;
                                  // With the L2_Simple adaptor, the search returns the squared
                                  // distance to the nearest centre, which is what the comparison
                                  // expects.
                                  tree.knnSearch(query, 1, &index, &squared);
                                  return squared;
                                });
    // The grown region must hold more than twice as many voxels as the tumour.
    EXPECT_GT(d.within, 2 * centres.points.size());
    EXPECT_EQ(d.missing, 0u) << "spacing " << spacing << ": of " << d.within << " voxels within 10 mm";
    EXPECT_EQ(d.extra, 0u) << "spacing " << spacing;
  }
}
} // namespace
} // namespace vemo
