#include "vemoGeometry2D.h"

namespace vemo
{
void
Geometry2D::Map(const Point3D & world, Point2D & onSurface) const
{
  ContinuousIndex3D index;
  this->WorldToIndex(world, index);
  const Vector3D spacing = this->GetSpacing();
  onSurface[0] = index[0] * spacing[0];
  onSurface[1] = index[1] * spacing[1];
}

void
Geometry2D::Map(const Point2D & onSurface, Point3D & world) const
{
  const Vector3D spacing = this->GetSpacing();
  ContinuousIndex3D index;
  index[0] = onSurface[0] / spacing[0];
  index[1] = onSurface[1] / spacing[1];
  index[2] = 0.0;
  this->IndexToWorld(index, world);
}

bool
Geometry2D::IsAbove(const Point3D & world) const
{
  return this->HeightAbove(world) > 0.0;
}

ScalarType
Geometry2D::HeightAbove(const Point3D & world) const
{
  ContinuousIndex3D index;
  this->WorldToIndex(world, index);
  return index[2] * this->GetSpacing()[2];
}

Vector3D
Geometry2D::GetUpVector() const
{
  const Matrix3D direction = this->GetDirection();
  Vector3D up;
  for (unsigned int r = 0; r < 3; ++r)
  {
    up[r] = direction[r][2];
  }
  return up;
}
} // namespace vemo
