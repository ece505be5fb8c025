#ifndef vemoCameraProjection_h
#define vemoCameraProjection_h

#include <array>
#include <cmath>

#include <vtkCamera.h>

#include "vemoTypes.h"

namespace vemo
{
namespace TestCamera
{
/** Screen position (x from the left, y from the top, in pixels of a
 * width x height view) of a world point, worked out from the camera's
 * position, focal point, view-up, view angle or parallel scale alone, so that
 * tests of drawn pictures do not rely on the renderer's own projection. */
inline std::array<double, 2>
Project(vtkCamera * camera, int width, int height, const Point3D & world)
{
  double f[3];
  double p[3];
  double up[3];
  camera->GetFocalPoint(f);
  camera->GetPosition(p);
  camera->GetViewUp(up);
  Vector3D d;
  Vector3D u0;
  Point3D focal;
  Point3D eye;
  for (int r = 0; r < 3; ++r)
  {
    d[r] = f[r] - p[r];
    u0[r] = up[r];
    focal[r] = f[r];
    eye[r] = p[r];
  }
  d.Normalize();
  Vector3D right = itk::CrossProduct(d, u0);
  right.Normalize();
  const Vector3D u = itk::CrossProduct(right, d);
  const double aspect = static_cast<double>(width) / height;
  double ndcX = 0.0;
  double ndcY = 0.0;
  if (camera->GetParallelProjection())
  {
    const Vector3D v = world - focal;
    ndcX = (v * right) / (camera->GetParallelScale() * aspect);
    ndcY = (v * u) / camera->GetParallelScale();
  }
  else
  {
    const Vector3D v = world - eye;
    const double t = std::tan(0.5 * camera->GetViewAngle() * M_PI / 180.0) * (v * d);
    ndcX = (v * right) / (t * aspect);
    ndcY = (v * u) / t;
  }
  return { 0.5 * (ndcX + 1.0) * width, height - 0.5 * (ndcY + 1.0) * height };
}
} // namespace TestCamera
} // namespace vemo

#endif
