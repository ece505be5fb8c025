#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include "vemoCuttingSurface.h"
#include "vemoTestImages.h"
#include "vemoTumourDistanceColouring.h"
#include "vemoTumourDistanceMap.h"
#include "vemoVesselCrossings.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
// A grid of 20 x 16 x 12 voxels of 2 x 2 x 2.5 mm, origin (-10, -5, 0).
constexpr int Nx = 20, Ny = 16, Nz = 12;
const double Spacing[3] = { 2.0, 2.0, 2.5 };
const double Origin[3] = { -10.0, -5.0, 0.0 };

Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

Point3D
Centre(int i, int j, int k)
{
  return P(Origin[0] + i * Spacing[0], Origin[1] + j * Spacing[1], Origin[2] + k * Spacing[2]);
}

Image::Pointer
Mask(const std::function<bool(int, int, int)> & inside)
{
  auto image =
    TestImages::Make<unsigned char>(Nx, Ny, Nz, [&](int i, int j, int k) { return inside(i, j, k) ? 1 : 0; });
  image->SetSpacing(TestImages::MakeVector(Spacing[0], Spacing[1], Spacing[2]));
  image->SetOrigin(P(Origin[0], Origin[1], Origin[2]));
  return image;
}

/** Index of the nearest voxel centre on the grid (clamped to the grid). */
void
NearestVoxel(const Point3D & p, int index[3])
{
  const int n[3] = { Nx, Ny, Nz };
  for (int a = 0; a < 3; ++a)
  {
    const int i = static_cast<int>(std::floor((p[a] - Origin[a]) / Spacing[a] + 0.5));
    index[a] = std::clamp(i, 0, n[a] - 1);
  }
}

/** The signed distance by brute force: every voxel centre of the grid. */
double
BruteForce(const std::function<bool(int, int, int)> & tumour, const Point3D & p)
{
  int c[3];
  NearestVoxel(p, c);
  const bool inside = tumour(c[0], c[1], c[2]);
  const Point3D from = Centre(c[0], c[1], c[2]);
  double best = std::numeric_limits<double>::infinity();
  for (int k = 0; k < Nz; ++k)
    for (int j = 0; j < Ny; ++j)
      for (int i = 0; i < Nx; ++i)
        if (tumour(i, j, k) != inside)
          best = std::min(best, from.EuclideanDistanceTo(Centre(i, j, k)));
  return inside ? -best : best;
}

// A box tumour of voxels i 6..9, j 5..8, k 4..6: centres x 2..8, y 5..11, z 10..15.
bool
InBox(int i, int j, int k)
{
  return i >= 6 && i <= 9 && j >= 5 && j <= 8 && k >= 4 && k <= 6;
}

/** Closed form for the box: outside, the distance from the nearest centre to
 * the box of tumour centres; inside, minus the smallest step out of the box
 * along one axis (to the first centre beyond a face). */
double
BoxDistance(const Point3D & p)
{
  const double lo[3] = { 2.0, 5.0, 10.0 };
  const double hi[3] = { 8.0, 11.0, 15.0 };
  int c[3];
  NearestVoxel(p, c);
  const Point3D q = Centre(c[0], c[1], c[2]);
  if (InBox(c[0], c[1], c[2]))
  {
    double step = std::numeric_limits<double>::infinity();
    for (int a = 0; a < 3; ++a)
      step = std::min({ step, q[a] - lo[a] + Spacing[a], hi[a] - q[a] + Spacing[a] });
    return -step;
  }
  double sum = 0.0;
  for (int a = 0; a < 3; ++a)
  {
    const double gap = std::max({ lo[a] - q[a], 0.0, q[a] - hi[a] });
    sum += gap * gap;
  }
  return std::sqrt(sum);
}

TEST(TumourDistanceMapTest, BoxTumourMatchesTheClosedForm)
{
  auto tumour = Mask(InBox);
  auto map = TumourDistanceMap::New();
  map->SetTumours({ tumour });
  struct Case
  {
    const char * what;
    Point3D p;
  };
  const Case cases[] = {
    { "beside a face along x", P(14.0, 8.0, 12.5) },
    { "beside a face along z (2.5 mm voxels)", P(2.0, 8.0, 25.0) },
    { "off an edge", P(12.0, 15.0, 12.5) },
    { "off a corner", P(-6.0, -1.0, 2.5) },
    { "between centres, rounds to the nearer", P(10.9, 7.0, 12.4) },
    { "just beside the face x = 8", P(10.0, 8.0, 12.5) },
    { "inside, in the face layer", P(2.0, 7.0, 12.5) },
    { "inside, in the middle", P(4.0, 9.0, 12.5) },
    { "outside the grid, its border voxel", P(60.0, 8.0, 12.5) },
    { "below the grid", P(0.0, 8.0, -30.0) },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(map->At(c.p), BoxDistance(c.p), 1e-4);
  }
}

TEST(TumourDistanceMapTest, BallTumourMatchesBruteForceAtRandomPoints)
{
  const Point3D centre = P(2.0, 4.0, 14.0);
  const auto inBall = [&](int i, int j, int k) { return Centre(i, j, k).EuclideanDistanceTo(centre) <= 7.0; };
  auto map = TumourDistanceMap::New();
  map->SetTumours({ Mask(inBall) });
  std::mt19937 random(7);
  std::uniform_real_distribution<double> x(-14.0, 32.0), y(-9.0, 29.0), z(-4.0, 32.0);
  int inside = 0;
  for (int n = 0; n < 300; ++n)
  {
    const Point3D p = P(x(random), y(random), z(random));
    const double expected = BruteForce(inBall, p);
    inside += expected < 0.0 ? 1 : 0;
    ASSERT_NEAR(map->At(p), expected, 1e-4) << "at " << p;
  }
  // Points inside the tumour were tried too.
  const Point3D deep = P(2.0, 4.0, 15.0);
  EXPECT_NEAR(map->At(deep), BruteForce(inBall, deep), 1e-4);
  EXPECT_LT(map->At(deep), -4.0);
  (void)inside;
}

TEST(TumourDistanceMapTest, MapOverARegionMatchesBruteForceEverywhere)
{
  // Grid centres span x -10..28, y -5..25, z 0..27.5; the ball's voxels lie
  // around (2, 4, 14). Points inside and far outside each region are tried,
  // so both the look-up and the search over the boundary voxels are checked.
  const Point3D centre = P(2.0, 4.0, 14.0);
  const auto inBall = [&](int i, int j, int k) { return Centre(i, j, k).EuclideanDistanceTo(centre) <= 7.0; };
  struct Case
  {
    const char * what;
    double region[6];
  };
  const Case cases[] = {
    { "region holding the tumour", { -4.0, 9.0, -3.0, 12.0, 6.0, 22.0 } },
    { "region beside the tumour", { 14.0, 26.0, 10.0, 24.0, 0.0, 8.0 } },
    { "thin slab through the tumour", { -20.0, 40.0, 3.9, 4.1, -5.0, 40.0 } },
    { "region beyond the grid", { 100.0, 120.0, 100.0, 120.0, 100.0, 120.0 } },
    { "region over the whole grid", { -30.0, 50.0, -30.0, 50.0, -30.0, 50.0 } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto map = TumourDistanceMap::New();
    map->SetTumours({ Mask(inBall) }, c.region);
    std::mt19937 random(11);
    std::uniform_real_distribution<double> x(-14.0, 32.0), y(-9.0, 29.0), z(-4.0, 32.0);
    std::uniform_real_distribution<double> rx(c.region[0], c.region[1]), ry(c.region[2], c.region[3]),
      rz(c.region[4], c.region[5]);
    int inside = 0;
    for (int n = 0; n < 400; ++n)
    {
      const Point3D p = n % 2 == 0 ? P(x(random), y(random), z(random)) : P(rx(random), ry(random), rz(random));
      const double expected = BruteForce(inBall, p);
      inside += expected < 0.0 ? 1 : 0;
      ASSERT_NEAR(map->At(p), expected, 1e-4) << "at " << p;
    }
    EXPECT_GT(inside, 0);
  }
}

TEST(TumourDistanceMapTest, SeveralTumoursGiveTheNearest)
{
  const auto first = [](int i, int, int) { return i == 2; };
  const auto second = [](int i, int, int) { return i == 15; };
  auto map = TumourDistanceMap::New();
  map->SetTumours({ Mask(first), Mask(second) });
  const auto either = [&](int i, int j, int k) { return first(i, j, k) || second(i, j, k); };
  for (double x : { -10.0, -3.0, 0.0, 5.0, 8.0, 12.0, 21.0 })
  {
    const Point3D p = P(x, 3.0, 10.0);
    EXPECT_NEAR(map->At(p), BruteForce(either, p), 1e-4) << "x " << x;
  }
}

TEST(TumourDistanceMapTest, FlatCutOverABoxHasTheClosedFormMinimum)
{
  // The box's centres span z 10..15; a flat cut at z = 20.6 has its nearest
  // centres in layer z 20 (k 8), 5 mm above the box's top centres, and over
  // the box the distance is exactly that.
  auto organ = Mask([](int, int, int) { return true; });
  auto cut = CuttingSurface::New();
  cut->Fit(organ, { P(-8.0, -3.0, 20.6), P(20.0, -2.0, 20.6), P(5.0, 25.0, 20.6) });
  const Surface::Pointer mesh = cut->Mesh(60);
  auto map = TumourDistanceMap::New();
  map->SetTumours({ Mask(InBox) });
  vtkPolyData * polyData = mesh->GetVtkPolyData();
  const double smallest = map->Measure(polyData);
  EXPECT_NEAR(smallest, 5.0, 1e-4);
  auto * values = vtkFloatArray::SafeDownCast(polyData->GetPointData()->GetArray("TumourDistance"));
  ASSERT_NE(values, nullptr);
  ASSERT_EQ(values->GetNumberOfTuples(), polyData->GetNumberOfPoints());
  double p[3];
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); i += 7)
  {
    polyData->GetPoint(i, p);
    EXPECT_NEAR(values->GetValue(i), BoxDistance(P(p[0], p[1], p[2])), 1e-4);
  }
}

TEST(TumourDistanceMapTest, RefusesMasksWithoutBothSides)
{
  auto map = TumourDistanceMap::New();
  EXPECT_THROW(map->SetTumours({ nullptr }), std::runtime_error);
  EXPECT_THROW(map->SetTumours({ Mask([](int, int, int) { return false; }) }), std::runtime_error);
  EXPECT_THROW(map->SetTumours({ Mask([](int, int, int) { return true; }) }), std::runtime_error);
  EXPECT_FALSE(map->HasTumour());
  EXPECT_EQ(map->At(P(0, 0, 0)), std::numeric_limits<double>::infinity());
}

TEST(TumourDistanceMapTest, BandsAgainstTheMargin)
{
  struct Case
  {
    double distance;
    TumourDistanceMap::Band band;
  };
  for (const Case & c : { Case{ -3.0, TumourDistanceMap::Band::Red },
                          Case{ 9.99, TumourDistanceMap::Band::Red },
                          Case{ 10.0, TumourDistanceMap::Band::Yellow },
                          Case{ 15.0, TumourDistanceMap::Band::Yellow },
                          Case{ 15.01, TumourDistanceMap::Band::Green } })
  {
    EXPECT_EQ(TumourDistanceMap::BandOf(c.distance, 10.0), c.band) << c.distance;
  }
}

TEST(TumourDistanceMapTest, ColoursFollowTheBandsOfEachPoint)
{
  // Three points at distances 4, 12 and 20 mm against a 10 mm margin: red, yellow, green.
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName("TumourDistance");
  for (float d : { 4.0f, 12.0f, 20.0f })
  {
    points->InsertNextPoint(d, 0, 0);
    values->InsertNextValue(d);
  }
  polyData->SetPoints(points);
  polyData->GetPointData()->AddArray(values);
  TumourDistanceMap::Colour(polyData, 10.0);
  auto * colours = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetScalars());
  ASSERT_NE(colours, nullptr);
  EXPECT_STREQ(colours->GetName(), "TumourDistanceColour");
  const auto channel = [&](vtkIdType i, int c) { return static_cast<int>(colours->GetTypedComponent(i, c)); };
  EXPECT_TRUE(channel(0, 0) > 200 && channel(0, 1) < 60) << "red";
  EXPECT_TRUE(channel(1, 0) > 200 && channel(1, 1) > 200 && channel(1, 2) < 60) << "yellow";
  EXPECT_TRUE(channel(2, 1) > 150 && channel(2, 0) < 60) << "green";
  // A smaller margin turns the first point yellow.
  TumourDistanceMap::Colour(polyData, 3.0);
  colours = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetScalars());
  EXPECT_TRUE(channel(0, 0) > 200 && channel(0, 1) > 200) << "yellow";
}

TEST(TumourDistanceMapTest, ColouringPropertyMeasuresEachNewMeshAndForgetsWithoutATumour)
{
  // The cut z = 20.6 over the box tumour: every point is measured, the
  // smallest distance is the closed form's 5 mm, and a 10 mm margin makes the
  // points over the box red.
  auto organ = Mask([](int, int, int) { return true; });
  auto cut = CuttingSurface::New();
  cut->Fit(organ, { P(-8.0, -3.0, 20.6), P(20.0, -2.0, 20.6), P(5.0, 25.0, 20.6) });
  const Surface::Pointer mesh = cut->Mesh(40);
  vtkPolyData * polyData = mesh->GetVtkPolyData();
  auto map = TumourDistanceMap::New();
  map->SetTumours({ Mask(InBox) });
  auto colouring = TumourDistanceColouring::New();
  colouring->SetMap(map);
  colouring->SetMarginMm(10.0);
  colouring->Colour(polyData);
  EXPECT_NEAR(colouring->GetSmallest(), 5.0, 1e-4);
  auto * colours = vtkUnsignedCharArray::SafeDownCast(polyData->GetPointData()->GetScalars());
  ASSERT_NE(colours, nullptr);
  double p[3];
  long red = 0;
  for (vtkIdType i = 0; i < polyData->GetNumberOfPoints(); ++i)
  {
    polyData->GetPoint(i, p);
    const bool below = BoxDistance(P(p[0], p[1], p[2])) < 10.0;
    red += below ? 1 : 0;
    ASSERT_EQ(colours->GetTypedComponent(i, 1) < 60, below) << i;
  }
  EXPECT_GT(red, 0);

  // A copy shares the map and the margin; without a map the colours go.
  auto copy = TumourDistanceColouring::New();
  copy->AssignProperty(*colouring);
  EXPECT_EQ(copy->GetMap(), map.GetPointer());
  EXPECT_EQ(copy->GetMarginMm(), 10.0);
  EXPECT_TRUE(*copy == *colouring);
  copy->SetMap(nullptr);
  copy->Colour(polyData);
  EXPECT_EQ(polyData->GetPointData()->GetArray("TumourDistanceColour"), nullptr);
}

/** Straight vessels against the flat cut z = 12 (side > 0 above it), in an
 * organ that fills x < 20. Crossing points and diameters have closed forms.
 *   1 (portal, 2): (0,0,0) d 8 -> (0,0,20) d 4: crosses at z 12, d 8 - 0.6*4 = 5.6
 *     2 (portal, 2): (0,0,20) -> (10,0,30) d 3: stays above, no crossing
 *       4 (portal, 2): (10,0,30) d 3 -> (10,0,2) d 1: crosses at z 12, d 3 - 2*18/28
 *     3 (hepatic, 1): (0,0,20) d 4 -> (30,0,0) d 2: crosses at x 12 (inside)
 *   5 (portal, 2) joint only: first sample (0,4,5) below the parent's last (0,0,20)
 *   6 (artery, 3): (25,0,25) -> (25,0,0): crosses outside the organ (x 25) */
VesselTreeHandle
StraightVessels()
{
  return testtrees::MakeTree({ { 1, -1, 2, 1, 1, true, { { 0, 0, 0, 8 }, { 0, 0, 20, 4 } } },
                               { 2, 0, 2, 1, 1, true, { { 0, 0, 20, 3 }, { 10, 0, 30, 3 } } },
                               { 4, 1, 2, 1, 1, true, { { 10, 0, 30, 3 }, { 10, 0, 2, 1 } } },
                               { 3, 0, 1, 1, 1, true, { { 0, 0, 20, 4 }, { 30, 0, 0, 2 } } },
                               { 5, 0, 2, 1, 1, true, { { 0, 4, 5, 2 }, { 0, 8, 5, 2 } } },
                               { 6, 0, 3, 1, 1, true, { { 25, 0, 25, 2 }, { 25, 0, 0, 2 } } } });
}

/** 1 mm voxels over x -20..40, y -20..20, z -5..35; organ where x < 20. */
Image::Pointer
StraightVesselOrgan()
{
  auto organ = TestImages::Make<unsigned char>(61, 41, 41, [](int i, int, int) { return i - 20 < 20 ? 1 : 0; });
  organ->SetSpacing(TestImages::MakeVector(1, 1, 1));
  organ->SetOrigin(P(-20, -20, -5));
  return organ;
}

TEST(VesselCrossingsTest, StraightVesselsAcrossAFlatCut)
{
  auto organ = StraightVesselOrgan();
  const auto side = [](const Point3D & p) { return p[2] - 12.0; };
  const auto crossings = VesselCrossings::Find(StraightVessels(), side, organ);

  struct Expected
  {
    int vessel;
    int type;
    Point3D point;
    double diameter;
    int sample;
    bool first;
  };
  const Expected expected[] = {
    { 1, 2, P(0, 0, 12), 8.0 - 0.6 * 4.0, 0, true },
    { 4, 2, P(10, 0, 12), 3.0 - 2.0 * 18.0 / 28.0, 0, false },
    { 3, 1, P(12, 0, 12), 4.0 - 2.0 * 8.0 / 20.0, 0, false },
    { 5, 2, P(0, 4 * 8.0 / 15.0, 12), 4.0 - 2.0 * 8.0 / 15.0, -1, false },
  };
  ASSERT_EQ(crossings.size(), std::size(expected));
  for (std::size_t n = 0; n < crossings.size(); ++n)
  {
    SCOPED_TRACE("vessel " + std::to_string(expected[n].vessel));
    EXPECT_EQ(crossings[n].vessel, expected[n].vessel);
    EXPECT_EQ(crossings[n].type, expected[n].type);
    EXPECT_NEAR(crossings[n].point.EuclideanDistanceTo(expected[n].point), 0.0, 1e-4);
    EXPECT_NEAR(crossings[n].diameterMm, expected[n].diameter, 1e-4);
    EXPECT_EQ(crossings[n].sample, expected[n].sample);
    EXPECT_EQ(crossings[n].firstOnPath, expected[n].first);
  }
  EXPECT_FALSE(crossings[0].fromPositiveSide);
  EXPECT_TRUE(crossings[1].fromPositiveSide);

  auto sorted = crossings;
  VesselCrossings::SortLargestFirst(sorted);
  for (std::size_t n = 1; n < sorted.size(); ++n)
    EXPECT_GE(sorted[n - 1].diameterMm, sorted[n].diameterMm);
}

TEST(VesselCrossingsTest, FirstOnPathWhenTheRootStaysOnOneSide)
{
  // The root lies wholly below; each child crosses once and is the first on its path.
  auto organ = Mask([](int, int, int) { return true; });
  const auto side = [](const Point3D & p) { return p[2] - 12.0; };
  const auto tree = testtrees::MakeTree({ { 1, -1, 2, 1, 1, true, { { 0, 0, 2, 6 }, { 0, 0, 8, 6 } } },
                                          { 2, 0, 2, 1, 1, true, { { 0, 0, 8, 4 }, { 0, 0, 16, 4 } } },
                                          { 3, 0, 2, 1, 1, true, { { 0, 0, 8, 2 }, { 4, 0, 9, 2 }, { 4, 0, 20, 2 } } },
                                          { 7, 1, 2, 1, 1, true, { { 0, 0, 16, 1 }, { 0, 0, 5, 1 } } } });
  const auto crossings = VesselCrossings::Find(tree, side, organ);
  ASSERT_EQ(crossings.size(), 3u);
  EXPECT_EQ(crossings[0].vessel, 2);
  EXPECT_TRUE(crossings[0].firstOnPath);
  EXPECT_EQ(crossings[1].vessel, 7);
  EXPECT_FALSE(crossings[1].firstOnPath);
  EXPECT_EQ(crossings[2].vessel, 3);
  EXPECT_EQ(crossings[2].sample, 1);
  EXPECT_TRUE(crossings[2].firstOnPath);
}

TEST(VesselCrossingsTest, FittedFlatSurfaceGivesTheSameCrossings)
{
  // Three landmarks at z 12 make the cutting surface the plane z = 12; its
  // side test gives the closed-form crossings of the flat test.
  auto organ = StraightVesselOrgan();
  auto cut = CuttingSurface::New();
  cut->Fit(organ, { P(-5, -5, 12), P(8, -6, 12), P(2, 6, 12) });
  const auto crossings = VesselCrossings::Find(StraightVessels(), cut, organ);
  ASSERT_EQ(crossings.size(), 4u);
  EXPECT_NEAR(crossings[0].point.EuclideanDistanceTo(P(0, 0, 12)), 0.0, 1e-3);
  EXPECT_NEAR(crossings[2].point.EuclideanDistanceTo(P(12, 0, 12)), 0.0, 1e-3);
}

TEST(VesselCrossingsTest, NothingWithoutTreeOrganOrSide)
{
  auto organ = Mask([](int, int, int) { return true; });
  const auto side = [](const Point3D & p) { return p[2] - 12.0; };
  EXPECT_TRUE(VesselCrossings::Find(VesselTreeHandle(), side, organ).empty());
  EXPECT_TRUE(VesselCrossings::Find(StraightVessels(), side, nullptr).empty());
  EXPECT_TRUE(VesselCrossings::Find(StraightVessels(), VesselCrossings::SideTest(), organ).empty());
  auto unfitted = CuttingSurface::New();
  EXPECT_TRUE(VesselCrossings::Find(StraightVessels(), unfitted.GetPointer(), organ).empty());
}
} // namespace
} // namespace vemo
