/*
 * Builds plane geometries by writing an index-to-world matrix whose columns are the two in-plane
 * axes and the unit normal, with the origin on the plane. Each initialiser finds those three
 * vectors (from a normal alone, from two spanning vectors, or from columns of a 3D geometry) and
 * hands them to SetAxes. Distances, projections and heights read the normal back as the normalised
 * third column, measured from the origin.
 */
#include "vemoPlaneGeometry.h"

#include <cmath>

#include <itkCrossHelper.h>

namespace vemo
{
namespace
{
Vector3D
Normalized(const Vector3D & vector)
{
  // A zero vector comes back as zero, which callers test to detect a degenerate normal.
  Vector3D result = vector;
  const ScalarType length = vector.GetNorm();
  if (length > 0.0)
  {
    result /= length;
  }
  return result;
}
} // namespace

PlaneGeometry::PlaneGeometry()
{
  // Default box: one index unit along each in-plane axis and half a unit on either side of the
  // plane along the normal.
  Geometry3D::BoundsArrayType bounds;
  bounds[0] = 0.0;
  bounds[1] = 1.0;
  bounds[2] = 0.0;
  bounds[3] = 1.0;
  bounds[4] = -0.5;
  bounds[5] = 0.5;
  this->SetBounds(bounds);
}

void
PlaneGeometry::SetAxes(const Vector3D & right,
                       const Vector3D & down,
                       const Vector3D & unitNormal,
                       const Point3D & origin)
{
  // The axes become matrix columns, so their lengths are the spacing along each index axis.
  Matrix3D matrix;
  for (unsigned int r = 0; r < 3; ++r)
  {
    matrix[r][0] = right[r];
    matrix[r][1] = down[r];
    matrix[r][2] = unitNormal[r];
  }
  this->SetIndexToWorldMatrixAndOrigin(matrix, origin);
}

void
PlaneGeometry::InitializePlane(const Point3D & origin, const Vector3D & normal)
{
  const Vector3D unitNormal = Normalized(normal);
  if (unitNormal.GetNorm() == 0.0)
  {
    vemoExceptionMacro(<< "the normal of a plane must not be zero");
  }
  // Any vector not parallel to the normal gives the first in-plane axis.
  Vector3D helper;
  helper.Fill(0.0);
  // The helper is the x axis unless the normal lies mostly along x (|nx| >= 0.9), then y; e.g.
  // normal (1,0,0) gives helper (0,1,0), right (0,0,-1) and down (0,1,0).
  helper[std::abs(unitNormal[0]) < 0.9 ? 0 : 1] = 1.0;
  const Vector3D right = Normalized(itk::CrossProduct(helper, unitNormal));
  // The cross product of two perpendicular unit vectors has unit length, so down needs no
  // normalising and right, down and normal form a right-handed set.
  const Vector3D down = itk::CrossProduct(unitNormal, right);
  this->SetAxes(right, down, unitNormal, origin);
}

void
PlaneGeometry::InitializeStandardPlane(const Vector3D & rightVector,
                                       const Vector3D & downVector,
                                       const Point3D & origin)
{
  // Only the normal is normalised; right and down keep their lengths, which become the plane's
  // spacing.
  const Vector3D normal = Normalized(itk::CrossProduct(rightVector, downVector));
  if (normal.GetNorm() == 0.0)
  {
    vemoExceptionMacro(<< "the vectors spanning a plane must not be parallel or zero");
  }
  this->SetAxes(rightVector, downVector, normal, origin);
}

void
PlaneGeometry::InitializeStandardPlane(const Geometry3D * geometry,
                                       PlaneOrientation orientation,
                                       ScalarType zPosition,
                                       bool frontSide,
                                       bool rotated)
{
  if (geometry == nullptr)
  {
    vemoExceptionMacro(<< "no geometry given for the standard plane");
  }
  unsigned int first = 0;
  unsigned int second = 1;
  unsigned int normalAxis = 2;
  switch (orientation)
  {
    case Axial:
      break;
    case Sagittal:
      first = 1;
      second = 2;
      normalAxis = 0;
      break;
    case Frontal:
      first = 0;
      second = 2;
      normalAxis = 1;
      break;
    default:
      vemoExceptionMacro(<< "unknown plane orientation " << static_cast<int>(orientation));
  }

  // The geometry's matrix columns are its index axes in world space including spacing, so the
  // plane inherits the spacing of the chosen axes.
  const Matrix3D & matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  const Geometry3D::BoundsArrayType bounds = geometry->GetBounds();
  Vector3D right;
  Vector3D down;
  Vector3D normal;
  for (unsigned int r = 0; r < 3; ++r)
  {
    right[r] = matrix[r][first];
    down[r] = matrix[r][second];
    normal[r] = matrix[r][normalAxis];
  }
  normal = Normalized(normal);
  if (!frontSide)
  {
    normal = -normal;
  }

  // The plane's index (u, v) is the geometry's index along the two in-plane
  // axes; rotated reverses both: geometry index = lower + upper - plane index.
  ContinuousIndex3D originIndex;
  originIndex.Fill(0.0);
  originIndex[normalAxis] = zPosition;
  if (rotated)
  {
    // With rotated, the origin moves to the far corner: bounds 0 to 10 along an axis give index
    // 10, and plane index u maps back to geometry index 10 - u.
    originIndex[first] = bounds[2 * first] + bounds[2 * first + 1];
    originIndex[second] = bounds[2 * second] + bounds[2 * second + 1];
    right = -right;
    down = -down;
  }
  Point3D origin;
  // The origin lies at zPosition along the normal axis whatever frontSide is; frontSide only flips
  // the normal column.
  geometry->IndexToWorld(originIndex, origin);
  this->SetAxes(right, down, normal, origin);

  Geometry3D::BoundsArrayType planeBounds;
  planeBounds[0] = bounds[2 * first];
  planeBounds[1] = bounds[2 * first + 1];
  planeBounds[2] = bounds[2 * second];
  planeBounds[3] = bounds[2 * second + 1];
  // Plane bounds reuse the geometry's bounds of the two in-plane axes; with rotated the same index
  // ranges cover the same area because of the lower + upper offset.
  planeBounds[4] = -0.5;
  planeBounds[5] = 0.5;
  this->SetBounds(planeBounds);
}

Vector3D
PlaneGeometry::GetNormal() const
{
  const Matrix3D & matrix = this->GetIndexToWorldTransform()->GetMatrix();
  Vector3D normal;
  for (unsigned int r = 0; r < 3; ++r)
  {
    normal[r] = matrix[r][2];
  }
  return Normalized(normal);
}

ScalarType
PlaneGeometry::SignedDistance(const Point3D & world) const
{
  // Dot product of the offset from the origin with the unit normal, e.g. normal (0,0,1), origin at
  // z 5 and a point at z 8 give 3.
  return (world - this->GetOrigin()) * this->GetNormal();
}

ScalarType
PlaneGeometry::Distance(const Point3D & world) const
{
  return std::abs(this->SignedDistance(world));
}

Point3D
PlaneGeometry::ProjectPointOntoPlane(const Point3D & world) const
{
  // Stepping back by the signed distance along the normal lands on the plane; a point already on
  // it comes back unchanged.
  return world - this->GetNormal() * this->SignedDistance(world);
}

ScalarType
PlaneGeometry::HeightAbove(const Point3D & world) const
{
  return this->SignedDistance(world);
}
} // namespace vemo
