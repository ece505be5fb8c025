/*
 * Reads a reference surface, turns reconstructed points into a triangle surface and writes
 * surfaces to disk. LoadReferenceSurface goes through the shared validation-data loader and then
 * insists that the first poly data holds at least one cell. TriangulateReconstruction sorts a copy
 * of the points, runs vtkDelaunay2D on that copy and maps the triangles back onto the caller's own
 * point indices. SaveSurface hands a surface to the surface writer and runs it at once.
 */
#include "vemoValidationSurfaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDelaunay2D.h>
#include <vtkIdList.h>
#include <vtkNew.h>

#include "vemoSurfaceVtkWriter.h"
#include "vemoValidationDataLoading.h"

namespace vemo
{
Surface::Pointer
LoadReferenceSurface(const std::string & path)
{
  Surface::Pointer surface = LoadValidationData<Surface>(path, "surface");
  vtkPolyData * polyData = surface->GetVtkPolyData(0);
  // A surface with no poly data at time step 0, or with no cells, is refused with an exception, so
  // callers never go on with an empty reference.
  if (polyData == nullptr || polyData->GetNumberOfCells() == 0)
  {
    vemoGenericExceptionMacro(<< "Cannot read the surface " << path << ": no triangles");
  }
  return surface;
}

vtkSmartPointer<vtkPolyData>
TriangulateReconstruction(vtkPoints * points)
{
  // The triangulation inserts points one by one and walks from the last new
  // triangle to the next point; fed in serpentine rows over the x-y bounds,
  // consecutive points are neighbours and the walks stay short (20 times
  // faster for 10^5 points in random order). The triangles are then mapped
  // back to the points' own indices.
  const vtkIdType n = points->GetNumberOfPoints();
  double bounds[6] = { 0, 0, 0, 0, 0, 0 };
  points->GetBounds(bounds);
  // A zero height (all points on one y value) puts every point in row 0, which also avoids
  // dividing by zero below.
  const double height = bounds[3] - bounds[2];
  // About sqrt(n)/2 rows and at least one: 10^4 points give 50 rows, while 3 points give sqrt(3)/2
  // = 0.87, which truncates to 0 and is raised to 1.
  const long rows = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(n)) / 2.0));
  struct Key
  {
    long row;
    double along;
    vtkIdType id;
  };
  std::vector<Key> keys(static_cast<size_t>(n));
  for (vtkIdType i = 0; i < n; ++i)
  {
    const double * p = points->GetPoint(i);
    // The row is the point's share of the y range times rows, clamped so that the point at the top
    // (share 1) lands in the last row and not in row rows.
    const long row =
      height > 0.0 ? std::clamp(static_cast<long>((p[1] - bounds[2]) / height * rows), 0L, rows - 1) : 0L;
    // Odd rows sort by -x, so they run right to left and the path turns back at each row end.
    keys[static_cast<size_t>(i)] = { row, row % 2 == 0 ? p[0] : -p[0], i };
  }
  // Ties on row and position fall back to the input index, so duplicate points still get a fixed
  // order.
  std::sort(keys.begin(), keys.end(), [](const Key & left, const Key & right) {
    return left.row != right.row ? left.row < right.row : (left.along != right.along ? left.along < right.along
                                                                                      : left.id < right.id);
  });
  vtkNew<vtkPoints> ordered;
  // The copy keeps the input's data type, so the triangulation sees the same coordinates.
  ordered->SetDataType(points->GetDataType());
  ordered->SetNumberOfPoints(n);
  for (vtkIdType i = 0; i < n; ++i)
  {
    ordered->SetPoint(i, points->GetPoint(keys[static_cast<size_t>(i)].id));
  }
  auto input = vtkSmartPointer<vtkPolyData>::New();
  input->SetPoints(ordered);
  vtkNew<vtkDelaunay2D> delaunay;
  delaunay->SetInputData(input);
  delaunay->Update();

  vtkCellArray * triangles = delaunay->GetOutput()->GetPolys();
  vtkNew<vtkCellArray> mapped;
  mapped->AllocateExact(triangles->GetNumberOfCells(), triangles->GetNumberOfConnectivityIds());
  vtkNew<vtkIdList> ids;
  for (triangles->InitTraversal(); triangles->GetNextCell(ids);)
  {
    for (vtkIdType j = 0; j < ids->GetNumberOfIds(); ++j)
    {
      // Delaunay ids index the sorted copy, and keys[k].id is the input index of the k-th sorted
      // point: if sorted point 0 was input point 7, id 0 becomes 7.
      ids->SetId(j, keys[static_cast<size_t>(ids->GetId(j))].id);
    }
    mapped->InsertNextCell(ids);
  }
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  // The result holds the caller's vtkPoints object itself, so the triangles' ids refer to the
  // caller's indices.
  surface->SetPoints(points);
  surface->SetPolys(mapped);
  return surface;
}

void
SaveSurface(const Surface * surface, const std::string & path)
{
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(surface);
  writer->SetFileName(path);
  writer->Update();
}
} // namespace vemo
