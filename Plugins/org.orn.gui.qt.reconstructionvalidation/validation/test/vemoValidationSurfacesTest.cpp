/*
 * Checks TriangulateReconstruction against VTK's vtkDelaunay2D. Helpers turn a triangulation into
 * a set of sorted id triples, so results compare regardless of cell order or vertex rotation.
 * VtkDelaunay runs VTK on the points in a chosen order and maps its ids back to the input ids. The
 * tests cover random point sets in general position, empty and degenerate input, coincident and
 * non-finite points, and twin points just inside or outside the merge tolerance.
 */
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>

#include <gtest/gtest.h>
#include <vtkCellArray.h>
#include <vtkDelaunay2D.h>
#include <vtkIdList.h>
#include <vtkNew.h>

#include "vemoValidationSurfaces.h"

namespace
{
// Reads the first three ids of each polygon cell. Sorting makes (2,0,1) and (0,1,2) equal, and the
// set drops repeated triangles.
std::set<std::array<vtkIdType, 3>>
TriangleSet(vtkPolyData * surface)
{
  std::set<std::array<vtkIdType, 3>> triangles;
  vtkNew<vtkIdList> ids;
  vtkCellArray * polys = surface->GetPolys();
  for (polys->InitTraversal(); polys->GetNextCell(ids);)
  {
    std::array<vtkIdType, 3> triangle{ ids->GetId(0), ids->GetId(1), ids->GetId(2) };
    std::sort(triangle.begin(), triangle.end());
    triangles.insert(triangle);
  }
  return triangles;
}

/** VTK's 2D Delaunay filter with its default settings on `points` given in
 * the order `order` (a spatially coherent order keeps it fast), its triangles
 * mapped back to the indices of `points`. */
std::set<std::array<vtkIdType, 3>>
VtkDelaunay(vtkPoints * points, const std::vector<vtkIdType> & order)
{
  // Output point k of the filter is input point order[k], and this mapping is undone when the
  // triangles are read back.
  auto ordered = vtkSmartPointer<vtkPoints>::New();
  ordered->SetDataTypeToDouble();
  for (vtkIdType id : order)
  {
    ordered->InsertNextPoint(points->GetPoint(id));
  }
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(ordered);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(input);
  delaunay->Update();
  std::set<std::array<vtkIdType, 3>> triangles;
  for (auto triangle : TriangleSet(delaunay->GetOutput()))
  {
    for (vtkIdType & id : triangle)
    {
      id = order[static_cast<std::size_t>(id)];
    }
    std::sort(triangle.begin(), triangle.end());
    triangles.insert(triangle);
  }
  return triangles;
}

TEST(TriangulateReconstruction, GivesVtksDelaunayTrianglesForPointsInGeneralPosition)
{
  // Each case makes points in a spatially coherent order (for VTK's sake);
  // the triangulation gets them shuffled.
  struct Case
  {
    const char * name;
    std::function<std::vector<std::array<double, 3>>(std::mt19937 &)> make;
  };
  const Case cases[] = {
    { "uniform in a cube, 3000",
      [](std::mt19937 & random)
      {
        std::uniform_real_distribution<double> c(-50.0, 50.0);
        std::vector<std::array<double, 3>> p(3000);
        for (auto & q : p)
          q = { c(random), c(random), c(random) };
        // Sorts into bands of y two units high and by x within each band, which gives VTK a
        // coherent insertion order.
        std::sort(p.begin(),
                  p.end(),
                  [](const auto & a, const auto & b)
                  { return std::floor(a[1] / 2) != std::floor(b[1] / 2) ? a[1] < b[1] : a[0] < b[0]; });
        return p;
      } },
    { "jittered grid, 40000",
      [](std::mt19937 & random)
      {
        std::uniform_real_distribution<double> jitter(-0.3, 0.3);
        std::vector<std::array<double, 3>> p;
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 200; ++x)
            p.push_back({ x + jitter(random), y + jitter(random), jitter(random) });
        return p;
      } },
    { "long thin strip, 2000",
      [](std::mt19937 & random)
      {
        std::uniform_real_distribution<double> along(0.0, 1000.0), across(0.0, 2.0);
        std::vector<std::array<double, 3>> p(2000);
        for (auto & q : p)
          q = { along(random), across(random), 0.0 };
        std::sort(p.begin(), p.end());
        return p;
      } },
    { "two clusters, 5000",
      [](std::mt19937 & random)
      {
        std::normal_distribution<double> c(0.0, 1.0);
        std::vector<std::array<double, 3>> p(5000);
        for (std::size_t i = 0; i < p.size(); ++i)
          p[i] = { c(random) + (i < 2500 ? -4.0 : 4.0), c(random), c(random) };
        std::sort(p.begin(),
                  p.end(),
                  [](const auto & a, const auto & b)
                  { return std::floor(a[1] * 4) != std::floor(b[1] * 4) ? a[1] < b[1] : a[0] < b[0]; });
        return p;
      } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    // A fixed seed makes both the points and the shuffle repeat from run to run.
    std::mt19937 random(7);
    const auto made = c.make(random);
    std::vector<vtkIdType> shuffled(made.size());
    std::iota(shuffled.begin(), shuffled.end(), vtkIdType{ 0 });
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // Point shuffled[i] is made point i.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(static_cast<vtkIdType>(made.size()));
    std::vector<vtkIdType> coherent(made.size());
    for (std::size_t i = 0; i < made.size(); ++i)
    {
      // Made point i is stored at id shuffled[i], so the ids seen by TriangulateReconstruction
      // follow no spatial order. The coherent list still gives VTK the made order.
      points->SetPoint(shuffled[i], made[i].data());
      coherent[i] = shuffled[i];
    }
    const auto surface = vemo::TriangulateReconstruction(points);
    // The surface must share the input vtkPoints object, so its triangle ids are the caller's
    // point ids.
    EXPECT_EQ(surface->GetPoints(), points.GetPointer());
    const auto expected = VtkDelaunay(points, coherent);
    // A triangulation of n points in the plane has about 2n triangles.
    EXPECT_GT(expected.size(), made.size() * 3 / 2);
    EXPECT_EQ(TriangleSet(surface), expected);
  }
}

TEST(TriangulateReconstruction, HandlesFewAndCollinearPoints)
{
  struct Case
  {
    std::vector<std::array<double, 3>> points;
    vtkIdType triangles;
  };
  // The cases are: no points, one triangle, three points on the x axis, and three points that
  // differ only in z. The last case expects no triangle, as if the three points were one.
  const Case cases[] = { { {}, 0 },
                         { { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, 1 },
                         { { { 0, 0, 0 }, { 1, 0, 0 }, { 2, 0, 0 } }, 0 },
                         { { { 0, 0, 1 }, { 0, 0, 2 }, { 0, 0, 3 } }, 0 } };
  for (const Case & c : cases)
  {
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (const auto & p : c.points)
    {
      points->InsertNextPoint(p.data());
    }
    EXPECT_EQ(vemo::TriangulateReconstruction(points)->GetNumberOfPolys(), c.triangles) << c.points.size();
  }
}
TEST(TriangulateReconstruction, CoincidentPointsCountOnceAndNonFinitePointsAreLeftOut)
{
  // Four distinct points, then a copy of point 1 (another z), a point of
  // no number and one at infinity.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::array<double, 3>> coordinates = { { 0, 0, 0 },   { 2, 0.2, 0 }, { 0.3, 1, 0 }, { 3, 2, 0 },
                                                           { 2, 0.2, 5 }, { nan, 1, 0 }, { 1, inf, 0 } };
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const auto & p : coordinates)
  {
    points->InsertNextPoint(p.data());
  }
  auto distinct = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 4; ++i)
  {
    distinct->InsertNextPoint(coordinates[static_cast<std::size_t>(i)].data());
  }
  // Only the four distinct points give the expected triangulation, which has exactly two
  // triangles.
  const auto expected = VtkDelaunay(distinct, { 0, 1, 2, 3 });
  ASSERT_EQ(expected.size(), 2u);
  // Ids 4 (the z copy), 5 (NaN) and 6 (infinity) must appear in no triangle, and the remaining ids
  // must stay the input ids.
  EXPECT_EQ(TriangleSet(vemo::TriangulateReconstruction(points)), expected);
}
TEST(TriangulateReconstruction, PointsCloserThanTheToleranceCountOnce)
{
  // A jittered 30 x 30 grid and a twin of every 20th point, at a fraction of
  // the tolerance (a 100,000th of the bounds' diagonal) or at three times it.
  struct Case
  {
    double offsetInTolerances;
    bool merged;
  };
  for (const Case c : { Case{ 0.3, true }, Case{ 3.0, false } })
  {
    SCOPED_TRACE(c.offsetInTolerances);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3), angle(0.0, 2 * M_PI);
    auto grid = vtkSmartPointer<vtkPoints>::New();
    grid->SetDataTypeToDouble();
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x)
        grid->InsertNextPoint(x + jitter(random), y + jitter(random), 0.0);
    double bounds[6];
    grid->GetBounds(bounds);
    // The grid spans about 29.4 units per axis, so its diagonal is about 41.6 and the tolerance is
    // about 4.2e-4.
    const double tolerance = 1e-5 * std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                              (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]));
    // Twins go first in the index order, so that index order alone does not decide.
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    std::vector<std::pair<vtkIdType, vtkIdType>> twins; // (twin, original)
    const vtkIdType n = grid->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; i += 20)
    {
      const double * p = grid->GetPoint(i);
      const double a = angle(random), d = c.offsetInTolerances * tolerance;
      // Each twin sits at the given multiple of the tolerance from its grid point, in a random
      // direction. The original's id is filled in once the grid is appended.
      twins.emplace_back(points->InsertNextPoint(p[0] + d * std::cos(a), p[1] + d * std::sin(a), 0.0), -1);
    }
    const vtkIdType first = points->GetNumberOfPoints();
    for (vtkIdType i = 0; i < n; ++i)
      points->InsertNextPoint(grid->GetPoint(i));
    for (std::size_t t = 0; t < twins.size(); ++t)
      twins[t].second = first + static_cast<vtkIdType>(20 * t);

    auto triangles = TriangleSet(vemo::TriangulateReconstruction(points));
    std::set<vtkIdType> used;
    for (const auto & triangle : triangles)
      used.insert(triangle.begin(), triangle.end());
    for (const auto & [twin, original] : twins)
    {
      // A merged pair must leave exactly one of its two ids in the triangles; a distinct pair must
      // leave both.
      EXPECT_EQ(used.count(twin) + used.count(original), c.merged ? 1u : 2u) << twin;
    }
    if (c.merged)
    {
      // With each pair read as its grid point: VTK's triangles of the grid.
      std::map<vtkIdType, vtkIdType> asGrid;
      for (vtkIdType i = 0; i < n; ++i)
        asGrid[first + i] = i;
      for (std::size_t t = 0; t < twins.size(); ++t)
        asGrid[twins[t].first] = static_cast<vtkIdType>(20 * t);
      std::set<std::array<vtkIdType, 3>> mapped;
      for (auto triangle : triangles)
      {
        for (vtkIdType & id : triangle)
          id = asGrid.at(id);
        std::sort(triangle.begin(), triangle.end());
        mapped.insert(triangle);
      }
      std::vector<vtkIdType> order(static_cast<std::size_t>(n));
      std::iota(order.begin(), order.end(), vtkIdType{ 0 });
      EXPECT_EQ(mapped, VtkDelaunay(grid, order));
    }
  }
}
} // namespace
