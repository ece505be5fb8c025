#ifndef vemoTestImages_h
#define vemoTestImages_h

#include <functional>

#include "vemoImage.h"

namespace vemo
{
namespace TestImages
{
/** A 3D image of voxel type T whose voxel (x, y, z) is value(x, y, z). */
template<typename T>
Image::Pointer
Make(unsigned int nx, unsigned int ny, unsigned int nz, const std::function<double(int, int, int)> & value)
{
  auto image = Image::New();
  const unsigned int dims[3] = { nx, ny, nz };
  image->Initialize(MakePixelType<T>(), 3, dims);
  auto * data = static_cast<T *>(image->GetData());
  std::size_t i = 0;
  for (unsigned int z = 0; z < nz; ++z)
    for (unsigned int y = 0; y < ny; ++y)
      for (unsigned int x = 0; x < nx; ++x)
        data[i++] = static_cast<T>(value(static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)));
  return image;
}

inline Vector3D
MakeVector(double x, double y, double z)
{
  Vector3D v;
  v[0] = x;
  v[1] = y;
  v[2] = z;
  return v;
}

/** The voxel at (x, y, z) of time step 0, as double. */
inline double
At(const Image * image, int x, int y, int z)
{
  Index3D index;
  index[0] = x;
  index[1] = y;
  index[2] = z;
  return image->GetPixelValueByIndex(index);
}
} // namespace TestImages
} // namespace vemo

#endif
