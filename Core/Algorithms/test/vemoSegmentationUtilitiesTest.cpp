/*
 * Tests two sink algorithms that put their result below a group node in a data storage.
 * MedianFilterAlgorithm smooths an image with a 3x3x3 median into a new hidden node, and
 * ShowSegmentationAsBinary shows the input image as a linked binary overlay. The SinkRun fixture
 * gives both the same storage, group node and run path: setting the "Input" pointer parameter
 * starts a run, and WaitForCompletion reports whether it succeeded. Median results are checked
 * voxel by voxel against BruteForceMedian for each listed pixel type. The overlay tests check node
 * properties, which property objects the overlay shares with the group node, and which parameters
 * must exist before a run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <vector>

#include "vemoColorProperty.h"
#include "vemoImageAccess.h"
#include "vemoLogCapture.h"
#include "vemoMedianFilterAlgorithm.h"
#include "vemoShowSegmentationAsBinary.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
using TestImages::At;

/** The median of the 27 voxels around (x, y, z), indices outside the image
 * taken from the nearest voxel inside. */
double
BruteForceMedian(const Image * image, int x, int y, int z)
{
  const int size[3] = { static_cast<int>(image->GetDimension(0)),
                        static_cast<int>(image->GetDimension(1)),
                        static_cast<int>(image->GetDimension(2)) };
  // Clamping repeats the border voxel: at x = 0 the neighbour x = -1 reads x = 0 again, so edge
  // voxels still see 27 values.
  auto clamp = [&](int v, int axis) { return std::min(std::max(v, 0), size[axis] - 1); };
  std::vector<double> values;
  for (int dz = -1; dz <= 1; ++dz)
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        values.push_back(At(image, clamp(x + dx, 0), clamp(y + dy, 1), clamp(z + dz, 2)));
  // Of 27 values the median is the 14th smallest, index 13; nth_element places it there without
  // sorting the rest.
  std::nth_element(values.begin(), values.begin() + 13, values.end());
  return values[13];
}

/** A storage holding a group node with the segmentation, and a sink set up
 * to put its result below that node. */
template<typename TAlgorithm>
class SinkRun : public testing::Test
{
protected:
  void
  SetUp() override
  {
    // The group must be in the storage before a run, since results are added as its derivations.
    storage->Add(group);
    algorithm->SetDataStorage(storage);
    algorithm->SetGroupNode(group);
  }

  /** Sets "Input", which starts the run, and delivers the result. */
  bool
  RunOn(Image * image)
  {
    // The group node gets the image as its data before Input is set, so it already holds it when
    // the run starts.
    group->SetData(image);
    algorithm->SetPointerParameter("Input", image);
    // Returns false for a failed run; GetLastError then holds the reason.
    return algorithm->WaitForCompletion();
  }

  std::size_t
  NodesBelowGroup() const
  {
    // Counts the derivations of the group in the storage, which is where each run adds its nodes.
    return storage->GetDerivations(group)->size();
  }

  DataStorage::Pointer storage = DataStorage::New();
  DataNode::Pointer group = DataNode::New();
  typename TAlgorithm::Pointer algorithm = TAlgorithm::New();
};

using MedianRun = SinkRun<MedianFilterAlgorithm>;
using BinaryRun = SinkRun<ShowSegmentationAsBinary>;

Image::Pointer
RandomImage(PixelType::ComponentType type, unsigned int seed)
{
  // A fixed seed gives the same voxels on every run, and values 0..4 produce many ties that the
  // median must handle.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> value(0, 4);
  Image::Pointer image;
  // DispatchPixelType calls the generic lambda with a value of the C++ type for the component
  // type, so one body builds a 7 x 6 x 5 image of each type.
  DispatchPixelType(PixelType(type),
                    [&](auto pixel)
                    {
                      using T = decltype(pixel);
                      image = TestImages::Make<T>(7, 6, 5, [&](int, int, int) { return value(random); });
                    });
  return image;
}

class MedianVoxelTypes
  : public MedianRun
  , public testing::WithParamInterface<PixelType::ComponentType>
{
};

TEST_P(MedianVoxelTypes, EveryVoxelIsTheMedianOfItsNeighbourhood)
{
  Image::Pointer input = RandomImage(GetParam(), 11);
  // The non-zero origin and anisotropic spacing must pass through to the result unchanged.
  Point3D origin;
  origin[0] = -3.0;
  origin[1] = 8.5;
  origin[2] = 100.0;
  input->SetOrigin(origin);
  input->SetSpacing(TestImages::MakeVector(0.7, 0.8, 2.5));
  group->SetName("Liver");

  ASSERT_TRUE(RunOn(input)) << algorithm->GetLastError();
  const Image * result = algorithm->GetResultImage();
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->GetPixelType(), input->GetPixelType());
  EXPECT_EQ(result->GetGeometry()->GetOrigin(), origin);
  EXPECT_EQ(result->GetGeometry()->GetSpacing(), input->GetGeometry()->GetSpacing());
  std::size_t wrong = 0;
  for (int z = 0; z < 5; ++z)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 7; ++x)
      {
        const double expected = BruteForceMedian(input, x, y, z);
        // && evaluates ++wrong only for a mismatch, so at most the first five are reported while
        // wrong still counts them all for the check below.
        if (At(result, x, y, z) != expected && ++wrong <= 5)
        {
          ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << ") is " << At(result, x, y, z) << ", expected "
                        << expected;
        }
      }
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(SegmentationUtilities,
                         MedianVoxelTypes,
                         testing::Values(PixelType::Int,
                                         PixelType::UInt,
                                         PixelType::Short,
                                         PixelType::UShort,
                                         PixelType::Char,
                                         PixelType::UChar,
                                         PixelType::Double,
                                         PixelType::Float));

TEST_F(MedianRun, AddsOneInvisibleNodeSharingTheGroupsSegmentationProperties)
{
  group->SetName("Tumor");
  group->SetBoolProperty("segmentation", true);
  group->SetBoolProperty("binary", true);
  // Only the centre voxel (2,2,2) is 1; every other voxel is 0.
  auto image = TestImages::Make<unsigned char>(5, 5, 5, [](int x, int y, int z) { return x == 2 && y == 2 && z == 2; });

  ASSERT_TRUE(RunOn(image)) << algorithm->GetLastError();
  ASSERT_EQ(NodesBelowGroup(), 1u);
  const DataNode::Pointer node = storage->GetDerivations(group)->front();
  // The node is named after the group with " median" appended and is hidden. Its segmentation and
  // binary properties are the group's own property objects, not copies.
  EXPECT_EQ(node->GetName(), "Tumor median");
  EXPECT_FALSE(node->IsVisible(nullptr));
  EXPECT_EQ(node->GetProperty("segmentation"), group->GetProperty("segmentation"));
  EXPECT_EQ(node->GetProperty("binary"), group->GetProperty("binary"));
  // The lone foreground voxel is outvoted by its 26 neighbours.
  const auto * result = dynamic_cast<Image *>(node->GetData());
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(At(result, 2, 2, 2), 0.0);

  ASSERT_TRUE(RunOn(image));
  EXPECT_EQ(NodesBelowGroup(), 2u) << "every run adds a node";
}

TEST_F(MedianRun, AGroupWithoutNameGivesSomeImageMedianWithoutSegmentationProperties)
{
  ASSERT_TRUE(RunOn(RandomImage(PixelType::Short, 3))) << algorithm->GetLastError();
  ASSERT_EQ(NodesBelowGroup(), 1u);
  const DataNode::Pointer node = storage->GetDerivations(group)->front();
  // Without a group name the node is called "some image median". The group has no segmentation or
  // binary property, so the node has none either.
  EXPECT_EQ(node->GetName(), "some image median");
  EXPECT_FALSE(node->IsVisible(nullptr));
  EXPECT_EQ(node->GetProperty("segmentation"), nullptr);
  EXPECT_EQ(node->GetProperty("binary"), nullptr);
}

TEST_F(MedianRun, RefusedInputFailsTheRunAndAddsNothing)
{
  LogCapture log;
  auto flat = Image::New();
  const unsigned int dims[2] = { 4, 4 };
  // A 4 x 4 two-dimensional image is refused because the filter accepts only three dimensions. The
  // run fails, logs, and leaves the group without derivations.
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  EXPECT_FALSE(RunOn(flat));
  EXPECT_NE(algorithm->GetLastError().find("Dimension 2 is not in (3)"), std::string::npos)
    << algorithm->GetLastError();
  EXPECT_TRUE(log.HasLog("MedianFilterAlgorithm failed"));
  EXPECT_EQ(NodesBelowGroup(), 0u);
}

TEST_F(MedianRun, ReadinessNeedsAnImageAndAGroupNodeAndTheInputParameter)
{
  // Nothing has been set yet, so there is no Input and the algorithm is not ready.
  EXPECT_FALSE(algorithm->ReadyToRun()) << "empty input";
  group->SetData(RandomImage(PixelType::UChar, 1));
  // With an image as Input but the group node cleared, the algorithm is still not ready and no run
  // has started.
  algorithm->SetGroupNode(nullptr);
  algorithm->SetPointerParameter("Input", group->GetData());
  EXPECT_FALSE(algorithm->ReadyToRun()) << "no group node";
  EXPECT_FALSE(algorithm->IsRunning());
  algorithm->SetGroupNode(group);
  // Restoring the group node makes the algorithm ready; WaitForCompletion then lets any started
  // run finish before the next step.
  EXPECT_TRUE(algorithm->ReadyToRun());
  algorithm->WaitForCompletion();

  // "Input" replaced by a parameter that holds no pointer: setting it asks
  // ReadyToRun, which refuses it.
  try
  {
    algorithm->SetParameter("Input", 3);
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument & e)
  {
    EXPECT_STREQ(e.what(), "There is no parameter \"Input\"");
  }
}

TEST_F(BinaryRun, FirstRunCreatesTheLinkedOverlayLaterRunsOnlyReplaceItsData)
{
  group->SetName("Liver");
  group->SetColor(0.2f, 0.6f, 0.9f);
  // "Show result" must be set before a run; without it the run throws, as
  // MissingShowResultLeavesTheGroupNodeAlone checks.
  algorithm->SetParameter("Show result", true);
  Image::Pointer first = RandomImage(PixelType::UChar, 5);

  ASSERT_TRUE(RunOn(first)) << algorithm->GetLastError();
  ASSERT_EQ(NodesBelowGroup(), 1u);
  const DataNode::Pointer node = storage->GetDerivations(group)->front();
  EXPECT_EQ(node, algorithm->GetBinaryNode());
  // The overlay node holds the input image itself, the same object, not a copy.
  EXPECT_EQ(node->GetData(), first.GetPointer());

  const std::string name = node->GetName();
  // The name is "BinaryImage_" followed by eight characters, and the FILENAME property repeats it
  // with ".pic" appended.
  EXPECT_EQ(name.rfind("BinaryImage_", 0), 0u) << name;
  EXPECT_EQ(name.size(), std::string("BinaryImage_").size() + 8);
  std::string fileName;
  EXPECT_TRUE(node->GetStringProperty("FILENAME", fileName));
  EXPECT_EQ(fileName, name + ".pic");
  bool flag = false;
  EXPECT_TRUE(node->GetBoolProperty("binary", flag) && flag);
  EXPECT_TRUE(node->GetBoolProperty("segmentation", flag) && flag);
  EXPECT_TRUE(node->GetBoolProperty("showVolume", flag) && flag);
  int layer = 0;
  EXPECT_TRUE(node->GetIntProperty("layer", layer));
  // The overlay sits on layer 50 with opacity 0.15.
  EXPECT_EQ(layer, 50);
  float opacity = 0.0f;
  EXPECT_TRUE(node->GetOpacity(opacity));
  EXPECT_FLOAT_EQ(opacity, 0.15f);
  EXPECT_TRUE(node->IsVisible(nullptr)) << "\"Show result\" is true and visibility is not synchronised";

  // Colour and volume are the group node's property objects; the group node
  // got a volume of 0 and a link to the overlay.
  EXPECT_EQ(node->GetProperty("color"), group->GetProperty("color"));
  float volume = -1.0f;
  EXPECT_TRUE(group->GetFloatProperty("volume", volume));
  EXPECT_EQ(volume, 0.0f);
  EXPECT_EQ(node->GetProperty("volume"), group->GetProperty("volume"));
  // The group finds its overlay through the "Binary segmentation" smart-pointer property.
  const auto * link = dynamic_cast<SmartPointerProperty *>(group->GetProperty("Binary segmentation"));
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->GetSmartPointer(), node.GetPointer());

  // A second run reuses the same node and name and only swaps its data for the new image, so the
  // group still has one derivation.
  Image::Pointer second = RandomImage(PixelType::UChar, 6);
  ASSERT_TRUE(RunOn(second));
  ASSERT_EQ(NodesBelowGroup(), 1u);
  EXPECT_EQ(storage->GetDerivations(group)->front(), node);
  EXPECT_EQ(node->GetData(), second.GetPointer());
  EXPECT_EQ(node->GetName(), name);
}

TEST_F(BinaryRun, WithoutGroupColourTheOverlayIsRedAndHiddenUnlessShown)
{
  algorithm->SetParameter("Show result", false);
  group->SetVisibility(true);
  ASSERT_TRUE(RunOn(RandomImage(PixelType::UChar, 2)));
  const DataNode * node = algorithm->GetBinaryNode();
  ASSERT_NE(node, nullptr);
  float rgb[3] = { 0, 0, 0 };
  ASSERT_TRUE(node->GetColor(rgb));
  // With no colour on the group, the overlay falls back to red (1, 0, 0), and that colour is not
  // written back to the group.
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  EXPECT_EQ(rgb[2], 0.0f);
  EXPECT_EQ(group->GetProperty("color"), nullptr);
  // "Show result" false hides the overlay even though the group is visible, and the two visible
  // properties are separate objects.
  EXPECT_FALSE(node->IsVisible(nullptr));
  EXPECT_NE(node->GetProperty("visible"), group->GetProperty("visible"));
}

TEST_F(BinaryRun, SynchronisedVisibilityFollowsTheGroupNode)
{
  auto settings = ShowSegmentationAsBinary::New();
  // Initialize copies "Sync visibility" from another algorithm, here a fresh
  // ShowSegmentationAsBinary with the flag set.
  settings->SetParameter("Sync visibility", true);
  algorithm->Initialize(settings);
  algorithm->SetParameter("Show result", false);
  group->SetVisibility(true);

  ASSERT_TRUE(RunOn(RandomImage(PixelType::UChar, 4))) << algorithm->GetLastError();
  const DataNode * node = algorithm->GetBinaryNode();
  ASSERT_NE(node, nullptr);
  // After the run the overlay's visibility tracks the group's, so hiding the group hides it too.
  EXPECT_TRUE(node->IsVisible(nullptr)) << "takes the group's visibility, not \"Show result\"";
  group->SetVisibility(false);
  EXPECT_FALSE(node->IsVisible(nullptr));
}

TEST_F(BinaryRun, InitializeTakesTheOtherAlgorithmsSettingOrRefusesWithoutOne)
{
  bool sync = true;
  // Without Initialize, "Sync visibility" exists and reads false.
  algorithm->GetParameter("Sync visibility", sync);
  EXPECT_FALSE(sync) << "false without another algorithm";

  auto median = MedianFilterAlgorithm::New();
  try
  {
    // A MedianFilterAlgorithm has no "Sync visibility" parameter, so Initialize throws
    // std::invalid_argument naming it.
    algorithm->Initialize(median);
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument & e)
  {
    EXPECT_STREQ(e.what(), "There is no parameter \"Sync visibility\"");
  }
}

TEST_F(BinaryRun, MissingShowResultLeavesTheGroupNodeAlone)
{
  try
  {
    // Without "Show result", RunOn throws, and the checks below show it does so before the group
    // gets a derivation, a link or a volume property.
    RunOn(RandomImage(PixelType::UChar, 8));
    FAIL() << "no exception";
  }
  catch (const std::invalid_argument & e)
  {
    EXPECT_STREQ(e.what(), "There is no parameter \"Show result\"");
  }
  EXPECT_EQ(NodesBelowGroup(), 0u);
  EXPECT_EQ(group->GetProperty("Binary segmentation"), nullptr);
  EXPECT_EQ(group->GetProperty("volume"), nullptr);
}

TEST_F(BinaryRun, WithoutAnImageOrInputParameterItIsNotReady)
{
  EXPECT_FALSE(algorithm->ReadyToRun());
  algorithm->SetParameter("Input", 1); // no pointer parameter: not ready, no exception
  EXPECT_FALSE(algorithm->ReadyToRun());
  // No run was started, so nothing was added below the group.
  EXPECT_FALSE(algorithm->IsRunning());
  EXPECT_EQ(NodesBelowGroup(), 0u);
}
} // namespace
} // namespace vemo
