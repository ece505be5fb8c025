#ifndef vemoDuctraPoint3D_h
#define vemoDuctraPoint3D_h

#include <cstdint>

namespace vemo
{
namespace ductra
{
/** A voxel index of the skeletonization code: three signed 16-bit
 * coordinates (x, y, z). Callers that hold unsigned indices narrow them to
 * 16 bits, so an index above 32767 arrives here as a negative value, which the
 * extraction treats as lying outside the image. (Lives in its own namespace
 * because the framework's Point3D is a world point.) */
struct Point3D
{
  Point3D() = default;
  Point3D(std::int16_t px, std::int16_t py, std::int16_t pz)
    : x(px)
    , y(py)
    , z(pz)
  {
  }
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::int16_t z = 0;

  friend bool
  operator==(const Point3D & a, const Point3D & b)
  {
    return a.x == b.x && a.y == b.y && a.z == b.z;
  }
  friend bool
  operator!=(const Point3D & a, const Point3D & b)
  {
    return !(a == b);
  }
};
} // namespace ductra
} // namespace vemo

#endif
