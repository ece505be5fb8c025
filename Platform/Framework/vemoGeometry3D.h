#ifndef vemoGeometry3D_h
#define vemoGeometry3D_h

#include <itkAffineTransform.h>
#include <itkBoundingBox.h>
#include <itkVectorContainer.h>

#include "vemoMacros.h"
#include "vemoTypes.h"

class vtkMatrix4x4;

namespace vemo
{
/** Places a data object in world space (millimetres).
 *
 * An affine index-to-world transform with ITK's image convention:
 *   world = origin + direction * diag(spacing) * index,
 * where the columns of the direction matrix are the unit axes and the spacing
 * is the length of each axis step. A bounding box in index coordinates gives
 * the extent of the object. For an image of N voxels along an axis the box is
 * [-0.5, N - 0.5] on that axis: voxel centres lie at integer indices, and a
 * voxel covers half a step to each side.
 *
 * A new geometry is the identity (origin 0, spacing 1, unit axes) with the box
 * [0, 1] on each axis. */
class Geometry3D : public itk::Object
{
public:
  vemoClassMacro(Geometry3D, itk::Object);
  vemoNewMacro(Self);

  using TransformType = itk::AffineTransform<ScalarType, 3>;
  using BoundingBoxType = itk::BoundingBox<itk::IdentifierType, 3, ScalarType>;
  using BoundsArrayType = BoundingBoxType::BoundsArrayType;
  using PointsContainer = BoundingBoxType::PointsContainer;

  /** Back to the identity and the unit box. */
  virtual void
  Initialize();

  Point3D
  GetOrigin() const;
  void
  SetOrigin(const Point3D & origin);
  /** Length of one index step along each axis; every component must be positive. */
  Vector3D
  GetSpacing() const;
  void
  SetSpacing(const Vector3D & spacing);
  /** Unit axes as columns. */
  Matrix3D
  GetDirection() const;
  /** The columns are normalised; the spacing stays. Refuses a singular matrix. */
  void
  SetDirection(const Matrix3D & direction);
  /** The transform; change it only through the setters of this class. */
  const TransformType *
  GetIndexToWorldTransform() const
  {
    return m_IndexToWorldTransform;
  }
  /** Takes over matrix and offset of the transform (not the object). Refuses a singular matrix. */
  void
  SetIndexToWorldTransform(const TransformType * transform);
  void
  SetIndexToWorldMatrixAndOrigin(const Matrix3D & matrix, const Point3D & origin);
  /** The 4x4 homogeneous index-to-world matrix. */
  void
  GetVtkMatrix(vtkMatrix4x4 * matrix) const;
  /** Moves the origin by a world vector. */
  void
  Translate(const Vector3D & vector);

  /** The box in index coordinates. Subclasses may compute it on demand. */
  virtual const BoundingBoxType *
  GetBoundingBox() const;
  /** xmin, xmax, ymin, ymax, zmin, zmax in index coordinates. */
  BoundsArrayType
  GetBounds() const;
  void
  SetBounds(const BoundsArrayType & bounds);
  /** Extent in index units and in millimetres along an axis (0 to 2). */
  ScalarType
  GetExtent(unsigned int direction) const;
  ScalarType
  GetExtentInMM(unsigned int direction) const;
  /** Corner of the box in world coordinates; bit 0 of id selects the upper x
   * bound, bit 1 the upper y bound, bit 2 the upper z bound. */
  Point3D
  GetCornerPoint(unsigned int id) const;
  /** Centre of the box in world coordinates. */
  Point3D
  GetCenter() const;
  /** Axis-aligned world bounds enclosing the box's eight corners. */
  BoundsArrayType
  GetWorldBounds() const;

  void
  IndexToWorld(const ContinuousIndex3D & index, Point3D & world) const;
  void
  IndexToWorld(const Index3D & index, Point3D & world) const;
  /** Direction vectors: index steps to a world vector. */
  void
  IndexToWorld(const Vector3D & indexVector, Vector3D & worldVector) const;
  void
  WorldToIndex(const Point3D & world, ContinuousIndex3D & index) const;
  /** The nearest voxel index (halves round up, as in ITK). */
  void
  WorldToIndex(const Point3D & world, Index3D & index) const;
  void
  WorldToIndex(const Vector3D & worldVector, Vector3D & indexVector) const;

  /** True when the point lies inside the box (borders included). */
  bool
  IsInside(const Point3D & world) const;
  bool
  IsIndexInside(const ContinuousIndex3D & index) const;
  bool
  IsIndexInside(const Index3D & index) const;

protected:
  Geometry3D();
  ~Geometry3D() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;
  itk::LightObject::Pointer
  InternalClone() const override;
  /** Copies transform and box into another geometry (used by clones of subclasses). */
  void
  CopyGeometryTo(Geometry3D & other) const;

  /** Subclasses that compute their box on demand store it here. */
  mutable BoundingBoxType::Pointer m_BoundingBox;

private:
  void
  SetMatrixAndOffset(const Matrix3D & matrix, const Vector3D & offset);

  TransformType::Pointer m_IndexToWorldTransform;
  Matrix3D m_WorldToIndexMatrix;
};
} // namespace vemo

#endif
