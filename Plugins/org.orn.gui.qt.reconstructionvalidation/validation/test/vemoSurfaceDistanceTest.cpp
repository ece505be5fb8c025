/*
 * Tests vemo's surface distance code by comparing its results with a brute-force check of every
 * triangle, and tests the summary statistics built from those distances. The helpers build
 * repeatable meshes from fixed random seeds: a bumpy triangulated sphere, and soups of separate
 * triangles that can be tiny or far from the origin. Query points are random points plus points
 * placed on, inside and just off the triangles. `SquaredDistancesToSurface` must match
 * `TriangleMeshDistance::SquaredDistanceToTriangle` exactly, and must match VTK's own cell
 * distance up to rounding. Parameterized cases pin down single-triangle geometry, including
 * degenerate triangles, and the rules of `ComputeDistanceStatistics`.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkSphereSource.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <itkMacro.h>
#include <vtkCellArray.h>

#include "vemoSurfaceDistance.h"
#include "vemoTriangleMeshDistance.h"
#include "vemoValidationTestFiles.h"

namespace
{
/** A bumpy closed surface: a sphere of radius 20 mm with randomly moved points. */
vtkSmartPointer<vtkPolyData>
BumpySurface()
{
  // The triangle filter makes sure every cell is a triangle, so the exhaustive helper can read
  // exactly three corners from each cell.
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(20.0);
  sphere->SetThetaResolution(60);
  sphere->SetPhiResolution(40);
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputConnection(sphere->GetOutputPort());
  triangles->Update();
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  // The deep copy lets the points be moved below without changing the filter's output.
  surface->DeepCopy(triangles->GetOutput());
  // Seed 5 gives the same bumps on every run, at most 1.5 mm along each axis.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> offset(-1.5, 1.5);
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i)
  {
    double p[3];
    surface->GetPoint(i, p);
    // Only positions change, so the connectivity and the closed shape stay intact while the
    // triangles become irregular.
    surface->GetPoints()->SetPoint(i, p[0] + offset(random), p[1] + offset(random), p[2] + offset(random));
  }
  return surface;
}

/** Squared distance to the closest of all triangles, without any search
 * structure: with VTK's triangle and with the search's own triangle distance. */
std::pair<double, double>
ExhaustiveSquaredDistances(vtkPolyData * surface, const double point[3])
{
  // Both minima start at infinity so the first triangle always replaces them; a mesh with no cells
  // would return infinity for both.
  double vtkBest = std::numeric_limits<double>::infinity();
  double ownBest = vtkBest;
  for (vtkIdType cellId = 0; cellId < surface->GetNumberOfCells(); ++cellId)
  {
    vtkCell * cell = surface->GetCell(cellId);
    double closest[3], pcoords[3], weights[3], squared = 0.0;
    int subId = 0;
    // `EvaluatePosition` stores the squared distance from the point to the closest point of the
    // cell in `squared`.
    cell->EvaluatePosition(point, closest, subId, pcoords, squared, weights);
    vtkBest = std::min(vtkBest, squared);
    double a[3], b[3], c[3];
    cell->GetPoints()->GetPoint(0, a);
    cell->GetPoints()->GetPoint(1, b);
    cell->GetPoints()->GetPoint(2, c);
    ownBest = std::min(ownBest, vemo::TriangleMeshDistance::SquaredDistanceToTriangle(point, a, b, c));
  }
  return { vtkBest, ownBest };
}

TEST(SurfaceDistance, EqualsExhaustiveSearchOverAllTriangles)
{
  const auto surface = BumpySurface();
  // Makes sure the sphere produced a large mesh, not just a handful of triangles.
  ASSERT_GT(surface->GetNumberOfCells(), 4000);
  vtkNew<vtkPoints> points;
  std::mt19937 random(11);
  // The range ±35 mm reaches well past the sphere's radius of about 20 ± 1.5 mm, so points fall
  // inside, outside and near the surface.
  std::uniform_real_distribution<double> coordinate(-35.0, 35.0);
  for (int i = 0; i < 2000; ++i)
  {
    points->InsertNextPoint(coordinate(random), coordinate(random), coordinate(random));
  }
  // Every 97th vertex is added as a query whose expected distance is exactly zero.
  for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); i += 97)
  {
    points->InsertNextPoint(surface->GetPoint(i)); // on the surface: distance 0
  }
  const std::vector<double> squared = vemo::SquaredDistancesToSurface(surface, points);
  ASSERT_EQ(squared.size(), static_cast<size_t>(points->GetNumberOfPoints()));
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    const auto [vtkExpected, ownExpected] = ExhaustiveSquaredDistances(surface, points->GetPoint(i));
    // Identical to testing every triangle ...
    ASSERT_EQ(squared[i], ownExpected) << "point " << i;
    // ... and to VTK's triangle distance up to rounding; the reported sqrtf value is the same.
    ASSERT_NEAR(squared[i], vtkExpected, 1e-9 * std::max(1.0, vtkExpected)) << "point " << i;
    ASSERT_EQ(std::sqrt(static_cast<float>(squared[i])), std::sqrt(static_cast<float>(vtkExpected))) << "point " << i;
  }
}

/** A soup of n random triangles (double coordinates) of about the given size
 * around the origin moved by offset; neighbours overlap and cross. */
vtkSmartPointer<vtkPolyData>
TriangleSoup(int n, double size, double offset, unsigned int seed)
{
  std::mt19937 random(seed);
  // Centres spread over ±30·size and corners over ±size, so the coordinates scale with size; the
  // offset shifts the whole soup.
  std::uniform_real_distribution<double> centre(-30.0 * size, 30.0 * size);
  std::uniform_real_distribution<double> corner(-size, size);
  vtkNew<vtkPoints> points;
  // Double-precision points keep the tiny and far-away coordinates exact in the mesh itself.
  points->SetDataTypeToDouble();
  vtkNew<vtkCellArray> polys;
  for (int i = 0; i < n; ++i)
  {
    const double c[3] = { offset + centre(random), offset + centre(random), offset + centre(random) };
    vtkIdType ids[3];
    for (vtkIdType & id : ids)
    {
      // Each triangle gets three new points of its own, so no two triangles share a corner.
      id = points->InsertNextPoint(c[0] + corner(random), c[1] + corner(random), c[2] + corner(random));
    }
    polys->InsertNextCell(3, ids);
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->SetPoints(points);
  surface->SetPolys(polys);
  return surface;
}

// Meshes with fewer triangles than a leaf holds, and coordinates a float
// cannot hold (far from the origin, or tiny triangles): the search's boxes are
// rounded to floats, so points on and right next to the triangles are where
// it could miss the closest one.
TEST(SurfaceDistance, EqualsExhaustiveSearchOnRandomMeshes)
{
  const struct
  {
    const char * name;
    int triangles;
    double size;
    double offset;
  } cases[] = { { "one triangle", 1, 1.0, 0.0 },
                { "fewer than a leaf", 5, 1.0, 0.0 },
                { "two levels", 19, 1.0, 0.0 },
                { "soup", 3000, 1.0, 0.0 },
                { "far from the origin", 3000, 1.0, 123456.789 },
                { "tiny triangles", 3000, 1e-6, 0.0 },
                { "tiny and far", 3000, 1e-4, -98765.4321 } };
  for (const auto & c : cases)
  {
    // Every case uses seed 3, so the cases differ only in count, size and offset.
    const auto surface = TriangleSoup(c.triangles, c.size, c.offset, 3);
    std::mt19937 random(17);
    // Queries span ±35·size, slightly wider than the centres, and are shifted by the same offset
    // as the soup.
    std::uniform_real_distribution<double> coordinate(-35.0 * c.size, 35.0 * c.size);
    std::uniform_real_distribution<double> weight(0.0, 1.0);
    // A nudge of at most 1e-9·size moves a point just off its triangle, where float-rounded bounds
    // are most likely to drop the true closest triangle.
    std::uniform_real_distribution<double> nudge(-1e-9 * c.size, 1e-9 * c.size);
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    for (int i = 0; i < 300; ++i)
    {
      points->InsertNextPoint(
        c.offset + coordinate(random), c.offset + coordinate(random), c.offset + coordinate(random));
    }
    // The stride is max(1, triangles/300). With 3000 triangles every 10th cell is used; with 1, 5
    // or 19 triangles every cell is used. Each chosen cell adds three points.
    for (vtkIdType cell = 0; cell < surface->GetNumberOfCells(); cell += std::max<vtkIdType>(1, c.triangles / 300))
    {
      // A corner, a point inside the triangle and one nudged off it.
      double a[3], b[3], t[3];
      vtkCell * triangle = surface->GetCell(cell);
      triangle->GetPoints()->GetPoint(0, a);
      triangle->GetPoints()->GetPoint(1, b);
      triangle->GetPoints()->GetPoint(2, t);
      points->InsertNextPoint(a);
      // u lies in [0,1) and v in [0, 1−u), so u+v < 1 and the point is inside the triangle. For
      // example, u = 0.6 limits v to below 0.4.
      const double u = weight(random), v = weight(random) * (1.0 - u);
      double inside[3];
      for (int k = 0; k < 3; ++k)
      {
        inside[k] = a[k] + u * (b[k] - a[k]) + v * (t[k] - a[k]);
      }
      points->InsertNextPoint(inside);
      points->InsertNextPoint(inside[0] + nudge(random), inside[1] + nudge(random), inside[2] + nudge(random));
    }
    const std::vector<double> squared = vemo::SquaredDistancesToSurface(surface, points);
    ASSERT_EQ(squared.size(), static_cast<size_t>(points->GetNumberOfPoints())) << c.name;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
    {
      ASSERT_EQ(squared[i], ExhaustiveSquaredDistances(surface, points->GetPoint(i)).second)
        << c.name << ", point " << i;
    }
  }
}

// One hand-worked case: a point, three corners, and the expected squared distance.
struct TriangleCase
{
  const char * description;
  std::array<double, 3> point, a, b, c;
  double squared;
};

class TriangleDistance : public ::testing::TestWithParam<TriangleCase>
{
};

TEST_P(TriangleDistance, MeasuresToTheClosestPointOfTheTriangle)
{
  const TriangleCase & t = GetParam();
  EXPECT_DOUBLE_EQ(
    vemo::TriangleMeshDistance::SquaredDistanceToTriangle(t.point.data(), t.a.data(), t.b.data(), t.c.data()),
    t.squared)
    << t.description;
}

// All cases use the z = 0 triangle (0,0,0), (4,0,0), (0,4,0) unless noted. For (2,−3,4) the
// closest point is (2,0,0), giving 9 + 16 = 25. For (3,3,0) it is (2,2,0) on edge bc, giving 2.
// Collinear corners act as a segment, and three equal corners act as a single point: 1 + 4 + 4 =
// 9.
INSTANTIATE_TEST_SUITE_P(
  Cases,
  TriangleDistance,
  ::testing::Values(
    TriangleCase{ "above the face", { 1, 1, 2 }, { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, 4.0 },
    TriangleCase{ "beside edge ab", { 2, -3, 4 }, { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, 25.0 },
    TriangleCase{ "beside edge bc", { 3, 3, 0 }, { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, 2.0 },
    TriangleCase{ "beyond corner c", { -1, 5, 0 }, { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, 2.0 },
    TriangleCase{ "beyond corner a", { -1, -1, -1 }, { 0, 0, 0 }, { 4, 0, 0 }, { 0, 4, 0 }, 3.0 },
    TriangleCase{ "collinear corners", { 1, 1, 0 }, { 0, 0, 0 }, { 2, 0, 0 }, { 4, 0, 0 }, 1.0 },
    TriangleCase{ "collinear, beyond the end", { 6, 0, 0 }, { 0, 0, 0 }, { 4, 0, 0 }, { 2, 0, 0 }, 4.0 },
    TriangleCase{ "two equal corners", { 1, 2, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, { 3, 0, 0 }, 4.0 },
    TriangleCase{ "all corners equal", { 1, 2, 2 }, { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 0 }, 9.0 }));

TEST(SurfaceDistance, TriangulatesPolygonsAndIgnoresNonFiniteTriangles)
{
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0, 0, 0);
  points->InsertNextPoint(10, 0, 0);
  points->InsertNextPoint(10, 10, 0);
  points->InsertNextPoint(0, 10, 0);
  // Point 4 has a NaN coordinate, so any triangle that uses it is not finite.
  points->InsertNextPoint(std::numeric_limits<double>::quiet_NaN(), 0, 0);
  vtkNew<vtkCellArray> polys;
  const vtkIdType square[4] = { 0, 1, 2, 3 };
  const vtkIdType broken[3] = { 0, 1, 4 };
  // The square must be split into two triangles, and the triangle with the NaN corner must be
  // dropped, which gives the expected count of 2.
  polys->InsertNextCell(4, square);
  polys->InsertNextCell(3, broken);
  vtkNew<vtkPolyData> surface;
  surface->SetPoints(points);
  surface->SetPolys(polys);
  const vemo::TriangleMeshDistance mesh(surface);
  EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u);
  const double above[3] = { 5, 5, 3 };
  // The point sits 3 above the centre of the square in the z = 0 plane, so the squared distance is
  // 9.
  EXPECT_DOUBLE_EQ(mesh.SquaredDistance(above), 9.0);

  // This polydata has points but no cells; the distance query must throw instead of returning
  // infinity.
  vtkNew<vtkPolyData> empty;
  empty->SetPoints(points);
  vtkNew<vtkPoints> query;
  query->InsertNextPoint(0, 0, 0);
  EXPECT_THROW(vemo::SquaredDistancesToSurface(empty, query), itk::ExceptionObject);
}

TEST(SurfaceDistance, MeasuresToAPlane)
{
  const auto plane = vemo::test::PlaneSurface(100.0);
  vtkNew<vtkPoints> points;
  points->InsertNextPoint(0.0, 0.0, 3.0);
  points->InsertNextPoint(10.0, -20.0, -4.0);
  // The expected 25 = 3² + 4² relies on the plane ending at x = 100.
  points->InsertNextPoint(103.0, 0.0, 4.0); // beyond the edge: 3 aside, 4 above
  EXPECT_EQ(vemo::SquaredDistancesToSurface(plane, points), (std::vector<double>{ 9.0, 16.0, 25.0 }));
}

struct StatisticsCase
{
  std::vector<double> distances;
  vemo::DistanceStatistics expected;
};

class DistanceStatisticsCases : public ::testing::TestWithParam<StatisticsCase>
{
};

TEST_P(DistanceStatisticsCases, FollowTheReportRules)
{
  std::vector<double> squared;
  for (double d : GetParam().distances)
  {
    // The statistics take squared distances, so the plain distances in each case are squared
    // first.
    squared.push_back(d * d);
  }
  const vemo::DistanceStatistics actual = vemo::ComputeDistanceStatistics(squared);
  const vemo::DistanceStatistics & expected = GetParam().expected;
  // Only the mean allows a few ulps of difference; every other field must match exactly.
  EXPECT_DOUBLE_EQ(actual.mean, expected.mean);
  EXPECT_EQ(actual.sd, expected.sd);
  EXPECT_EQ(actual.rms, expected.rms);
  EXPECT_EQ(actual.median, expected.median);
  EXPECT_EQ(actual.max, expected.max);
  EXPECT_EQ(actual.min, expected.min);
}

// The median against the middle of the fully sorted distances, for odd and
// even counts with repeated values.
TEST(DistanceStatistics, MedianIsTheMiddleOfTheSortedDistances)
{
  std::mt19937 random(8);
  std::uniform_int_distribution<int> steps(0, 40);
  // Counts 1 to 60 cover odd and even sizes. Only 41 distinct distances can occur, so repeated
  // values are common.
  for (size_t n = 1; n <= 60; ++n)
  {
    std::vector<double> squared;
    for (size_t i = 0; i < n; ++i)
    {
      const double d = 0.25 * steps(random);
      squared.push_back(d * d);
    }
    std::vector<double> sorted;
    for (double q : squared)
    {
      // The distances are multiples of 0.25 up to 10, so their squares and the float square roots
      // are exact.
      sorted.push_back(std::sqrt(static_cast<float>(q)));
    }
    std::sort(sorted.begin(), sorted.end());
    // For n = 4, the median is the mean of sorted[1] and sorted[2].
    const double expected = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) * 0.5;
    EXPECT_EQ(vemo::ComputeDistanceStatistics(squared).median, expected) << n << " distances";
  }
}

// The braces fill the fields in declaration order, so the argument order must follow it. Because
// sd and rms are floats, the expected values are rounded to single precision.
vemo::DistanceStatistics
Expect(double mean, float sd, float rms, double median, double max, double min)
{
  return { mean, sd, rms, median, max, min };
}

// For the even case 10, 1, 5, 3: the mean is 4.75, the mean square is 135/4 = 33.75, and the
// variance is 33.75 − 4.75² = 11.1875 (divided by n). The sorted values are 1, 3, 5, 10, so the
// median is 4.
INSTANTIATE_TEST_SUITE_P(
  Cases,
  DistanceStatisticsCases,
  ::testing::Values(
    // mean 7/3, SD sqrt(14/9), RMS sqrt(7): SD and RMS rounded to single precision
    StatisticsCase{ { 4.0, 1.0, 2.0 }, Expect(7.0 / 3.0, std::sqrt(14.0f / 9.0f), std::sqrt(7.0f), 2.0, 4.0, 1.0) },
    // all points farther than 100 mm: the minimum is the true smallest distance
    StatisticsCase{ { 170.0, 150.0, 160.0 },
                    Expect(160.0, std::sqrt(200.0f / 3.0f), std::sqrt(77000.0f / 3.0f), 160.0, 170.0, 150.0) },
    // even count: the median is the mean of the two middle distances
    StatisticsCase{ { 10.0, 1.0, 5.0, 3.0 }, Expect(4.75, std::sqrt(11.1875f), std::sqrt(33.75f), 4.0, 10.0, 1.0) },
    StatisticsCase{ { 0.0, 0.0, 0.0 }, Expect(0.0, 0.0f, 0.0f, 0.0, 0.0, 0.0) }));
} // namespace
