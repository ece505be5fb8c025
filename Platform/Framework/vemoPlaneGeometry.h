#ifndef vemoPlaneGeometry_h
#define vemoPlaneGeometry_h

#include "vemoGeometry2D.h"

namespace vemo
{
/** A plane: the origin lies on it, index axes 0 and 1 span it and index axis 2
 * is its unit normal. */
class PlaneGeometry : public Geometry2D
{
public:
  vemoClassMacro(PlaneGeometry, Geometry2D);
  vemoNewMacro(Self);

  /** Orientation of a standard plane relative to an image geometry:
   * axial spans index axes 0 and 1, sagittal 1 and 2, frontal 0 and 2. */
  enum PlaneOrientation
  {
    Axial = 0,
    Sagittal = 1,
    Frontal = 2
  };

  /** A plane through the origin with the given normal (normalised here);
   * in-plane axes are chosen perpendicular to it with 1 mm spacing. */
  void
  InitializePlane(const Point3D & origin, const Vector3D & normal);
  /** A plane spanned by two (not parallel) vectors whose lengths are the
   * spacing; the normal is their normalised cross product. */
  void
  InitializeStandardPlane(const Vector3D & rightVector, const Vector3D & downVector, const Point3D & origin);
  /** A slice of a 3D geometry (usually an image's): the plane takes the two
   * in-plane axes of the orientation, with their spacing and box, and lies
   * at index position zPosition along the remaining axis. Its normal points
   * towards increasing index along that axis when frontSide is true, the
   * other way otherwise. rotated turns the plane by 180 degrees in itself
   * (both in-plane axes reversed, covering the same area). */
  void
  InitializeStandardPlane(const Geometry3D * geometry,
                          PlaneOrientation orientation,
                          ScalarType zPosition = 0.0,
                          bool frontSide = true,
                          bool rotated = false);

  /** Unit normal. */
  Vector3D
  GetNormal() const;
  /** Positive above the plane (in the normal's direction), in millimetres. */
  ScalarType
  SignedDistance(const Point3D & world) const;
  ScalarType
  Distance(const Point3D & world) const;
  Point3D
  ProjectPointOntoPlane(const Point3D & world) const;
  /** The signed distance. */
  ScalarType
  HeightAbove(const Point3D & world) const override;

protected:
  PlaneGeometry();
  ~PlaneGeometry() override = default;

private:
  void
  SetAxes(const Vector3D & right, const Vector3D & down, const Vector3D & unitNormal, const Point3D & origin);
};
} // namespace vemo

#endif
