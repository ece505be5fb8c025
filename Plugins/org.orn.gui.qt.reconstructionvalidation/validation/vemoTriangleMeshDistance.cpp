/*
 * Answers exact squared distances from points to a triangle mesh through a bounding-volume tree.
 * The constructor turns the surface into a list of finite triangles and builds the tree over their
 * centroids with Build. It then reorders m_Triangles so that each leaf covers a contiguous range.
 * m_Nodes holds the tree in depth-first order: an inner node's first child follows it directly and
 * its second child's index sits in index, while a leaf's index and count give its triangle range.
 * SquaredDistance walks the tree nearest box first and drops boxes that cannot beat the best
 * triangle found so far.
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

// Ranges of at most this many triangles become leaves; larger ranges are split in two.
constexpr unsigned int LeafSize = 8;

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
  // A zero-length segment (a equal to b) takes t = 0, giving the distance to a. Otherwise t is p's
  // projection onto the segment, clamped to its ends.
  const double t = length2 > 0.0 ? std::clamp(Dot(ap, ab) / length2, 0.0, 1.0) : 0.0;
  return SquaredDistanceTo(p, a, ab, t);
}

/** Squared distance from p to an axis-aligned box (0 inside). */
inline double
SquaredDistanceToBox(const double p[3], const std::array<float, 3> & lower, const std::array<float, 3> & upper)
{
  // Per axis, the gap outside the box, zero inside: box [0,1]^3 and p (2, 0.5, -1) give 1 + 0 + 1
  // = 2.
  double sum = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    const double low = lower[i];
    const double high = upper[i];
    const double d = p[i] < low ? low - p[i] : (p[i] > high ? p[i] - high : 0.0);
    sum += d * d;
  }
  return sum;
}

/** The largest float not above x, and the smallest float not below it. */
inline float
FloatBelow(double x)
{
  // Rounding to float may go either way; stepping one float outward keeps the stored bound on the
  // right side of the double value. 0.1 rounds to a float slightly above 0.1, so FloatBelow takes
  // the next float down.
  const float f = static_cast<float>(x);
  return static_cast<double>(f) > x ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
}

inline float
FloatAbove(double x)
{
  const float f = static_cast<float>(x);
  return static_cast<double>(f) < x ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
}

bool
IsFinite(const double p[3])
{
  // Triangles with a NaN or infinite corner are left out, so every box bound is finite.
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
  // d1 and d2 project a→p onto the edges from a; both at or below zero means p lies beyond a along
  // both edges, so a is the closest point.
  const double d1 = Dot(ab, ap);
  const double d2 = Dot(ac, ap);
  if (d1 <= 0.0 && d2 <= 0.0)
  {
    return Dot(ap, ap);
  }
  double bp[3];
  Subtract(p, b, bp);
  // The same test from b, with the projections of b→p.
  const double d3 = Dot(ab, bp);
  const double d4 = Dot(ac, bp);
  if (d3 >= 0.0 && d4 <= d3)
  {
    return Dot(bp, bp);
  }
  double cp[3];
  Subtract(p, c, cp);
  // And from c.
  const double d5 = Dot(ab, cp);
  const double d6 = Dot(ac, cp);
  if (d6 >= 0.0 && d5 <= d6)
  {
    return Dot(cp, cp);
  }
  // vc, vb and va are scaled barycentric weights of p's projection onto the triangle's plane;
  // their sum equals the squared length of ab × ac, zero for a flat triangle.
  const double vc = d1 * d4 - d3 * d2;
  const double vb = d5 * d2 - d1 * d6;
  const double va = d3 * d6 - d5 * d4;
  const double area = va + vb + vc;
  // Written as a negated test so that a NaN sum also falls back to the edges.
  if (!(area > 0.0))
  {
    // Degenerate (collinear or coincident corners): the closest point lies on an edge.
    return std::min(
      { SquaredDistanceToSegment(p, a, b), SquaredDistanceToSegment(p, b, c), SquaredDistanceToSegment(p, a, c) });
  }
  // A weight at or below zero, with p projecting inside that edge, puts the closest point on the
  // edge: here at t = d1 / (d1 − d3) along ab.
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0)
  {
    return SquaredDistanceTo(p, a, ab, d1 / (d1 - d3));
  }
  // Edge ac, with t = d2 / (d2 − d6).
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0)
  {
    return SquaredDistanceTo(p, a, ac, d2 / (d2 - d6));
  }
  // Edge bc, with the parameter measured from b.
  if (va <= 0.0 && d4 - d3 >= 0.0 && d5 - d6 >= 0.0)
  {
    double bc[3];
    Subtract(c, b, bc);
    return SquaredDistanceTo(p, b, bc, (d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  // Inside the face, v and w weight ab and ac. With a (0,0,0), b (1,0,0), c (0,1,0) and p
  // (0.25,0.25,1): d1 = d2 = 0.25, d3 = d6 = −0.75, d4 = d5 = 0.25. That gives vc = vb = 0.25, va
  // = 0.5 and area 1. So v = w = 0.25, the closest point is (0.25,0.25,0) and the squared distance
  // is 1.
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
TriangleMeshDistance::SquaredDistanceToTriangle(const double p[3],
                                                const double a[3],
                                                const double b[3],
                                                const double c[3])
{
  return TriangleSquaredDistance(p, a, b, c);
}

TriangleMeshDistance::TriangleMeshDistance(vtkPolyData * surface)
{
  vtkSmartPointer<vtkPolyData> triangles = surface;
  // IsHomogeneous gives the common cell size only when all polygons share it, so strips, quads or
  // mixed polygons go through the triangle filter.
  if (surface->GetNumberOfStrips() > 0 || surface->GetPolys()->IsHomogeneous() != 3)
  {
    vtkNew<vtkTriangleFilter> filter;
    filter->SetInputData(surface);
    // Vertices and lines are dropped; only polygons and strips yield triangles.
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
    // Any cell that is not a triangle is skipped.
    if (ids->GetNumberOfIds() != 3)
    {
      continue;
    }
    Triangle triangle;
    triangles->GetPoint(ids->GetId(0), triangle.a.data());
    triangles->GetPoint(ids->GetId(1), triangle.b.data());
    triangles->GetPoint(ids->GetId(2), triangle.c.data());
    if (IsFinite(triangle.a.data()) && IsFinite(triangle.b.data()) && IsFinite(triangle.c.data()))
    {
      m_Triangles.push_back(triangle);
    }
  }
  if (m_Triangles.empty())
  {
    // With no usable triangle m_Nodes stays empty, and SquaredDistance returns infinity for every
    // point.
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
  // The tree is built over triangle numbers; the triangles are put into the
  // leaves' order once at the end.
  std::vector<unsigned int> order(m_Triangles.size());
  std::iota(order.begin(), order.end(), 0u);
  // The reserve is only an estimate; emplace_back in Build still grows the vector when more nodes
  // are needed.
  m_Nodes.reserve(2 * m_Triangles.size() / LeafSize + 1);
  this->Build(0, static_cast<unsigned int>(m_Triangles.size()), order, centroids);
  std::vector<Triangle> sorted(m_Triangles.size());
  for (size_t i = 0; i < order.size(); ++i)
  {
    sorted[i] = m_Triangles[order[i]];
  }
  // After the swap, leaf ranges index m_Triangles directly, so a leaf's triangles are read one
  // after another.
  m_Triangles.swap(sorted);
}

unsigned int
TriangleMeshDistance::Build(unsigned int first,
                            unsigned int last,
                            std::vector<unsigned int> & order,
                            const std::vector<Vector> & centroids)
{
  const auto nodeIndex = static_cast<unsigned int>(m_Nodes.size());
  // The node is appended before its children, which gives depth-first order with the first child
  // always at nodeIndex + 1.
  m_Nodes.emplace_back();
  // Ranges are never empty here. The constructor builds nothing without triangles, and splitting
  // more than LeafSize triangles leaves at least four on each side.
  if (last - first <= LeafSize)
  {
    Vector lower, upper;
    lower.fill(std::numeric_limits<double>::infinity());
    upper.fill(-std::numeric_limits<double>::infinity());
    for (unsigned int i = first; i < last; ++i)
    {
      const Triangle & triangle = m_Triangles[order[i]];
      for (int axis = 0; axis < 3; ++axis)
      {
        for (const Vector * corner : { &triangle.a, &triangle.b, &triangle.c })
        {
          lower[axis] = std::min(lower[axis], (*corner)[axis]);
          upper[axis] = std::max(upper[axis], (*corner)[axis]);
        }
      }
    }
    Node & node = m_Nodes[nodeIndex];
    for (int axis = 0; axis < 3; ++axis)
    {
      // Boxes are stored as float and rounded outward, so each one still encloses its triangles in
      // double precision.
      node.lower[axis] = FloatBelow(lower[axis]);
      node.upper[axis] = FloatAbove(upper[axis]);
    }
    // A leaf's count is at least one, which tells it apart from an inner node's count of 0.
    node.index = first;
    node.count = last - first;
    return nodeIndex;
  }
  // Split at the median centroid along the axis of widest centroid spread.
  Vector centroidLower, centroidUpper;
  centroidLower.fill(std::numeric_limits<double>::infinity());
  centroidUpper.fill(-std::numeric_limits<double>::infinity());
  for (unsigned int i = first; i < last; ++i)
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      centroidLower[axis] = std::min(centroidLower[axis], centroids[order[i]][axis]);
      centroidUpper[axis] = std::max(centroidUpper[axis], centroids[order[i]][axis]);
    }
  }
  int axis = 0;
  for (int candidate = 1; candidate < 3; ++candidate)
  {
    if (centroidUpper[candidate] - centroidLower[candidate] > centroidUpper[axis] - centroidLower[axis])
    {
      axis = candidate;
    }
  }
  // Median split: 20 triangles become ranges of 10 and 10, and each of those is split again into
  // leaves of 5 and 5.
  const unsigned int middle = first + (last - first) / 2;
  // nth_element only puts the median in place and leaves each side unordered, which the split does
  // not need.
  std::nth_element(order.begin() + first,
                   order.begin() + middle,
                   order.begin() + last,
                   [&](unsigned int left, unsigned int right)
                   { return centroids[left][axis] < centroids[right][axis]; });
  // The first child must be built first so that it lands at nodeIndex + 1.
  const unsigned int firstChild = this->Build(first, middle, order, centroids);
  const unsigned int secondChild = this->Build(middle, last, order, centroids);
  // The box of both children is the box of all their triangles.
  Node & node = m_Nodes[nodeIndex];
  // The reference is taken only now because the recursive calls may have reallocated m_Nodes.
  for (int i = 0; i < 3; ++i)
  {
    node.lower[i] = std::min(m_Nodes[firstChild].lower[i], m_Nodes[secondChild].lower[i]);
    node.upper[i] = std::max(m_Nodes[firstChild].upper[i], m_Nodes[secondChild].upper[i]);
  }
  // An inner node stores its second child's index in index; the first child's index is implied.
  node.index = secondChild;
  node.count = 0;
  return nodeIndex;
}

double
TriangleMeshDistance::SquaredDistance(const double point[3]) const
{
  double best = std::numeric_limits<double>::infinity();
  if (m_Nodes.empty())
  {
    // No tree is answered like no triangle: infinity.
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
  // The search goes on with the nearer child of a node at once and keeps the
  // farther one for later; a child farther than the best triangle is dropped
  // before it is kept.
  Entry stack[128];
  // Kept entries are siblings of nodes on the current path, so their number stays within the tree
  // depth, which median splits keep near log2(triangles / 8).
  int top = 0;
  unsigned int current = 0;
  while (true)
  {
    const Node & node = m_Nodes[current];
    // At a leaf, every triangle of its range is measured exactly.
    if (node.count > 0)
    {
      for (unsigned int i = node.index; i < node.index + node.count; ++i)
      {
        const Triangle & t = m_Triangles[i];
        best = std::min(best, TriangleSquaredDistance(point, t.a.data(), t.b.data(), t.c.data()));
      }
    }
    else
    {
      const unsigned int firstChild = current + 1;
      const unsigned int secondChild = node.index;
      const double firstDistance = SquaredDistanceToBox(point, m_Nodes[firstChild].lower, m_Nodes[firstChild].upper);
      const double secondDistance = SquaredDistanceToBox(point, m_Nodes[secondChild].lower, m_Nodes[secondChild].upper);
      // On a tie the first child goes first; a point inside both boxes gives 0 for each.
      const bool firstIsNearer = firstDistance <= secondDistance;
      const Entry nearer = firstIsNearer ? Entry{ firstChild, firstDistance } : Entry{ secondChild, secondDistance };
      const Entry other = firstIsNearer ? Entry{ secondChild, secondDistance } : Entry{ firstChild, firstDistance };
      // The farther child is pushed before the search descends, so it is examined only after the
      // nearer subtree has tightened best.
      if (!farther(other.distance))
      {
        stack[top++] = other;
      }
      if (!farther(nearer.distance))
      {
        current = nearer.node;
        continue;
      }
    }
    // The next kept node that is not farther than the best triangle found since.
    while (top > 0 && farther(stack[top - 1].distance))
    {
      // Entries are dropped using the best value known now, which may be smaller than it was when
      // they were pushed.
      --top;
    }
    if (top == 0)
    {
      // With the stack empty, every remaining box is farther than best, so best is the minimum.
      return best;
    }
    current = stack[--top].node;
  }
}
} // namespace vemo
