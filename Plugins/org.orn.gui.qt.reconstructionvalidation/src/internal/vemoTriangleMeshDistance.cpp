/*
 * Finds the exact squared distance from a point to a triangle mesh through a bounding-volume
 * hierarchy. The constructor turns the surface into finite triangles and builds the tree by median
 * splits. Build reorders m_Triangles so each leaf owns a contiguous run of at most LeafSize
 * triangles. Nodes are stored depth first: an internal node's first child follows it directly, its
 * index holds the second child, and count 0 marks it as internal. SquaredDistance walks the tree
 * nearest box first and prunes boxes farther than the best triangle found so far.
 */
#include "vemoTriangleMeshDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkNew.h>
#include <vtkTriangleFilter.h>

namespace vemo
{
namespace
{
using Vector = std::array<double, 3>;

// Largest number of triangles in a leaf; a range this size or smaller is not split further.
constexpr unsigned int LeafSize = 4;

inline double
Dot(const double u[3], const double v[3])
{
  return u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
}

inline void
Subtract(const double u[3], const double v[3], double result[3])
{
  result[0] = u[0] - v[0];
  result[1] = u[1] - v[1];
  result[2] = u[2] - v[2];
}

/** Squared distance from p to the point a + t (b - a). */
inline double
SquaredDistanceTo(const double p[3], const double a[3], const double ab[3], double t)
{
  double d[3];
  for (int i = 0; i < 3; ++i)
  {
    d[i] = p[i] - (a[i] + t * ab[i]);
  }
  return Dot(d, d);
}

double
SquaredDistanceToSegment(const double p[3], const double a[3], const double b[3])
{
  double ab[3], ap[3];
  Subtract(b, a, ab);
  Subtract(p, a, ap);
  const double length2 = Dot(ab, ab);
  // The projection parameter is clamped to the segment, and a zero-length segment gives t = 0, the
  // distance to a. Example: a=(0,0,0), b=(2,0,0), p=(3,1,0) gives t = 6/4, clamped to 1, so the
  // result is 1 + 1 = 2.
  const double t = length2 > 0.0 ? std::clamp(Dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
  return SquaredDistanceTo(p, a, ab, t);
}

/** Squared distance from p to an axis-aligned box (0 inside). */
inline double
SquaredDistanceToBox(const double p[3], const Vector & lower, const Vector & upper)
{
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    // Per axis, only the overshoot beyond the box counts.
    const double d = p[i] < lower[i] ? lower[i] - p[i] : (p[i] > upper[i] ? p[i] - upper[i] : 0.0);
    sum += d * d;
  }
  return sum;
}

bool
IsFinite(const double p[3])
{
  return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}


inline double
TriangleSquaredDistance(const double p[3], const double a[3], const double b[3], const double c[3])
{
  // Regions of the triangle's Voronoi diagram: vertices, edges, face.
  double ab[3], ac[3], ap[3];
  Subtract(b, a, ab);
  Subtract(c, a, ac);
  Subtract(p, a, ap);
  const double d1 = Dot(ab, ap);
  const double d2 = Dot(ac, ap);
  // Example: a=(0,0,0), b=(1,0,0), c=(0,1,0), p=(-1,-1,0) gives d1 = d2 = -1, so the closest point
  // is a and the result is 2.
  if (d1 <= 0.0 && d2 <= 0.0)
  {
    return Dot(ap, ap);
  }
  double bp[3];
  Subtract(p, b, bp);
  const double d3 = Dot(ab, bp);
  const double d4 = Dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3)
  {
    return Dot(bp, bp);
  }
  double cp[3];
  Subtract(p, c, cp);
  const double d5 = Dot(ab, cp);
  const double d6 = Dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6)
  {
    return Dot(cp, cp);
  }
  // va, vb and vc are proportional to the barycentric weights of a, b and c for p's projection;
  // their sum is positive for a proper triangle.
  const double vc = d1 * d4 - d3 * d2;
  const double vb = d5 * d2 - d1 * d6;
  const double va = d3 * d6 - d5 * d4;
  const double area = va + vb + vc;
  // !(area > 0) also catches a NaN area, not only zero or negative ones.
  if (!(area > 0.0))
  {
    // Degenerate (collinear or coincident corners): the closest point lies on an edge.
    return std::min({ SquaredDistanceToSegment(p, a, b), SquaredDistanceToSegment(p, b, c),
                      SquaredDistanceToSegment(p, a, c) });
  }
  // Each edge test checks that the projection lies outside the edge and between its two ends. The
  // ratio then places the closest point along that edge.
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
  {
    return SquaredDistanceTo(p, a, ab, d1 / (d1 - d3));
  }
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
  {
    return SquaredDistanceTo(p, a, ac, d2 / (d2 - d6));
  }
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
  {
    double bc[3];
    Subtract(c, b, bc);
    return SquaredDistanceTo(p, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Inside the face, v and w are the barycentric weights of b and c.
  const double v = vb / area;
  const double w = vc / area;
  double d[3];
  for (int i = 0; i < 3; ++i)
  {
    d[i] = p[i] - (a[i] + ab[i] * v + ac[i] * w);
  }
  return Dot(d, d);
}
} // namespace

double
TriangleMeshDistance::SquaredDistanceToTriangle(const double p[3], const double a[3], const double b[3],
                                                const double c[3])
{
  return TriangleSquaredDistance(p, a, b, c);
}

TriangleMeshDistance::TriangleMeshDistance(vtkPolyData * surface)
{
  vtkSmartPointer<vtkPolyData> triangles = surface;
  // IsHomogeneous gives 3 only when every polygon has three points. Strips, mixed polygons or an
  // empty cell array go through the triangle filter, with vertices and lines dropped.
  if (surface->GetNumberOfStrips() > 0 || surface->GetPolys()->IsHomogeneous() != 3)
  {
    vtkNew<vtkTriangleFilter> filter;
    filter->SetInputData(surface);
    filter->PassVertsOff();
    filter->PassLinesOff();
    filter->Update();
    triangles = filter->GetOutput();
  }
  vtkCellArray * polys = triangles->GetPolys();
  m_Triangles.reserve(static_cast<size_t>(polys->GetNumberOfCells()));
  vtkNew<vtkIdList> ids;
  for (polys->InitTraversal(); polys->GetNextCell(ids);)
  {
    // Guards against any cell that is still not a triangle.
    if (ids->GetNumberOfIds() != 3)
    {
      continue;
    }
    Triangle triangle;
    triangles->GetPoint(ids->GetId(0), triangle.a.data());
    triangles->GetPoint(ids->GetId(1), triangle.b.data());
    triangles->GetPoint(ids->GetId(2), triangle.c.data());
    // Non-finite corners would spoil box bounds and distances, so such triangles are dropped.
    if (IsFinite(triangle.a.data()) && IsFinite(triangle.b.data()) && IsFinite(triangle.c.data()))
    {
      m_Triangles.push_back(triangle);
    }
  }
  if (m_Triangles.empty())
  {
    // With no triangles there are no nodes, and SquaredDistance then returns infinity.
    return;
  }
  std::vector<Vector> centroids(m_Triangles.size());
  for (size_t i = 0; i < m_Triangles.size(); ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      centroids[i][axis] = (m_Triangles[i].a[axis] + m_Triangles[i].b[axis] + m_Triangles[i].c[axis]) / 3.0;
    }
  }
  // This is only a size hint: Build addresses nodes by index, so growing past it still works.
  m_Nodes.reserve(2 * m_Triangles.size() / LeafSize + 1);
  this->Build(0, static_cast<unsigned int>(m_Triangles.size()), centroids);
}

unsigned int
TriangleMeshDistance::Build(unsigned int first, unsigned int last, std::vector<Vector> & centroids)
{
  // The node is appended before recursing, so its index comes before those of all its descendants.
  const auto nodeIndex = static_cast<unsigned int>(m_Nodes.size());
  m_Nodes.emplace_back();
  Vector lower, upper, centroidLower, centroidUpper;
  lower.fill(std::numeric_limits<double>::infinity());
  upper.fill(-std::numeric_limits<double>::infinity());
  centroidLower = lower;
  centroidUpper = upper;
  // Box bounds come from the corners and drive pruning; centroid bounds only choose the split
  // axis.
  for (unsigned int i = first; i < last; ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      for (const Vector * corner : { &m_Triangles[i].a, &m_Triangles[i].b, &m_Triangles[i].c })
      {
        lower[axis] = std::min(lower[axis], (*corner)[axis]);
        upper[axis] = std::max(upper[axis], (*corner)[axis]);
      }
      centroidLower[axis] = std::min(centroidLower[axis], centroids[i][axis]);
      centroidUpper[axis] = std::max(centroidUpper[axis], centroids[i][axis]);
    }
  }
  m_Nodes[nodeIndex].lower = lower;
  m_Nodes[nodeIndex].upper = upper;
  // Ranges are never empty, because a range above four splits into halves of at least two. So
  // every leaf has count > 0, which lets count 0 mark internal nodes.
  if (last - first <= LeafSize)
  {
    m_Nodes[nodeIndex].index = first;
    m_Nodes[nodeIndex].count = last - first;
    return nodeIndex;
  }
  // Split at the median centroid along the axis of widest centroid spread.
  int axis = 0;
  for (int candidate = 1; candidate < 3; ++candidate)
  {
    if (centroidUpper[candidate] - centroidLower[candidate] > centroidUpper[axis] - centroidLower[axis])
    {
      axis = candidate;
    }
  }
  const unsigned int middle = first + (last - first) / 2;
  std::vector<unsigned int> order(last - first);
  std::iota(order.begin(), order.end(), first);
  // nth_element on an index list puts the middle centroid in place with smaller ones before it.
  // Triangles and centroids are then permuted to match, so each child owns a contiguous range.
  // Example: 10 triangles split into 5 and 5, and each of those into leaves of 2 and 3.
  std::nth_element(order.begin(), order.begin() + (middle - first), order.end(),
                   [&](unsigned int left, unsigned int right) { return centroids[left][axis] < centroids[right][axis]; });
  std::vector<Triangle> triangles(last - first);
  std::vector<Vector> newCentroids(last - first);
  for (unsigned int i = 0; i < order.size(); ++i)
  {
    triangles[i] = m_Triangles[order[i]];
    newCentroids[i] = centroids[order[i]];
  }
  std::copy(triangles.begin(), triangles.end(), m_Triangles.begin() + first);
  std::copy(newCentroids.begin(), newCentroids.end(), centroids.begin() + first);

  // The first child is built right away and lands at nodeIndex + 1, so only the second child's
  // index needs storing.
  this->Build(first, middle, centroids);
  const unsigned int second = this->Build(middle, last, centroids);
  m_Nodes[nodeIndex].index = second;
  m_Nodes[nodeIndex].count = 0;
  return nodeIndex;
}

double
TriangleMeshDistance::SquaredDistance(const double point[3]) const
{
  double best = std::numeric_limits<double>::infinity();
  if (m_Nodes.empty())
  {
    return best;
  }
  // A box is skipped only when it is farther than the best triangle by more than
  // rounding can explain, so the result equals the exhaustive minimum exactly.
  const auto farther = [&best](double boxDistance) { return boxDistance > best * (1.0 + 1e-9); };
  struct Entry
  {
    unsigned int node;
    double distance;
  };
  // Popping an internal node pushes two entries, so the stack grows by at most one entry per tree
  // level.
  Entry stack[128];
  int top = 0;
  // The root starts at distance 0, so it is never pruned.
  stack[top++] = { 0, 0.0 };
  while (top > 0)
  {
    const Entry entry = stack[--top];
    // Box distances are stored at push time, and best may have shrunk since then, so the check is
    // repeated when the entry is popped.
    if (farther(entry.distance))
    {
      continue;
    }
    const Node & node = m_Nodes[entry.node];
    if (node.count > 0)
    {
      for (unsigned int i = node.index; i < node.index + node.count; ++i)
      {
        const Triangle & t = m_Triangles[i];
        // In a leaf, every triangle of its contiguous run is measured directly.
        best = std::min(best, TriangleSquaredDistance(point, t.a.data(), t.b.data(), t.c.data()));
      }
      continue;
    }
    const unsigned int firstChild = entry.node + 1;
    const unsigned int secondChild = node.index;
    const double firstDistance = SquaredDistanceToBox(point, m_Nodes[firstChild].lower, m_Nodes[firstChild].upper);
    const double secondDistance =
      SquaredDistanceToBox(point, m_Nodes[secondChild].lower, m_Nodes[secondChild].upper);
    // The nearer child goes on top of the stack and is searched first.
    if (firstDistance <= secondDistance)
    {
      stack[top++] = { secondChild, secondDistance };
      stack[top++] = { firstChild, firstDistance };
    }
    else
    {
      stack[top++] = { firstChild, firstDistance };
      stack[top++] = { secondChild, secondDistance };
    }
  }
  return best;
}
} // namespace vemo
