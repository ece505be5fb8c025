/*
 * Steps through the planes of a cloned 3D geometry along the axis its orientation stacks them on.
 * SetInputWorldGeometry derives the slice count from the geometry's bounds and starts in the
 * middle. SetSlice, Scroll, SelectSliceByPoint and SetViewDirection move the current slice,
 * clamping it into range. Each change rebuilds the current plane through GetPlaneGeometry at a
 * position of lower bound + 0.5 + slice. The view vectors are columns of the geometry's direction
 * matrix.
 */
#include "vemoSliceNavigationController.h"

#include <algorithm>
#include <cmath>

namespace vemo
{
namespace
{
/** The in-plane axes of each orientation and the axis the planes are stacked along. */
struct OrientationAxes
{
  unsigned int first;
  unsigned int second;
  unsigned int stack;
};

OrientationAxes
AxesOf(PlaneGeometry::PlaneOrientation orientation)
{
  switch (orientation)
  {
    case PlaneGeometry::Sagittal:
      // A sagittal plane spans index axes 1 and 2 and is stacked along axis 0. Any orientation not
      // listed is handled as axial.
      return { 1, 2, 0 };
    case PlaneGeometry::Frontal:
      return { 0, 2, 1 };
    case PlaneGeometry::Axial:
    default:
      return { 0, 1, 2 };
  }
}
} // namespace

unsigned int
SliceNavigationController::StackAxis() const
{
  return AxesOf(m_Orientation).stack;
}

Vector3D
SliceNavigationController::Axis(unsigned int axis) const
{
  Vector3D vector;
  vector.Fill(0.0);
  if (m_Geometry.IsNull())
  {
    vector[axis] = 1.0;
    return vector;
  }
  // Column `axis` of the direction matrix is the world direction of that index axis. Without a
  // geometry, the unit vector of the world axis is returned.
  const Matrix3D direction = m_Geometry->GetDirection();
  for (unsigned int r = 0; r < 3; ++r)
  {
    vector[r] = direction[r][axis];
  }
  return vector;
}

void
SliceNavigationController::SetInputWorldGeometry(const Geometry3D * geometry)
{
  if (geometry == nullptr)
  {
    m_Geometry = nullptr;
    m_NumberOfSlices = 0;
    m_Slice = 0;
    m_CurrentPlane = nullptr;
    this->Modified();
    return;
  }
  m_Geometry = geometry->Clone();
  const unsigned int axis = this->StackAxis();
  const auto bounds = m_Geometry->GetBounds();
  // Slices are one index unit apart. For example, bounds [0, 10] on the stack axis give 10 slices
  // and start at slice 5, and an extent below one still gives one slice.
  m_NumberOfSlices = static_cast<unsigned int>(std::max(1.0, std::round(bounds[2 * axis + 1] - bounds[2 * axis])));
  m_Slice = m_NumberOfSlices / 2;
  this->UpdatePlane();
  this->Modified();
}

void
SliceNavigationController::SetViewDirection(Orientation orientation)
{
  if (orientation == m_Orientation)
  {
    return;
  }
  Point3D centre;
  const bool keep = m_CurrentPlane.IsNotNull();
  if (keep)
  {
    centre = m_CurrentPlane->GetOrigin();
  }
  m_Orientation = orientation;
  if (m_Geometry.IsNotNull())
  {
    // The local pointer keeps the geometry alive while SetInputWorldGeometry clones it and
    // replaces m_Geometry. That call recounts the slices for the new stack axis.
    Geometry3D::ConstPointer geometry = m_Geometry.GetPointer();
    this->SetInputWorldGeometry(geometry);
    if (keep)
    {
      // The new slice is the one that holds the old plane's origin, so the view stays near where
      // it was.
      m_Slice = this->GetSliceOfPoint(centre);
      this->UpdatePlane();
    }
  }
  this->Modified();
}

bool
SliceNavigationController::SetSlice(unsigned int slice)
{
  if (m_NumberOfSlices == 0)
  {
    return false;
  }
  slice = std::min(slice, m_NumberOfSlices - 1);
  if (slice == m_Slice)
  {
    return false;
  }
  m_Slice = slice;
  this->UpdatePlane();
  this->Modified();
  return true;
}

bool
SliceNavigationController::Scroll(int steps)
{
  // The sum is taken as signed long so that scrolling below zero clamps to slice 0. For example,
  // slice 2 with -5 steps gives 0; SetSlice clamps the top end.
  const long target = static_cast<long>(m_Slice) + steps;
  return this->SetSlice(static_cast<unsigned int>(std::max(0L, target)));
}

unsigned int
SliceNavigationController::GetSliceOfPoint(const Point3D & world) const
{
  if (m_Geometry.IsNull())
  {
    return 0;
  }
  const unsigned int axis = this->StackAxis();
  ContinuousIndex3D index;
  m_Geometry->WorldToIndex(world, index);
  // This is the inverse of GetPlaneGeometry's position. With a lower bound of 0, index 3.5 gives
  // round(3.0) = 3, and index 3.9 gives round(3.4) = 3.
  const double first = m_Geometry->GetBounds()[2 * axis] + 0.5;
  const double slice = std::round(index[axis] - first);
  return static_cast<unsigned int>(std::clamp(slice, 0.0, static_cast<double>(m_NumberOfSlices - 1)));
}

bool
SliceNavigationController::SelectSliceByPoint(const Point3D & world)
{
  return this->SetSlice(this->GetSliceOfPoint(world));
}

PlaneGeometry::Pointer
SliceNavigationController::GetPlaneGeometry(unsigned int slice) const
{
  if (m_Geometry.IsNull())
  {
    return nullptr;
  }
  slice = std::min(slice, m_NumberOfSlices - 1);
  const unsigned int axis = this->StackAxis();
  // Slice centres lie half a unit above the lower bound. For example, slice 0 of bounds [0, 10]
  // sits at 0.5.
  const double position = m_Geometry->GetBounds()[2 * axis] + 0.5 + slice;
  auto plane = PlaneGeometry::New();
  plane->InitializeStandardPlane(m_Geometry, m_Orientation, position);
  return plane;
}

void
SliceNavigationController::UpdatePlane()
{
  m_CurrentPlane = this->GetPlaneGeometry(m_Slice);
}

Vector3D
SliceNavigationController::GetViewRight() const
{
  // Axial and frontal views show index axis 0 to the right, sagittal views axis 1.
  return this->Axis(m_Orientation == PlaneGeometry::Sagittal ? 1 : 0);
}

Vector3D
SliceNavigationController::GetViewUp() const
{
  // Axial views look from the feet with anterior (towards index axis 1's
  // start) up; the others show index axis 2 (cranial) up.
  if (m_Orientation == PlaneGeometry::Axial)
  {
    return -this->Axis(1);
  }
  return this->Axis(2);
}

void
SliceNavigationController::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Orientation: " << static_cast<int>(m_Orientation) << '\n';
  os << indent << "Slice: " << m_Slice << " of " << m_NumberOfSlices << '\n';
}
} // namespace vemo
