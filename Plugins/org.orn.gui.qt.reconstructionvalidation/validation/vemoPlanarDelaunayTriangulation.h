#ifndef vemoPlanarDelaunayTriangulation_h
#define vemoPlanarDelaunayTriangulation_h

#include <vtkCellArray.h>
#include <vtkPoints.h>
#include <vtkSmartPointer.h>

namespace vemo
{
/** The Delaunay triangulation of points projected onto the x-y plane.
 *
 * Takes points (any number; z is ignored but for the bounds) and gives
 * triangles over their own indices, counter-clockwise seen from +z: the
 * triangles in whose circumcircle no other point lies, decided with exact
 * predicates (points in general position, no four on a circle, have exactly
 * one such triangulation), less the slivers along the convex hull whose
 * circumcircles are so large that they hold one of eight points placed at
 * 45 degree steps on a circle around the centre of the points' bounds, with
 * the bounds' diagonal as radius. These are the triangles VTK's 2D Delaunay
 * filter gives with its default settings (it starts from a triangulation of
 * those eight points and drops the triangles that use them), found by
 * inserting the points in spatial order: under two seconds for a million points
 * instead of eight and a half.
 *
 * Nearly coincident points count once, as in that filter: the points are
 * taken in rows across the y range (about half the square root of their
 * number), along x forth and back, and a point closer in x-y than a
 * 100,000th of the bounds' diagonal to one kept before it is left out.
 * Points with a coordinate that is not finite are left out too. Fewer than
 * three points kept, or points all on one line, give no triangles. */
class PlanarDelaunayTriangulation
{
public:
  static vtkSmartPointer<vtkCellArray>
  Triangulate(vtkPoints * points);
};
} // namespace vemo

#endif
