#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "vemoLogCapture.h"
#include "vemoSkeletonizationBasedImageToVesselTreeFilter.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
/** A straight tube in world coordinates: every voxel whose centre lies within
 * `radius` mm of the segment from `a` to `b` is 1. The image has the given
 * geometry; world positions come from the geometry itself. */
struct WorldTube
{
  double a[3];
  double b[3];
  double radius;
};

double
DistanceToSegment(const double p[3], const double a[3], const double b[3])
{
  double ab[3], ap[3];
  double abab = 0, apab = 0;
  for (int k = 0; k < 3; ++k)
  {
    ab[k] = b[k] - a[k];
    ap[k] = p[k] - a[k];
    abab += ab[k] * ab[k];
    apab += ap[k] * ab[k];
  }
  const double t = std::max(0.0, std::min(1.0, apab / abab));
  double d2 = 0;
  for (int k = 0; k < 3; ++k)
  {
    const double d = p[k] - (a[k] + t * ab[k]);
    d2 += d * d;
  }
  return std::sqrt(d2);
}

/** An image 40 x 24 x 16 with origin (10, -5, 3), spacing (0.5, 0.75, 1.5) and
 * a direction that swaps x and y (so index and world axes differ), holding
 * the given tube. */
Image::Pointer
TubeImage(const WorldTube & tube)
{
  auto image = TestImages::Make<std::uint8_t>(40, 24, 16, [](int, int, int) { return 0.0; });
  Geometry3D * geometry = image->GetGeometry(0);
  Point3D origin;
  origin[0] = 10;
  origin[1] = -5;
  origin[2] = 3;
  geometry->SetOrigin(origin);
  geometry->SetSpacing(TestImages::MakeVector(0.5, 0.75, 1.5));
  Matrix3D direction;
  direction.Fill(0);
  direction[1][0] = 1;
  direction[0][1] = -1;
  direction[2][2] = 1;
  geometry->SetDirection(direction);
  auto * voxels = static_cast<std::uint8_t *>(image->GetData());
  std::size_t i = 0;
  for (int z = 0; z < 16; ++z)
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 40; ++x, ++i)
      {
        Index3D index;
        index[0] = x;
        index[1] = y;
        index[2] = z;
        Point3D world;
        geometry->IndexToWorld(index, world);
        const double p[3] = { world[0], world[1], world[2] };
        voxels[i] = DistanceToSegment(p, tube.a, tube.b) <= tube.radius ? 1 : 0;
      }
  return image;
}

struct TreeFigures
{
  std::size_t vessels = 0;
  std::size_t samples = 0;
  double largestDistanceToAxis = 0;
  double largestDiameterError = 0;
};

TreeFigures
Measure(const VesselTreeData * data, const WorldTube & tube)
{
  TreeFigures figures;
  if (data == nullptr)
  {
    return figures;
  }
  VesselTreeTools::ForEachVessel(data->GetVesselTreeData(0),
                                 [&](const Vessel & vessel, const Vessel *)
                                 {
                                   ++figures.vessels;
                                   for (auto e = vessel.elementsBegin(); e != vessel.elementsEnd(); ++e)
                                   {
                                     ++figures.samples;
                                     const double p[3] = { e->x, e->y, e->z };
                                     figures.largestDistanceToAxis =
                                       std::max(figures.largestDistanceToAxis, DistanceToSegment(p, tube.a, tube.b));
                                     // Away from the tube's caps the distance to the background is the
                                     // radius, give or take one voxel (1.5 mm along the coarsest axis).
                                     figures.largestDiameterError =
                                       std::max(figures.largestDiameterError, std::abs(e->diameter - 2 * tube.radius));
                                   }
                                 });
  return figures;
}

auto
FilterFor(const Image * image)
{
  auto filter = SkeletonizationBasedImageToVesselTreeFilter::New();
  SkeletonizationBasedImageToVesselTreeFilter::SpacingType spacing;
  for (unsigned int k = 0; k < 3; ++k)
  {
    spacing[k] = static_cast<float>(image->GetGeometry(0)->GetSpacing()[k]);
  }
  filter->SetSpacing(spacing);
  filter->AutomaticStartpointOn();
  return filter;
}
} // namespace

TEST(SkeletonizationBasedImageToVesselTreeFilter, EachInputGivesItsOwnTreeInWorldCoordinates)
{
  // World y runs along index x (direction swaps the axes), so these tubes run
  // across the image along different index axes.
  const WorldTube alongY{ { 4.5, 0, 13 }, { 4.5, 11, 13 }, 3.0 };
  const WorldTube alongZ{ { 3, 6, 7 }, { 3, 6, 21 }, 3.0 };
  Image::Pointer first = TubeImage(alongY);
  Image::Pointer second = TubeImage(alongZ);

  LogCapture capture;
  auto filter = FilterFor(first);
  filter->SetInput(0, first);
  filter->SetInput(1, second);
  filter->Update();
  // A clean run says nothing above information level, and VTK has nothing to
  // complain about in the transform step.
  EXPECT_TRUE(capture.Warnings().empty());
  for (const Logger::Record & record : capture.LogRecords())
  {
    EXPECT_EQ(record.level, Logger::Level::Info) << record.message;
  }

  ASSERT_EQ(filter->GetNumberOfIndexedOutputs(), 2u);
  const WorldTube * tubes[2] = { &alongY, &alongZ };
  for (unsigned int i = 0; i < 2; ++i)
  {
    SCOPED_TRACE(i);
    const TreeFigures figures = Measure(filter->GetOutput(i), *tubes[i]);
    EXPECT_GE(figures.vessels, 1u);
    // The centre line is at most half a voxel diagonal off the axis.
    EXPECT_GT(figures.samples, 5u);
    EXPECT_LE(figures.largestDistanceToAxis, 0.5 * std::sqrt(0.25 + 0.5625 + 2.25) + 1e-3);
    EXPECT_LE(figures.largestDiameterError, 2 * 1.5);
    // Each tree lies along its own tube, not along the other one.
    EXPECT_GT(Measure(filter->GetOutput(i), *tubes[1 - i]).largestDistanceToAxis, 3.0);
  }
}

TEST(SkeletonizationBasedImageToVesselTreeFilter, RefusedInputsStopTheRemainingInputs)
{
  const WorldTube tube{ { 4.5, 0, 13 }, { 4.5, 11, 13 }, 3.0 };
  Image::Pointer good = TubeImage(tube);
  Image::Pointer wide = TestImages::Make<std::uint16_t>(8, 8, 8, [](int, int, int) { return 1.0; });

  struct Case
  {
    const char * name;
    Image * first;
    const char * warning;
  };
  const Case cases[] = {
    { "16-bit image", wide, "Strange: pic file has wrong type..." },
    { "missing image", nullptr, "0'th input image is null!" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    LogCapture capture;
    auto filter = FilterFor(good);
    if (c.first != nullptr)
    {
      filter->SetInput(0, c.first);
    }
    filter->SetInput(1, good);
    filter->Update();
    EXPECT_TRUE(capture.HasWarning(c.warning));
    for (unsigned int i = 0; i < 2; ++i)
    {
      EXPECT_EQ(Measure(filter->GetOutput(i), tube).samples, 0u) << "output " << i;
    }
  }
}

TEST(SkeletonizationBasedImageToVesselTreeFilter, StartpointCoordinatesTravelAsSixteenBitValues)
{
  const WorldTube tube{ { 4.5, 0, 13 }, { 4.5, 11, 13 }, 3.0 };
  Image::Pointer image = TubeImage(tube);
  auto filter = FilterFor(image);
  filter->AutomaticStartpointOff();
  filter->SetInput(image);

  // Index x 20 lies inside the image; 20 + 65536 wraps to 20 and still does;
  // 40000 wraps to -25536, outside.
  struct Case
  {
    unsigned int x;
    bool treeExpected;
  };
  for (const Case c : { Case{ 20, true }, Case{ 20 + 65536, true }, Case{ 40000, false } })
  {
    SCOPED_TRACE(c.x);
    LogCapture capture;
    SkeletonizationBasedImageToVesselTreeFilter::StartpointType start;
    start[0] = c.x;
    start[1] = 12;
    start[2] = 8;
    filter->SetStartpoint(start);
    // The same filter runs again whenever the start point changes.
    filter->Update();
    EXPECT_EQ(Measure(filter->GetOutput(), tube).samples > 0, c.treeExpected);
    if (!c.treeExpected)
    {
      EXPECT_TRUE(capture.HasLog("-25536"));
    }
  }
}

TEST(SkeletonizationBasedImageToVesselTreeFilter, SettersMarkModifiedOnlyOnChange)
{
  auto filter = SkeletonizationBasedImageToVesselTreeFilter::New();
  EXPECT_TRUE(filter->GetEndpointSuppression());
  EXPECT_EQ(filter->GetNumberOfCleanedIterations(), 0u);
  EXPECT_EQ(filter->GetDefaultBloodVesselType(), VesselTreeData::VT_PortalVein);
  SkeletonizationBasedImageToVesselTreeFilter::SpacingType spacing = filter->GetSpacing();
  EXPECT_EQ(spacing[0], 1.f);

  const auto before = filter->GetMTime();
  filter->SetSpacing(spacing);
  filter->SetStartpoint(filter->GetStartpoint());
  EXPECT_EQ(filter->GetMTime(), before);
  spacing[2] = 2.f;
  filter->SetSpacing(spacing);
  EXPECT_GT(filter->GetMTime(), before);
}
} // namespace vemo
