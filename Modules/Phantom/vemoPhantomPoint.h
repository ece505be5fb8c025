#ifndef vemoPhantomPoint_h
#define vemoPhantomPoint_h

#include <cmath>

namespace vemo
{
/** A position or direction in patient coordinates (millimetres): x runs from the
 * patient's right to left, y from anterior to posterior, z from caudal to cranial. */
struct PhantomPoint
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline PhantomPoint
operator+(const PhantomPoint & a, const PhantomPoint & b)
{
  return { a.x + b.x, a.y + b.y, a.z + b.z };
}

inline PhantomPoint
operator-(const PhantomPoint & a, const PhantomPoint & b)
{
  return { a.x - b.x, a.y - b.y, a.z - b.z };
}

inline PhantomPoint
operator*(const PhantomPoint & a, double s)
{
  return { a.x * s, a.y * s, a.z * s };
}

inline double
Dot(const PhantomPoint & a, const PhantomPoint & b)
{
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline PhantomPoint
Cross(const PhantomPoint & a, const PhantomPoint & b)
{
  return { a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x };
}

inline double
Norm(const PhantomPoint & a)
{
  return std::sqrt(Dot(a, a));
}

inline double
SquaredDistance(const PhantomPoint & a, const PhantomPoint & b)
{
  const PhantomPoint d = a - b;
  return Dot(d, d);
}

inline double
Distance(const PhantomPoint & a, const PhantomPoint & b)
{
  return std::sqrt(SquaredDistance(a, b));
}

inline PhantomPoint
Normalized(const PhantomPoint & a)
{
  return a * (1.0 / Norm(a));
}
} // namespace vemo

#endif
