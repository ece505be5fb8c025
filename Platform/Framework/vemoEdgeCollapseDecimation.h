#ifndef vemoEdgeCollapseDecimation_h
#define vemoEdgeCollapseDecimation_h

#include <cstddef>
#include <vector>

namespace vemo
{
/** Reduces a triangle surface by edge collapses that keep its topology.
 *
 * Takes vertex positions (x, y, z per vertex) and triangles (three vertex
 * indices each) and gives the triangles left after removing vertices one at
 * a time: a vertex is merged into a neighbour, which keeps its position, so
 * every kept vertex stays where it was. The collapse of least quadric error
 * (the sum of squared distances to the planes of the triangles around both
 * vertices, weighted by their areas) goes first. A collapse is refused when
 * it would change the topology or fold the surface: when the edge does not
 * lie on exactly two triangles, when the two vertices share a neighbour other
 * than the two opposite the edge (two parts of the surface would be joined),
 * when a vertex opposite the edge would be left with fewer than three
 * neighbours (a closed part would flatten into a double triangle), or when a
 * triangle moved by it would turn over or become degenerate. A vertex on a
 * border or on an edge of three or more triangles, or whose triangles do not
 * form one closed fan around it, takes part in no collapse, so borders stay
 * as they are. A closed surface stays closed, with the same genus and number
 * of parts, and never becomes smaller than a tetrahedron.
 *
 * Stops at `targetTriangles`, or earlier when no allowed collapse is left.
 * Equal errors are taken in the order of the vertex indices, so a run gives
 * the same triangles every time. Refuses (itk::ExceptionObject) a vertex
 * index beyond the positions; an incomplete last triangle is ignored. */
class EdgeCollapseDecimation
{
public:
  static std::vector<unsigned int>
  Decimate(const std::vector<float> & positions,
           const std::vector<unsigned int> & triangles,
           std::size_t targetTriangles);
};
} // namespace vemo

#endif
