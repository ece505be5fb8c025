#ifndef vemoTriangleMeshDistance_h
#define vemoTriangleMeshDistance_h

#include <array>
#include <vector>

#include <vtkPolyData.h>

namespace vemo
{
/** Exact closest-point distances from points to the triangles of a surface.
 *
 * A bounding-volume tree over the triangles is searched nearest box first and
 * pruned only by boxes that are certainly farther than the best triangle so
 * far, so every query returns the same value as testing all triangles with
 * SquaredDistanceToTriangle. About ten times faster than VTK's cell locators
 * on surfaces of 10^5 triangles, which matters for point clouds of 10^6 points.
 *
 * Polygons and strips are triangulated first; triangles with a non-finite
 * coordinate are left out. Queries are const and may run concurrently. */
class TriangleMeshDistance
{
public:
  explicit TriangleMeshDistance(vtkPolyData * surface);

  /** Number of triangles searched. */
  size_t
  GetNumberOfTriangles() const
  {
    return m_Triangles.size();
  }

  /** Squared distance from the point to the closest point of the surface;
   * +infinity for a surface without triangles. */
  double
  SquaredDistance(const double point[3]) const;

  /** Squared distance from a point to the closest point of the triangle a, b, c
   * (degenerate triangles are measured as their edges). */
  static double
  SquaredDistanceToTriangle(const double point[3], const double a[3], const double b[3], const double c[3]);

private:
  struct Triangle
  {
    std::array<double, 3> a, b, c;
  };
  /** 32 bytes, two to a cache line: the box's corners are floats rounded
   * outwards, so the box holds the triangles' own box and its distance is
   * still a lower bound of theirs. */
  struct Node
  {
    std::array<float, 3> lower, upper;
    /** Leaf: first triangle and count; inner node: index of the second child
     * (the first child follows the node) and count 0. */
    unsigned int index = 0;
    unsigned int count = 0;
  };

  /** Makes the node of the triangles order[first, last) and its subtree
   * (reordering that part of order); returns the node's index. */
  unsigned int
  Build(unsigned int first,
        unsigned int last,
        std::vector<unsigned int> & order,
        const std::vector<std::array<double, 3>> & centroids);

  std::vector<Triangle> m_Triangles;
  std::vector<Node> m_Nodes;
};
} // namespace vemo

#endif
