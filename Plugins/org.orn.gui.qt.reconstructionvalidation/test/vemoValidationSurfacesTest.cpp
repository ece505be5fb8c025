/*
 * Tests TriangulateReconstruction against VTK's own 2D Delaunay filter on the same points, and on
 * empty and degenerate inputs. Triangles are compared as sets of sorted point-id triples, so cell
 * order and vertex winding do not matter, only which points each triangle joins.
 */
#include <algorithm>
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
std::set<std::array<vtkIdType, 3>>
TriangleSet(vtkPolyData * surface)
{
  std::set<std::array<vtkIdType, 3>> triangles;
  vtkNew<vtkIdList> ids;
  vtkCellArray * polys = surface->GetPolys();
  // GetNextCell returns 0 after the last cell; only the first three ids of each cell are taken.
  for (polys->InitTraversal(); polys->GetNextCell(ids);)
  {
    std::array<vtkIdType, 3> triangle{ ids->GetId(0), ids->GetId(1), ids->GetId(2) };
    // Sorting makes (5, 2, 9) and (9, 5, 2) the same key.
    std::sort(triangle.begin(), triangle.end());
    triangles.insert(triangle);
  }
  return triangles;
}

TEST(TriangulateReconstruction, GivesTheDelaunayTriangulationOverThePointsOwnIndices)
{
  // A fixed seed gives the same 3000 points on every run, so the size check below is repeatable.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coordinate(-50.0, 50.0);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (int i = 0; i < 3000; ++i)
  {
    points->InsertNextPoint(coordinate(random), coordinate(random), coordinate(random));
  }
  const auto surface = vemo::TriangulateReconstruction(points);
  // The surface holds the caller's vtkPoints object itself, so its triangle ids index those points
  // directly.
  EXPECT_EQ(surface->GetPoints(), points.GetPointer());

  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(points);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(input);
  delaunay->Update();
  const auto expected = TriangleSet(delaunay->GetOutput());
  // Keeps the comparison from passing trivially, for example with two empty sets.
  EXPECT_GT(expected.size(), 5000u);
  EXPECT_EQ(TriangleSet(surface), expected);
}

TEST(TriangulateReconstruction, HandlesFewAndCollinearPoints)
{
  struct Case
  {
    std::vector<std::array<double, 3>> points;
    vtkIdType triangles;
  };
  // Empty input, one triangle, and two collinear sets, along x and along z, that give no triangle.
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
} // namespace
