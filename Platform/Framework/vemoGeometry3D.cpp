/*
 * Keeps an index-to-world affine transform together with a cached inverse matrix and a bounding
 * box in index space. Matrix columns are the direction times the spacing, and the offset is the
 * origin. Every setter of origin, spacing, direction or the whole transform goes through
 * SetMatrixAndOffset. That method rejects singular matrices, refreshes the inverse and calls
 * Modified. Spacing and direction are not stored but recovered from the matrix columns. Corners,
 * centre, world bounds and inside tests all map the index box through the transform.
 */
#include "vemoGeometry3D.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <itkMath.h>
#include <vnl/algo/vnl_determinant.h>
#include <vnl/vnl_inverse.h>
#include <vtkMatrix4x4.h>

namespace vemo
{
Geometry3D::Geometry3D()
  : m_BoundingBox(BoundingBoxType::New())
  , m_IndexToWorldTransform(TransformType::New())
{
  // Starts as the identity with a box from 0 to 1 on each axis, so a new geometry is usable before
  // any setter runs.
  this->Initialize();
}

void
Geometry3D::Initialize()
{
  Matrix3D identity;
  identity.SetIdentity();
  this->SetMatrixAndOffset(identity, Vector3D(0.0));
  BoundsArrayType bounds;
  for (unsigned int i = 0; i < 3; ++i)
  {
    bounds[2 * i] = 0.0;
    bounds[2 * i + 1] = 1.0;
  }
  this->SetBounds(bounds);
}

void
Geometry3D::SetMatrixAndOffset(const Matrix3D & matrix, const Vector3D & offset)
{
  // Checked before anything is stored, so a rejected matrix leaves the previous transform and
  // inverse in place. The threshold rules out only zero or near-underflow determinants.
  const double determinant = vnl_determinant(matrix.GetVnlMatrix().as_ref());
  if (!std::isfinite(determinant) || std::abs(determinant) < 1e-300)
  {
    vemoExceptionMacro(<< "the index-to-world matrix is singular:\n" << matrix);
  }
  m_IndexToWorldTransform->SetMatrix(matrix);
  m_IndexToWorldTransform->SetOffset(offset);
  // The cached inverse serves every WorldToIndex and stays in step because all matrix changes pass
  // through here.
  m_WorldToIndexMatrix = Matrix3D(vnl_inverse(matrix.GetVnlMatrix().as_matrix()));
  this->Modified();
}

Point3D
Geometry3D::GetOrigin() const
{
  Point3D origin;
  // The offset is the world position of index (0,0,0), which is the origin.
  const auto & offset = m_IndexToWorldTransform->GetOffset();
  for (unsigned int i = 0; i < 3; ++i)
  {
    origin[i] = offset[i];
  }
  return origin;
}

void
Geometry3D::SetOrigin(const Point3D & origin)
{
  // Skips the rebuild and Modified when the origin is unchanged.
  if (origin != this->GetOrigin())
  {
    this->SetMatrixAndOffset(m_IndexToWorldTransform->GetMatrix(), origin.GetVectorFromOrigin());
  }
}

Vector3D
Geometry3D::GetSpacing() const
{
  const Matrix3D & matrix = m_IndexToWorldTransform->GetMatrix();
  Vector3D spacing;
  for (unsigned int c = 0; c < 3; ++c)
  {
    // The spacing of axis c is the length of matrix column c: a column (0,2,0) gives spacing 2.
    spacing[c] = std::sqrt(matrix[0][c] * matrix[0][c] + matrix[1][c] * matrix[1][c] + matrix[2][c] * matrix[2][c]);
  }
  return spacing;
}

void
Geometry3D::SetSpacing(const Vector3D & spacing)
{
  for (unsigned int i = 0; i < 3; ++i)
  {
    // The negated test also rejects NaN.
    if (!(spacing[i] > 0.0) || !std::isfinite(spacing[i]))
    {
      vemoExceptionMacro(<< "spacing must be positive, got " << spacing);
    }
  }
  // An exact comparison; equal spacings cause no rebuild and no Modified.
  if (spacing == this->GetSpacing())
  {
    return;
  }
  const Matrix3D direction = this->GetDirection();
  Matrix3D matrix;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Scales each unit direction column to its new spacing, keeping orientation and origin.
      matrix[r][c] = direction[r][c] * spacing[c];
    }
  }
  this->SetMatrixAndOffset(matrix, m_IndexToWorldTransform->GetOffset());
}

Matrix3D
Geometry3D::GetDirection() const
{
  const Matrix3D & matrix = m_IndexToWorldTransform->GetMatrix();
  const Vector3D spacing = this->GetSpacing();
  Matrix3D direction;
  for (unsigned int r = 0; r < 3; ++r)
  {
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Column c divided by its length: a column (0,2,0) with spacing 2 gives (0,1,0).
      direction[r][c] = matrix[r][c] / spacing[c];
    }
  }
  return direction;
}

void
Geometry3D::SetDirection(const Matrix3D & direction)
{
  const Vector3D spacing = this->GetSpacing();
  Matrix3D matrix;
  for (unsigned int c = 0; c < 3; ++c)
  {
    const double length = std::sqrt(direction[0][c] * direction[0][c] + direction[1][c] * direction[1][c] +
                                    direction[2][c] * direction[2][c]);
    if (!(length > 0.0) || !std::isfinite(length))
    {
      vemoExceptionMacro(<< "direction column " << c << " has no length:\n" << direction);
    }
    for (unsigned int r = 0; r < 3; ++r)
    {
      // Columns are normalised first, so a scaled direction cannot change the spacing: a column
      // (0,3,0) with spacing 2 becomes (0,2,0).
      matrix[r][c] = direction[r][c] / length * spacing[c];
    }
  }
  this->SetMatrixAndOffset(matrix, m_IndexToWorldTransform->GetOffset());
}

void
Geometry3D::SetIndexToWorldTransform(const TransformType * transform)
{
  if (transform == nullptr)
  {
    vemoExceptionMacro(<< "no transform given");
  }
  // Only the matrix and offset are copied into this geometry's own transform; later changes to the
  // argument do not reach it.
  this->SetMatrixAndOffset(transform->GetMatrix(), transform->GetOffset());
}

void
Geometry3D::SetIndexToWorldMatrixAndOrigin(const Matrix3D & matrix, const Point3D & origin)
{
  this->SetMatrixAndOffset(matrix, origin.GetVectorFromOrigin());
}

void
Geometry3D::GetVtkMatrix(vtkMatrix4x4 * vtkMatrix) const
{
  const Matrix3D & matrix = m_IndexToWorldTransform->GetMatrix();
  const auto & offset = m_IndexToWorldTransform->GetOffset();
  // Reset to identity first so the bottom row reads 0 0 0 1.
  vtkMatrix->Identity();
  for (int r = 0; r < 3; ++r)
  {
    for (int c = 0; c < 3; ++c)
    {
      vtkMatrix->SetElement(r, c, matrix[r][c]);
    }
    vtkMatrix->SetElement(r, 3, offset[r]);
  }
}

void
Geometry3D::Translate(const Vector3D & vector)
{
  this->SetOrigin(this->GetOrigin() + vector);
}

const Geometry3D::BoundingBoxType *
Geometry3D::GetBoundingBox() const
{
  return m_BoundingBox;
}

Geometry3D::BoundsArrayType
Geometry3D::GetBounds() const
{
  return this->GetBoundingBox()->GetBounds();
}

void
Geometry3D::SetBounds(const BoundsArrayType & bounds)
{
  BoundingBoxType::PointType minimum;
  BoundingBoxType::PointType maximum;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Ends given in either order are sorted: the pair (5, 2) becomes minimum 2 and maximum 5.
    minimum[i] = std::min(bounds[2 * i], bounds[2 * i + 1]);
    maximum[i] = std::max(bounds[2 * i], bounds[2 * i + 1]);
  }
  auto box = BoundingBoxType::New();
  box->SetMinimum(minimum);
  box->SetMaximum(maximum);
  // A new box object replaces the old one, so a box obtained earlier from GetBoundingBox is not
  // altered.
  m_BoundingBox = box;
  this->Modified();
}

ScalarType
Geometry3D::GetExtent(unsigned int direction) const
{
  const BoundsArrayType bounds = this->GetBounds();
  // In index units; GetExtentInMM scales this by the spacing.
  return bounds[2 * direction + 1] - bounds[2 * direction];
}

ScalarType
Geometry3D::GetExtentInMM(unsigned int direction) const
{
  return this->GetExtent(direction) * this->GetSpacing()[direction];
}

Point3D
Geometry3D::GetCornerPoint(unsigned int id) const
{
  const BoundsArrayType bounds = this->GetBounds();
  ContinuousIndex3D index;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Bit i of id selects the maximum on axis i: id 5 (binary 101) is (max x, min y, max z), and
    // ids 0 to 7 cover all eight corners.
    index[i] = (id & (1u << i)) ? bounds[2 * i + 1] : bounds[2 * i];
  }
  Point3D world;
  this->IndexToWorld(index, world);
  return world;
}

Point3D
Geometry3D::GetCenter() const
{
  const BoundsArrayType bounds = this->GetBounds();
  ContinuousIndex3D index;
  for (unsigned int i = 0; i < 3; ++i)
  {
    index[i] = (bounds[2 * i] + bounds[2 * i + 1]) / 2.0;
  }
  Point3D world;
  this->IndexToWorld(index, world);
  return world;
}

Geometry3D::BoundsArrayType
Geometry3D::GetWorldBounds() const
{
  BoundsArrayType bounds;
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Starting from the extremes lets the first corner set both ends. The eight mapped corners
    // then give the axis-aligned world box around a rotated or sheared geometry.
    bounds[2 * i] = std::numeric_limits<ScalarType>::max();
    bounds[2 * i + 1] = std::numeric_limits<ScalarType>::lowest();
  }
  for (unsigned int corner = 0; corner < 8; ++corner)
  {
    const Point3D point = this->GetCornerPoint(corner);
    for (unsigned int i = 0; i < 3; ++i)
    {
      bounds[2 * i] = std::min(bounds[2 * i], point[i]);
      bounds[2 * i + 1] = std::max(bounds[2 * i + 1], point[i]);
    }
  }
  return bounds;
}

void
Geometry3D::IndexToWorld(const ContinuousIndex3D & index, Point3D & world) const
{
  Point3D point;
  for (unsigned int i = 0; i < 3; ++i)
  {
    point[i] = index[i];
  }
  world = m_IndexToWorldTransform->TransformPoint(point);
}

void
Geometry3D::IndexToWorld(const Index3D & index, Point3D & world) const
{
  ContinuousIndex3D continuous;
  for (unsigned int i = 0; i < 3; ++i)
  {
    continuous[i] = static_cast<ScalarType>(index[i]);
  }
  this->IndexToWorld(continuous, world);
}

void
Geometry3D::IndexToWorld(const Vector3D & indexVector, Vector3D & worldVector) const
{
  worldVector = m_IndexToWorldTransform->GetMatrix() * indexVector;
}

void
Geometry3D::WorldToIndex(const Point3D & world, ContinuousIndex3D & index) const
{
  // The inverse of IndexToWorld: subtract the origin, then apply the cached inverse matrix.
  const Vector3D relative = world - this->GetOrigin();
  const Vector3D result = m_WorldToIndexMatrix * relative;
  for (unsigned int i = 0; i < 3; ++i)
  {
    index[i] = result[i];
  }
}

void
Geometry3D::WorldToIndex(const Point3D & world, Index3D & index) const
{
  ContinuousIndex3D continuous;
  this->WorldToIndex(world, continuous);
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Halves round upward: 2.5 becomes 3 and -2.5 becomes -2.
    index[i] = itk::Math::RoundHalfIntegerUp<itk::IndexValueType>(continuous[i]);
  }
}

void
Geometry3D::WorldToIndex(const Vector3D & worldVector, Vector3D & indexVector) const
{
  // Vectors carry no position, so only the inverse matrix applies and the origin is ignored.
  indexVector = m_WorldToIndexMatrix * worldVector;
}

bool
Geometry3D::IsInside(const Point3D & world) const
{
  ContinuousIndex3D index;
  this->WorldToIndex(world, index);
  return this->IsIndexInside(index);
}

bool
Geometry3D::IsIndexInside(const ContinuousIndex3D & index) const
{
  const BoundsArrayType bounds = this->GetBounds();
  for (unsigned int i = 0; i < 3; ++i)
  {
    // Inclusive at both ends; the negated form makes a NaN index count as outside.
    if (!(index[i] >= bounds[2 * i] && index[i] <= bounds[2 * i + 1]))
    {
      return false;
    }
  }
  return true;
}

bool
Geometry3D::IsIndexInside(const Index3D & index) const
{
  ContinuousIndex3D continuous;
  for (unsigned int i = 0; i < 3; ++i)
  {
    continuous[i] = static_cast<ScalarType>(index[i]);
  }
  return this->IsIndexInside(continuous);
}

void
Geometry3D::CopyGeometryTo(Geometry3D & other) const
{
  // Copies only the transform and the bounds.
  other.SetMatrixAndOffset(m_IndexToWorldTransform->GetMatrix(), m_IndexToWorldTransform->GetOffset());
  other.SetBounds(this->GetBounds());
}

itk::LightObject::Pointer
Geometry3D::InternalClone() const
{
  // CreateAnother makes an object of this object's own class, so the clone of a Geometry2D is
  // again a Geometry2D.
  itk::LightObject::Pointer another = this->CreateAnother();
  auto * geometry = dynamic_cast<Geometry3D *>(another.GetPointer());
  if (geometry == nullptr)
  {
    vemoExceptionMacro(<< "cannot clone a geometry of class " << this->GetNameOfClass());
  }
  this->CopyGeometryTo(*geometry);
  return another;
}

void
Geometry3D::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Origin: " << this->GetOrigin() << "\n";
  os << indent << "Spacing: " << this->GetSpacing() << "\n";
  os << indent << "Direction:\n" << this->GetDirection();
  os << indent << "Bounds: " << this->GetBounds() << "\n";
}
} // namespace vemo
