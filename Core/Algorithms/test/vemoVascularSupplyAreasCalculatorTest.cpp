/*
 * Tests VascularSupplyAreasCalculator, which labels each voxel of a 3D unsigned 8-bit organ mask
 * with a value from the vessel nearest to it. Which vessels count and which value they give
 * (segment, type or resection status, of portal or hepatic vessels) depend on the calculation
 * mode. MakeImage fills an image of any pixel type and dimension, MakeTreeData puts a tree at time
 * step 0, and LabelAt reads a label by voxel index. The tests cover defaults and setters, the
 * InvalidArgumentError each unusable input raises, unknown modes that warn and keep the last
 * output, and the label each mode gives along a row of vessels. They also cover agreement with a
 * brute-force nearest search in a rotated anisotropic geometry, and full coverage of a generated
 * liver phantom.
 */
#include <gtest/gtest.h>
#include <itkMacro.h>
#include <itkVersor.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "vemoLiverPhantom.h"
#include "vemoLogCapture.h"
#include "vemoPhantomData.h"
#include "vemoSupplyAreaTestTrees.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
using Calculator = VascularSupplyAreasCalculator;
using supplytest::MakeTree;
using supplytest::TestVessel;

// The length of dims sets the image's dimension, and every voxel of its first volume is filled
// with value.
template<typename T>
Image::Pointer
MakeImage(std::vector<unsigned int> dims, T value)
{
  auto image = Image::New();
  image->Initialize(MakePixelType<T>(), static_cast<unsigned int>(dims.size()), dims.data());
  T * voxels = static_cast<T *>(image->GetData());
  std::fill(voxels, voxels + image->GetNumberOfVoxelsPerVolume(), value);
  return image;
}

VesselTreeData::Pointer
MakeTreeData(const VesselTreeHandle & tree)
{
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  return data;
}

// Reads an 8-bit label with x fastest, then y, then z; in a 30 x 5 x 5 image, (21, 2, 2) sits at
// 21 + 30 · (2 + 5 · 2) = 381.
std::uint8_t
LabelAt(const Image * image, unsigned int x, unsigned int y, unsigned int z)
{
  const auto * labels = static_cast<const std::uint8_t *>(image->GetData());
  return labels[x + image->GetDimension(0) * (y + image->GetDimension(1) * static_cast<std::size_t>(z))];
}

TEST(VascularSupplyAreasCalculator, DefaultsAndInputs)
{
  auto calculator = Calculator::New();
  EXPECT_STREQ(calculator->GetNameOfClass(), "VascularSupplyAreasCalculator");
  EXPECT_EQ(calculator->GetCalculationMode(), Calculator::OnlyDefinedPortaBySegment);
  EXPECT_EQ(calculator->GetOutputType(), 4);
  EXPECT_EQ(calculator->GetOutputBpe(), 8);
  EXPECT_EQ(calculator->GetOrganSegmentation(), nullptr);
  EXPECT_EQ(calculator->GetVesselTree(), nullptr);

  const Image::Pointer image = MakeImage<std::uint8_t>({ 2, 2, 2 }, 1);
  calculator->SetInput(1, image); // an image where the tree belongs
  EXPECT_EQ(calculator->GetVesselTree(), nullptr);
  // The fields are id, parent, type, segment, status and elements, as listed in the mode test
  // below; this vessel has no elements.
  const auto trees = MakeTreeData(MakeTree({ { 1, -1, 2, 3, 1, {} } }));
  calculator->SetVesselTree(trees);
  calculator->SetOrganSegmentation(image);
  EXPECT_EQ(calculator->GetVesselTree(), trees.GetPointer());
  EXPECT_EQ(calculator->GetOrganSegmentation(), image.GetPointer());

  // Setting the same mode and the same segmentation again leaves the MTime alone, while a
  // different mode raises it.
  const auto before = calculator->GetMTime();
  calculator->SetCalculationMode(Calculator::OnlyDefinedPortaBySegment);
  calculator->SetOrganSegmentation(image);
  EXPECT_EQ(calculator->GetMTime(), before);
  calculator->SetCalculationMode(Calculator::ResectionStatusHepaFlagged);
  EXPECT_GT(calculator->GetMTime(), before);
  EXPECT_EQ(calculator->GetCalculationMode(), Calculator::ResectionStatusHepaFlagged);
}

TEST(VascularSupplyAreasCalculator, RefusesUnusableInputsWithTheirDescriptions)
{
  const VesselTreeHandle tree = MakeTree({ { 1, -1, 2, 3, 1, { { 0.f, 0.f, 0.f } } } });
  const auto goodTrees = MakeTreeData(tree);
  const auto noTree = VesselTreeData::New();
  struct Case
  {
    std::string what;
    Image::Pointer segmentation;
    VesselTreeData::Pointer trees;
    std::string description;
    // Set only where an image is placed in input 1 instead of tree data.
    Image::Pointer imageAsTrees = nullptr;
  };
  // An uninitialised image fails the dimension check, just as 2D and 4D ones do.
  const std::vector<Case> cases{
    { "no segmentation", nullptr, goodTrees, "No valid organ segmentation found" },
    { "2D segmentation", MakeImage<std::uint8_t>({ 4, 4 }, 1), goodTrees, "Organ segmentation has wrong dimension" },
    { "4D segmentation",
      MakeImage<std::uint8_t>({ 4, 4, 4, 2 }, 1),
      goodTrees,
      "Organ segmentation has wrong dimension" },
    { "uninitialised segmentation", Image::New(), goodTrees, "Organ segmentation has wrong dimension" },
    // The type is checked before the vessel tree is looked at.
    { "16-bit segmentation",
      MakeImage<std::uint16_t>({ 4, 4, 4 }, 1),
      nullptr,
      "Organ segmentation has wrong type ( should be vemoIpUInt1_t)" },
    { "signed 8-bit segmentation",
      MakeImage<char>({ 4, 4, 4 }, 1),
      nullptr,
      "Organ segmentation has wrong type ( should be vemoIpUInt1_t)" },
    { "no tree data",
      MakeImage<std::uint8_t>({ 4, 4, 4 }, 1),
      nullptr,
      "VascularSupplyAreasCalculator: No VesselTreeData found" },
    { "an image as tree data",
      MakeImage<std::uint8_t>({ 4, 4, 4 }, 1),
      nullptr,
      "VascularSupplyAreasCalculator: No VesselTreeData found",
      MakeImage<std::uint8_t>({ 4, 4, 4 }, 1) },
    { "no tree at time step 0",
      MakeImage<std::uint8_t>({ 4, 4, 4 }, 1),
      noTree,
      "VascularSupplyAreasCalculator: No legacy vessel tree found inside VesselTreeData" },
  };
  for (const Case & c : cases)
  {
    auto calculator = Calculator::New();
    calculator->SetOrganSegmentation(c.segmentation);
    calculator->SetVesselTree(c.trees);
    if (c.imageAsTrees)
    {
      calculator->SetInput(1, c.imageAsTrees);
    }
    // If Update returns, the input was accepted and the case fails. The catch takes only
    // InvalidArgumentError, so any other exception ends the test.
    try
    {
      calculator->Update();
      ADD_FAILURE() << c.what << ": accepted";
    }
    catch (const itk::InvalidArgumentError & e)
    {
      EXPECT_EQ(std::string(e.GetDescription()), c.description) << c.what;
      EXPECT_EQ(std::string(e.GetLocation()), "unknown") << c.what;
      EXPECT_EQ(std::string(e.GetFile()), "Core/Algorithms/vemoVascularSupplyAreasCalculator") << c.what;
    }
  }
}

TEST(VascularSupplyAreasCalculator, UnknownModeWarnsAndKeepsTheOutput)
{
  // With one vessel of segment 5 and the default portal mode, every organ voxel goes to it, so
  // even the far corner (5, 3, 2) reads 5.
  const Image::Pointer organ = MakeImage<std::uint8_t>({ 6, 4, 3 }, 1);
  auto calculator = Calculator::New();
  calculator->SetOrganSegmentation(organ);
  calculator->SetVesselTree(MakeTreeData(MakeTree({ { 1, -1, 2, 5, 1, { { 0.f, 0.f, 0.f } } } })));
  calculator->Update();
  const Image * output = calculator->GetOutput();
  ASSERT_TRUE(output->IsInitialized());
  EXPECT_EQ(LabelAt(output, 5, 3, 2), 5);
  // The buffer address is kept to show later that an unknown mode leaves the earlier output buffer
  // in place.
  const void * voxels = output->GetData();

  // None of these values is a known mode. Each Update must log exactly one warning and not throw.
  for (int mode : { 12, 10, -1 })
  {
    LogCapture capture;
    calculator->SetCalculationMode(static_cast<Calculator::CalculationMode>(mode));
    EXPECT_NO_THROW(calculator->Update());
    const std::vector<std::string> warnings = capture.Warnings();
    ASSERT_EQ(warnings.size(), 1u) << mode;
    EXPECT_NE(warnings[0].find("WARNING: In Core/Algorithms/vemoVascularSupplyAreasCalculator, line "),
              std::string::npos);
    EXPECT_NE(warnings[0].find("VascularSupplyAreasCalculator (0x"), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("): unknown calculation mode encountered!\n\n"), std::string::npos) << warnings[0];
    EXPECT_EQ(calculator->GetOutput()->GetData(), voxels);
    EXPECT_EQ(LabelAt(calculator->GetOutput(), 5, 3, 2), 5);
  }
}

/** One tree with portal and hepatic vessels along x (one element each), and
 * the label every mode gives near each of them. */
TEST(VascularSupplyAreasCalculator, EveryModeSamplesAndRelabelsItsWay)
{
  // id, parent, type, segment, status, element
  const VesselTreeHandle tree = MakeTree({ { 1, -1, 2, 3, 2, { { 2.f, 2.f, 2.f } } },    // portal S_II, keep
                                           { 2, 0, 2, 1, 1, { { 8.f, 2.f, 2.f } } },     // portal, undefined
                                           { 3, 0, 2, 7, 3, { { 15.f, 2.f, 2.f } } },    // portal S_V, resect
                                           { 4, 0, 1, 13, 4, { { 21.f, 2.f, 2.f } } },   // hepatic HS_LS, at risk
                                           { 5, 3, 1, 2, 1, { { 27.f, 2.f, 2.f } } } }); // hepatic, S_I invalid
  const Image::Pointer organ = MakeImage<std::uint8_t>({ 30, 5, 5 }, 1);
  static_cast<std::uint8_t *>(organ->GetData())[0] = 0; // voxel (0, 0, 0) outside the organ
  // Each probe sits at y = z = 2 at the x of one vessel's single element, in tree order.
  const unsigned int probes[5] = { 2, 8, 15, 21, 27 };
  struct Case
  {
    Calculator::CalculationMode mode;
    std::vector<int> labels;
  };
  // Worked case for the first mode: only portal vessels with a defined segment count, vessel 1
  // (segment 3) at x = 2 and vessel 3 (segment 7) at x = 15. So x = 8 goes to segment 3 (distance
  // 6 against 7), and x = 21 and 27 go to segment 7.
  const std::vector<Case> cases{
    { Calculator::OnlyDefinedPortaBySegment, { 3, 3, 7, 7, 7 } },
    { Calculator::PortaBySegment, { 3, 1, 7, 7, 7 } },
    { Calculator::OnlyDefinedHepaBySegment, { 13, 13, 13, 13, 13 } },
    { Calculator::HepaBySegment, { 13, 13, 13, 13, 2 } },
    { Calculator::EntireTreeBySegment, { 3, 1, 7, 13, 2 } },
    { Calculator::EntireTreeByType, { 2, 2, 2, 1, 1 } },
    { Calculator::ResectionStatusPorta, { 2, 1, 3, 3, 3 } },
    { Calculator::ResectionStatusPortaFlagged, { 2, 2, 3, 3, 3 } },
    { Calculator::ResectionStatusHepa, { 4, 4, 4, 4, 1 } },
    { Calculator::ResectionStatusHepaFlagged, { 4, 4, 4, 4, 4 } },
  };
  // PortaBySegment also lets the undefined vessel 2 claim x = 8 with its segment 1, and
  // HepaBySegment lets vessel 5 claim x = 27 with its segment 2. The flagged status modes no
  // longer show the status 1 that their unflagged forms give at x = 8 and x = 27.
  for (const Case & c : cases)
  {
    auto calculator = Calculator::New();
    calculator->SetOrganSegmentation(organ);
    calculator->SetVesselTree(MakeTreeData(tree));
    calculator->SetCalculationMode(c.mode);
    calculator->Update();
    const Image * output = calculator->GetOutput();
    std::vector<int> labels;
    for (unsigned int x : probes)
    {
      labels.push_back(LabelAt(output, x, 2, 2));
    }
    EXPECT_EQ(labels, c.labels) << "mode " << c.mode;
    // Outside the organ the label is 0 whatever the mode.
    EXPECT_EQ(LabelAt(output, 0, 0, 0), 0) << "mode " << c.mode;
  }
}

/** A rotated, anisotropic geometry: an element at the world position of voxel
 * (i, j, k) owns that voxel, and every voxel goes to the vessel nearest in
 * world space (a brute-force search over all elements). */
TEST(VascularSupplyAreasCalculator, AgreesWithBruteForceInRotatedAnisotropicGeometry)
{
  // A fixed seed keeps the mask, the vessel positions and so the expected labels the same on every
  // run.
  std::mt19937 random(11);
  const unsigned int n[3] = { 17, 13, 9 };
  const Image::Pointer organ = MakeImage<std::uint8_t>({ n[0], n[1], n[2] }, 1);
  auto * mask = static_cast<std::uint8_t *>(organ->GetData());
  for (std::size_t i = 0; i < organ->GetNumberOfVoxelsPerVolume(); ++i)
  {
    // About one voxel in five is dropped from the organ, so voxels outside the mask are checked
    // too.
    mask[i] = random() % 5 == 0 ? 0 : 1;
  }
  Geometry3D * geometry = organ->GetGeometry(0);
  Vector3D spacing;
  spacing[0] = 0.7;
  spacing[1] = 1.3;
  spacing[2] = 2.5;
  geometry->SetSpacing(spacing);
  itk::Versor<double> rotation;
  itk::Versor<double>::VectorType axis;
  axis[0] = 0.3;
  axis[1] = -0.8;
  axis[2] = 0.5;
  // The direction is a rotation by 0.9 radians about this axis, so index axes and world axes
  // differ.
  rotation.Set(axis, 0.9);
  geometry->SetDirection(rotation.GetMatrix());
  Point3D origin;
  origin[0] = -120.0;
  origin[1] = 33.0;
  origin[2] = 7.25;
  geometry->SetOrigin(origin);

  // Vessels 1..10 (segments 2..11, all portal, all defined): the first
  // elements at world positions of voxel centres, then random ones nearby.
  std::vector<TestVessel> testVessels;
  std::vector<Index3D> owned;
  // Continuous indices range from -2 · n / 16 up to n on each axis, for example -2.125 to 17 when
  // n = 17, so some elements lie just outside the grid.
  std::uniform_real_distribution<double> continuous(-2.0, 16.0);
  for (int v = 0; v < 10; ++v)
  {
    // Segments run from 2 to 11, and every vessel after the first has parent 0.
    TestVessel testVessel{ v + 1, v == 0 ? -1 : 0, 2, 2 + v, 1, {} };
    Index3D index;
    for (int a = 0; a < 3; ++a)
    {
      index[a] = static_cast<long>(random() % n[a]);
    }
    owned.push_back(index);
    Point3D world;
    // The first element sits exactly at the world position of a random voxel centre, which that
    // vessel must then own.
    geometry->IndexToWorld(index, world);
    testVessel.points.push_back(
      { static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]) });
    for (int e = 0; e < 2; ++e)
    {
      ContinuousIndex3D c;
      for (int a = 0; a < 3; ++a)
      {
        c[a] = continuous(random) * n[a] / 16.0;
      }
      geometry->IndexToWorld(c, world);
      testVessel.points.push_back(
        { static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]) });
    }
    testVessels.push_back(testVessel);
  }
  auto calculator = Calculator::New();
  calculator->SetOrganSegmentation(organ);
  calculator->SetVesselTree(MakeTreeData(MakeTree(testVessels)));
  calculator->Update();
  const Image * output = calculator->GetOutput();

  ASSERT_EQ(output->GetPixelType(), MakePixelType<unsigned char>());
  for (unsigned int a = 0; a < 3; ++a)
  {
    ASSERT_EQ(output->GetDimension(a), n[a]);
  }
  EXPECT_EQ(output->GetDimension(), 3u);
  // The output shares the organ's geometry object itself, not a copy.
  EXPECT_EQ(output->GetGeometry(0), geometry);

  for (std::size_t v = 0; v < owned.size(); ++v)
  {
    const Index3D & i = owned[v];
    // Only owned voxels inside the mask are checked, as masked-out voxels are 0.
    if (mask[i[0] + n[0] * (i[1] + n[1] * i[2])] != 0)
    {
      EXPECT_EQ(LabelAt(output, i[0], i[1], i[2]), testVessels[v].segment) << "vessel " << testVessels[v].id;
    }
  }
  std::size_t mismatches = 0;
  for (unsigned int z = 0; z < n[2]; ++z)
    for (unsigned int y = 0; y < n[1]; ++y)
      for (unsigned int x = 0; x < n[0]; ++x)
      {
        int expected = 0;
        if (mask[x + n[0] * (y + n[1] * z)] != 0)
        {
          Index3D index;
          index[0] = x;
          index[1] = y;
          index[2] = z;
          Point3D world;
          geometry->IndexToWorld(index, world);
          // Squared distances are enough to find the nearest element, and the strict < keeps the
          // first vessel on a tie.
          double best = std::numeric_limits<double>::infinity();
          for (const TestVessel & testVessel : testVessels)
            for (const auto & p : testVessel.points)
            {
              const double d = (world[0] - p[0]) * (world[0] - p[0]) + (world[1] - p[1]) * (world[1] - p[1]) +
                               (world[2] - p[2]) * (world[2] - p[2]);
              if (d < best)
              {
                best = d;
                expected = testVessel.segment;
              }
            }
        }
        // Every mismatch is counted but only the first five are reported, which keeps the log
        // short on a broad failure.
        if (LabelAt(output, x, y, z) != expected && ++mismatches <= 5)
        {
          ADD_FAILURE() << "voxel (" << x << ", " << y << ", " << z << "): expected " << expected << ", got "
                        << int(LabelAt(output, x, y, z));
        }
      }
  EXPECT_EQ(mismatches, 0u);
}

/** The small phantom: by flagged hepatic status every liver voxel is 2, 3 or 4
 * (the root is not to be resected, so every vessel finds a status); by defined
 * portal segment every liver voxel carries a Couinaud segment. */
TEST(VascularSupplyAreasCalculator, LabelsEveryLiverVoxelOfThePhantom)
{
  PhantomParameters parameters;
  parameters.size = PhantomSize::Small;
  const PhantomCase phantom = LiverPhantom::Generate(parameters);
  const Image::Pointer liver = PhantomData::ToImage(phantom.volume, phantom.volume.liver);
  struct Case
  {
    Calculator::CalculationMode mode;
    const PhantomTree * tree;
    int lowest;
    int highest;
  };
  const std::vector<Case> cases{ { Calculator::ResectionStatusHepaFlagged, &phantom.hepatic, 2, 4 },
                                 { Calculator::OnlyDefinedPortaBySegment, &phantom.portal, 2, 10 } };
  for (const Case & c : cases)
  {
    auto calculator = Calculator::New();
    calculator->SetOrganSegmentation(liver);
    calculator->SetVesselTree(MakeTreeData(PhantomData::ToVesselTree(*c.tree)));
    calculator->SetCalculationMode(c.mode);
    calculator->Update();
    const auto * labels = static_cast<const std::uint8_t *>(calculator->GetOutput()->GetData());
    std::set<int> seen;
    for (std::size_t i = 0; i < phantom.volume.VoxelCount(); ++i)
    {
      if (phantom.volume.liver[i] == 0)
      {
        // Voxels outside the liver must stay 0 in both modes.
        ASSERT_EQ(labels[i], 0) << "mode " << c.mode << " voxel " << i;
      }
      else
      {
        ASSERT_GE(labels[i], c.lowest) << "mode " << c.mode << " voxel " << i;
        ASSERT_LE(labels[i], c.highest) << "mode " << c.mode << " voxel " << i;
        seen.insert(labels[i]);
      }
    }
    // At least two different labels must appear, so a volume filled with a single label does not
    // pass.
    EXPECT_GE(seen.size(), 2u) << "mode " << c.mode;
  }
}
} // namespace
} // namespace vemo
