#ifndef vemoGeometry2D_h
#define vemoGeometry2D_h

#include <vtkSmartPointer.h>

#include "vemoGeometry3D.h"

class vtkPolyData;

namespace vemo
{
/** A two-dimensional geometry (a slice or a cutting surface) in world space.
 *
 * Index axes 0 and 1 span the surface; index axis 2 points to its upper side.
 * Positions on the surface are given in millimetres along the first two axes
 * from the origin. */
class Geometry2D : public Geometry3D
{
public:
  vemoClassMacro(Geometry2D, Geometry3D);
  vemoNewMacro(Self);

  /** World point to millimetres on the surface (the height is dropped). */
  virtual void
  Map(const Point3D & world, Point2D & onSurface) const;
  /** Millimetres on the surface to the world point. */
  virtual void
  Map(const Point2D & onSurface, Point3D & world) const;
  /** True when the point lies strictly on the upper side of the surface. */
  virtual bool
  IsAbove(const Point3D & world) const;
  /** Height of the point above the surface in millimetres, measured along
   * index axis 2 (negative below). Moving a point by t mm along that axis
   * changes its height by exactly t; clip filters rely on this to scan rows
   * parallel to the axis cheaply. */
  virtual ScalarType
  HeightAbove(const Point3D & world) const;
  /** Unit world vector of index axis 2 (the upper side). */
  Vector3D
  GetUpVector() const;
  /** The surface as a grid of quadrilaterals (world mm) over the geometry's
   * box in index axes 0 and 1, with `xResolution` by `yResolution` cells
   * (at least 1 each), mapped through Map(). The quadrilaterals face the
   * upper side (their winding gives normals along the up vector). */
  vtkSmartPointer<vtkPolyData>
  CreateSurfaceMesh(unsigned int xResolution, unsigned int yResolution) const;

protected:
  Geometry2D() = default;
  ~Geometry2D() override = default;
};
} // namespace vemo

#endif
