/*
 * Builds a 2-D Delaunay triangulation of the points' x-y projection and returns its triangles as a
 * VTK cell array whose ids index the input points. Non-finite points are dropped, points within a
 * small tolerance of one already kept are skipped through a hash grid, CGAL triangulates the rest,
 * and triangles whose circumcircle reaches a ring well outside the data are discarded. Null input,
 * fewer than three usable points, a zero-size box or collinear points give an empty cell array.
 */
#include "vemoPlanarDelaunayTriangulation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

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
  // A null point set is treated as empty, which gives an empty cell array.
  const vtkIdType n = points != nullptr ? points->GetNumberOfPoints() : 0;
  std::vector<std::pair<Kernel::Point_2, vtkIdType>> input;
  input.reserve(static_cast<std::size_t>(n));
  // Inverted infinite bounds let the first finite point set them; z only feeds the diagonal.
  double bounds[6] = { HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL, HUGE_VAL, -HUGE_VAL };
  for (vtkIdType i = 0; i < n; ++i)
  {
    double p[3];
    points->GetPoint(i, p);
    if (std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]))
    {
      // The vertex info carries the original index i, so triangles refer to input ids even when
      // earlier points were skipped.
      input.emplace_back(Kernel::Point_2(p[0], p[1]), i);
      for (int axis = 0; axis < 3; ++axis)
      {
        bounds[2 * axis] = std::min(bounds[2 * axis], p[axis]);
        bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], p[axis]);
      }
    }
  }
  const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                    (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                    (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
  auto triangles = vtkSmartPointer<vtkCellArray>::New();
  // All points identical gives a zero diagonal; writing !(diagonal > 0.0) also rejects NaN.
  if (input.size() < 3 || !(diagonal > 0.0))
  {
    return triangles;
  }

  // Nearly coincident points count once: a point closer (in x-y) than a
  // 100,000th of the bounds' diagonal to one kept before it is left out, the
  // points taken in rows across the y range, along x forth and back.
  const auto rows = std::max(1L, static_cast<long>(std::sqrt(static_cast<double>(input.size())) / 2.0));
  // A zero y extent puts every point in row 0.
  const double height = bounds[3] - bounds[2];
  struct Key
  {
    long row;
    double along;
    vtkIdType id;
    std::size_t entry;
  };
  std::vector<Key> order(input.size());
  for (std::size_t e = 0; e < input.size(); ++e)
  {
    const Kernel::Point_2 & p = input[e].first;
    // With 100 points rows = max(1, 10 / 2) = 5; a point halfway up gives 0.5 * 5 = 2, row 2, and
    // one at the top gives 5, clamped to 4.
    const long row =
      height > 0.0 ? std::clamp(static_cast<long>((p.y() - bounds[2]) / height * rows), 0L, rows - 1) : 0L;
    // Odd rows sort by negated x, so the walk snakes back and forth and consecutive points stay
    // near; the id breaks ties so the order is deterministic.
    order[e] = { row, row % 2 == 0 ? p.x() : -p.x(), input[e].second, e };
  }
  std::sort(order.begin(), order.end(), [](const Key & left, const Key & right) {
    return left.row != right.row ? left.row < right.row
                                 : (left.along != right.along ? left.along < right.along : left.id < right.id);
  });
  // A diagonal of 100 gives a tolerance of 0.001.
  const double tolerance = 1e-5 * diagonal;
  // Kept points by grid cell of the tolerance's size, chained.
  std::unordered_map<std::uint64_t, std::size_t> firstInCell;
  firstInCell.reserve(input.size());
  std::vector<std::size_t> nextInCell;
  std::vector<std::pair<Kernel::Point_2, vtkIdType>> kept;
  kept.reserve(input.size());
  // Packs both cell coordinates, each cut to 32 bits, into one 64-bit key; cells sharing a key
  // only add candidates, because each candidate is checked by distance below.
  const auto cellKey = [](long x, long y) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32 | static_cast<std::uint32_t>(y);
  };
  constexpr std::size_t none = static_cast<std::size_t>(-1);
  for (const Key & key : order)
  {
    const Kernel::Point_2 & p = input[key.entry].first;
    // Cells are as wide as the tolerance, so any kept point within the tolerance lies in the 3 x 3
    // block of cells around this one.
    const long cx = static_cast<long>((p.x() - bounds[0]) / tolerance);
    const long cy = static_cast<long>((p.y() - bounds[2]) / tolerance);
    bool coincident = false;
    for (long x = cx - 1; x <= cx + 1 && !coincident; ++x)
      for (long y = cy - 1; y <= cy + 1 && !coincident; ++y)
      {
        const auto found = firstInCell.find(cellKey(x, y));
        // Walks the chain of kept points in the cell through nextInCell, which is indexed in
        // parallel with kept.
        for (std::size_t k = found == firstInCell.end() ? none : found->second; k != none && !coincident;
             k = nextInCell[k])
        {
          const double dx = kept[k].first.x() - p.x(), dy = kept[k].first.y() - p.y();
          coincident = dx * dx + dy * dy <= tolerance * tolerance;
        }
      }
    if (coincident)
    {
      continue;
    }
    // Makes the new point the head of its cell's chain: its next link is the previous head, or
    // none for a new cell.
    auto inserted = firstInCell.try_emplace(cellKey(cx, cy), kept.size());
    nextInCell.push_back(inserted.second ? none : inserted.first->second);
    inserted.first->second = kept.size();
    kept.push_back(input[key.entry]);
  }

  // The range insertion sorts the points along a space-filling curve first,
  // so that each point is located from a nearby one.
  const Delaunay triangulation(kept.begin(), kept.end());
  // Dimension below 2 means every kept point is collinear, or fewer than three remain.
  if (triangulation.dimension() < 2)
  {
    return triangles;
  }

  // Eight points on a circle around the centre of the points' bounds, with
  // the bounds' diagonal (z included) as radius: a triangle whose
  // circumcircle holds one of them is left out.
  const double radius = diagonal;
  // Only the x-y centre is used, while the radius includes the z extent.
  const double centre[2] = { (bounds[0] + bounds[1]) / 2.0, (bounds[2] + bounds[3]) / 2.0 };
  std::vector<Kernel::Point_2> around;
  for (int k = 0; k < 8; ++k)
  {
    // Eight points 45 degrees apart.
    const double angle = k * (45.0 * M_PI / 180.0);
    around.emplace_back(centre[0] + radius * std::cos(angle), centre[1] + radius * std::sin(angle));
  }
  // Tests whether a point lies strictly inside the circumcircle of the triangle a, b, c.
  const auto side = Kernel().side_of_bounded_circle_2_object();

  // Reserves room for every face before filtering, so fewer cells may end up inserted.
  triangles->AllocateExact(static_cast<vtkIdType>(triangulation.number_of_faces()),
                           3 * static_cast<vtkIdType>(triangulation.number_of_faces()));
  for (auto face = triangulation.finite_faces_begin(); face != triangulation.finite_faces_end(); ++face)
  {
    const auto & a = face->vertex(0)->point();
    const auto & b = face->vertex(1)->point();
    const auto & c = face->vertex(2)->point();
    // The kept points lie within half the diagonal of the centre and the ring lies a full diagonal
    // away, so only very large circumcircles, such as those of slivers along the hull, reach the
    // ring.
    if (std::any_of(around.begin(), around.end(),
                    [&](const Kernel::Point_2 & p) { return side(a, b, c, p) == CGAL::ON_BOUNDED_SIDE; }))
    {
      continue;
    }
    // Writes the stored input indices rather than CGAL's vertex handles.
    const vtkIdType ids[3] = { face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info() };
    triangles->InsertNextCell(3, ids);
  }
  return triangles;
}
} // namespace vemo
