/*
 * Triangulates points in their x-y projection with CGAL and returns VTK triangles over the input
 * indices. Finite points are gathered with their bounds and inserted in spatial-sort order, each
 * vertex carrying its input index. Vertices nearly coinciding with an earlier kept vertex are then
 * removed. Finally, the finite faces whose circumcircle holds one of eight points on a surrounding
 * circle are skipped. The bounds' diagonal sets both the merge tolerance and that circle's radius.
 */
#include "vemoPlanarDelaunayTriangulation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Spatial_sort_traits_adapter_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <CGAL/property_map.h>
#include <CGAL/spatial_sort.h>

namespace vemo
{
namespace
{
using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<vtkIdType, Kernel>;
using DataStructure = CGAL::Triangulation_data_structure_2<VertexBase>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, DataStructure>;
} // namespace

vtkSmartPointer<vtkCellArray>
PlanarDelaunayTriangulation::Triangulate(vtkPoints * points)
{
  // A null point array counts as no points.
  const vtkIdType n = points != nullptr ? points->GetNumberOfPoints() : 0;
  std::vector<std::pair<Kernel::Point_2, vtkIdType>> input;
  input.reserve(static_cast<std::size_t>(n));
  // The bounds start at plus and minus infinity so the first finite point sets them. z is tracked
  // only so that the diagonal, and with it the tolerance and radius, includes it.
  double bounds[6] = { HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL };
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    // A point with any non-finite coordinate is skipped, so its index never appears in a triangle.
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
    {
      input.emplace_back(Kernel::Point_2(p[0], p[1]), i);
      for (int axis = 0; axis < 3; ++axis)
      {
        bounds[2 * axis] = std::min(bounds[2 * axis], p[axis]);
        bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], p[axis]);
      }
    }
  }
  const double diagonal =
    std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) + (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
              (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  auto triangles = vtkSmartPointer<vtkCellArray>::New();
  // Fewer than three finite points, or all at one position (diagonal 0, which would make the
  // tolerance 0), give an empty cell array.
  if (input.size() < 3 || !(diagonal > 0.0))
  {
    return triangles;
  }

  // Insert the points along a space-filling curve, each located from the
  // one before; a point at the position of one inserted before gives the
  // vertex the smaller index.
  std::vector<std::size_t> order(input.size());
  // The sort reorders indices into input rather than the pairs, so positions[k] and input[k] stay
  // matched.
  std::iota(order.begin(), order.end(), std::size_t{ 0 });
  std::vector<Kernel::Point_2> positions(input.size());
  std::transform(input.begin(), input.end(), positions.begin(), [](const auto & entry) { return entry.first; });
  using SortTraits = CGAL::Spatial_sort_traits_adapter_2<Kernel, CGAL::Pointer_property_map<Kernel::Point_2>::type>;
  CGAL::spatial_sort(order.begin(), order.end(), SortTraits(CGAL::make_property_map(positions)));
  Delaunay triangulation;
  Delaunay::Face_handle hint;
  for (std::size_t k : order)
  {
    // Inserting an existing position returns the vertex already there. The vertex count tells a
    // new vertex from such a duplicate, and the duplicate keeps the smaller index: inputs 7 and 3
    // at one spot give info 3.
    const auto before = triangulation.number_of_vertices();
    const Delaunay::Vertex_handle vertex = triangulation.insert(positions[k], hint);
    vertex->info() =
      triangulation.number_of_vertices() > before ? input[k].second : std::min(vertex->info(), input[k].second);
    // Starting the next location from the new vertex's face keeps each walk short, since spatial
    // order puts consecutive points close together.
    hint = vertex->face();
  }

  // Nearly coincident points count once: a point closer (in x-y) than a
  // 100,000th of the bounds' diagonal to one kept before it is left out, the
  // points taken in rows across the y range, along x forth and back. Such a
  // pair is an edge of the triangulation (or two edges apart, in a cluster).
  const double tolerance2 = 1e-10 * diagonal * diagonal;
  // Example: 10,000 points give 50 rows, and fewer than 16 points give 1 row.
  const auto rows = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(input.size())) / 2.0));
  const double height = bounds[3] - bounds[2];
  using RowKey = std::tuple<long, double, vtkIdType>;
  const auto rowKey = [&](Delaunay::Vertex_handle v)
  {
    const Kernel::Point_2 & p = v->point();
    // The clamp puts a point at the top edge (y equal to the maximum) into the last row, and a
    // zero height puts every point in row 0.
    const long row =
      height > 0.0 ? std::clamp(static_cast<long>((p.y() - bounds[2]) / height * rows), 0L, rows - 1) : 0L;
    // Negating x walks odd rows right to left. The input index breaks ties, and it is unique per
    // vertex after the merge above.
    return RowKey{ row, row % 2 == 0 ? p.x() : -p.x(), v->info() };
  };
  const auto close = [&](Delaunay::Vertex_handle a, Delaunay::Vertex_handle b)
  { return CGAL::squared_distance(a->point(), b->point()) <= tolerance2; };
  std::vector<std::pair<RowKey, Delaunay::Vertex_handle>> crowded;
  // Only the ends of short edges can be dropped. A vertex on several such edges is listed several
  // times until the unique step below.
  for (auto edge = triangulation.finite_edges_begin(); edge != triangulation.finite_edges_end(); ++edge)
  {
    const auto a = edge->first->vertex(Delaunay::cw(edge->second));
    const auto b = edge->first->vertex(Delaunay::ccw(edge->second));
    if (close(a, b))
    {
      crowded.emplace_back(rowKey(a), a);
      crowded.emplace_back(rowKey(b), b);
    }
  }
  std::sort(
    crowded.begin(), crowded.end(), [](const auto & left, const auto & right) { return left.first < right.first; });
  // Each vertex has one key, so after sorting its copies are adjacent and unique leaves it once,
  // in sweep order.
  crowded.erase(std::unique(crowded.begin(),
                            crowded.end(),
                            [](const auto & left, const auto & right) { return left.second == right.second; }),
                crowded.end());
  std::set<vtkIdType> dropped;
  std::vector<Delaunay::Vertex_handle> removed;
  for (const auto & [key, vertex] : crowded)
  {
    // Requiring the twin not to be dropped means a removed vertex cannot remove others: in a chain
    // A-B-C of close pairs where A and C are not close, only B goes.
    const auto earlierKeptTwin = [&, key = key, vertex = vertex](Delaunay::Vertex_handle other)
    {
      return !triangulation.is_infinite(other) && other != vertex && close(vertex, other) && rowKey(other) < key &&
             dropped.count(other->info()) == 0;
    };
    // The neighbours and their neighbours.
    bool coincident = false;
    // The two-ring search also finds a twin that a cluster keeps from being a direct neighbour.
    const auto first = triangulation.incident_vertices(vertex);
    auto neighbour = first;
    do
    {
      const Delaunay::Vertex_handle near = neighbour;
      if (triangulation.is_infinite(near))
        continue;
      coincident = earlierKeptTwin(near);
      const auto second = triangulation.incident_vertices(near);
      auto farther = second;
      do
      {
        coincident = coincident || earlierKeptTwin(farther);
      } while (!coincident && ++farther != second);
    } while (!coincident && ++neighbour != first);
    if (coincident)
    {
      dropped.insert(vertex->info());
      removed.push_back(vertex);
    }
  }
  // Removal waits until every decision is made, so the handles and circulators used above stay
  // valid during the scan.
  for (const Delaunay::Vertex_handle & vertex : removed)
  {
    triangulation.remove(vertex);
  }
  // If the remaining vertices are fewer than three or collinear, there are no faces and the result
  // is empty.
  if (triangulation.dimension() < 2)
  {
    return triangles;
  }

  // Eight points on a circle around the centre of the points' bounds, with
  // the bounds' diagonal (z included) as radius: a triangle whose
  // circumcircle holds one of them is left out.
  const double radius = diagonal;
  const double centre[2] = { (bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0 };
  std::vector<Kernel::Point_2> around;
  for (int k = 0; k < 8; ++k)
  {
    const double angle = k * (45.0 * M_PI / 180.0);
    around.emplace_back(centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle));
  }
  const auto side = Kernel().side_of_bounded_circle_2_object();

  // The face count is an upper bound on the cells, since some faces are skipped below.
  triangles->AllocateExact(static_cast<vtkIdType>(triangulation.number_of_faces()),
                           3 * static_cast<vtkIdType>(triangulation.number_of_faces()));
  for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face)
  {
    const auto & a = face->vertex(0)->point();
    const auto & b = face->vertex(1)->point();
    const auto & c = face->vertex(2)->point();
    // Only a circle point strictly inside the circumcircle drops the face; one exactly on it does
    // not.
    if (std::any_of(around.begin(),
                    around.end(),
                    [&](const Kernel::Point_2 & p) { return side(a, b, c, p) == CGAL::ON_BOUNDED_SIDE; }))
    {
      continue;
    }
    // CGAL lists a face's vertices counter-clockwise, so the triangles face +z; the ids are the
    // input indices stored at insertion.
    const vtkIdType ids[3] = { face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info() };
    triangles->InsertNextCell(3, ids);
  }
  return triangles;
}
} // namespace vemo
