#ifndef vemoThreeDPicAccessor_h
#define vemoThreeDPicAccessor_h

#include <cstddef>
#include <cstdint>
#include <limits>
#include <sstream>
#include <type_traits>

#include <itkMacro.h>

#include "vemoIpPic.h"
#include "vemoSourcePath.h"

namespace vemo
{
/** Bounds-checked voxel access to a 3D Pic descriptor whose data block holds
 * voxels of type T, x fastest, then y, then z.
 *
 * Reads outside the volume give the background value, writes outside it are
 * ignored. Voxel size and origin are carried along for the users of the
 * accessor (the supplied-tissue classifier places voxel (i, j, k) at
 * origin + (i * sizeX, j * sizeY, k * sizeZ)); the accessor itself does not
 * use them.
 *
 * The descriptor must be 3-dimensional, hold data and have voxels of T's Pic
 * type and size; anything else is refused with itk::InvalidArgumentError at
 * construction (instead of ending the process), and the caller keeps the
 * descriptor even when it asked the accessor to own it. An owning accessor
 * frees the descriptor (header and data) with vemoIpPicFree on destruction. */
template<typename T>
class ThreeDPicAccessor
{
public:
  using ValueType = T;

  explicit ThreeDPicAccessor(vemoIpPicDescriptor * pic, bool ownsDescriptor = false)
    : owner(false)
    , descriptor(pic)
  {
    if (pic == nullptr || pic->dim != 3)
    {
      Refuse("pic->dim!=3! ");
    }
    if (pic->data == nullptr)
    {
      Refuse("the descriptor holds no voxels ");
    }
    if (pic->bpe != 8 * sizeof(T) || pic->type != PicTypeOfT())
    {
      Refuse("voxel type of the descriptor does not match the accessor ");
    }
    const auto maxExtent = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (pic->n[0] > maxExtent || pic->n[1] > maxExtent || pic->n[2] > maxExtent)
    {
      Refuse("extent beyond 32-bit range ");
    }
    dimX = static_cast<std::int32_t>(pic->n[0]);
    dimY = static_cast<std::int32_t>(pic->n[1]);
    dimZ = static_cast<std::int32_t>(pic->n[2]);
    owner = ownsDescriptor;
  }

  ThreeDPicAccessor(const ThreeDPicAccessor &) = delete;
  ThreeDPicAccessor &
  operator=(const ThreeDPicAccessor &) = delete;

  virtual ~ThreeDPicAccessor()
  {
    if (owner)
    {
      vemoIpPicFree(descriptor);
    }
  }

  virtual T
  getValueAt(const std::int16_t & x, const std::int16_t & y, const std::int16_t & z) const
  {
    return IsInside(x, y, z) ? Data()[Offset(x, y, z)] : background;
  }

  virtual void
  setValueAt(const std::int16_t & x, const std::int16_t & y, const std::int16_t & z, const T & value)
  {
    if (IsInside(x, y, z))
    {
      Data()[Offset(x, y, z)] = value;
    }
  }

  virtual bool
  isOwner() const
  {
    return owner;
  }
  virtual T
  getBackground() const
  {
    return background;
  }
  virtual vemoIpPicDescriptor *
  getIpPicDescriptor() const
  {
    return descriptor;
  }

  /** 26 values owned by the caller (delete[]): layer z+1 (rows y+1, y, y-1,
   * each x-1, x, x+1), layer z without the centre, layer z-1 as z+1. */
  virtual T *
  getNeighbourhood26(const std::int16_t & x, const std::int16_t & y, const std::int16_t & z) const
  {
    T * values = new T[26];
    int n = 0;
    for (int dz : { 1, 0, -1 })
    {
      for (int dy : { 1, 0, -1 })
      {
        for (int dx : { -1, 0, 1 })
        {
          if (dx != 0 || dy != 0 || dz != 0)
          {
            values[n++] = ValueAtOffset(x, y, z, dx, dy, dz);
          }
        }
      }
    }
    return values;
  }

  /** 6 values owned by the caller (delete[]): z+1, z-1, x-1, x+1, y+1, y-1. */
  virtual T *
  getNeighbourhood6(const std::int16_t & x, const std::int16_t & y, const std::int16_t & z) const
  {
    static const int offsets[6][3] = {
      { 0, 0, 1 }, { 0, 0, -1 }, { -1, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 }, { 0, -1, 0 }
    };
    T * values = new T[6];
    for (int n = 0; n < 6; ++n)
    {
      values[n] = ValueAtOffset(x, y, z, offsets[n][0], offsets[n][1], offsets[n][2]);
    }
    return values;
  }

  virtual std::int32_t
  getDimX() const
  {
    return dimX;
  }
  virtual std::int32_t
  getDimY() const
  {
    return dimY;
  }
  virtual std::int32_t
  getDimZ() const
  {
    return dimZ;
  }

  virtual void
  setSizeX(const float & size)
  {
    sizeX = size;
  }
  virtual void
  setSizeY(const float & size)
  {
    sizeY = size;
  }
  virtual void
  setSizeZ(const float & size)
  {
    sizeZ = size;
  }
  virtual void
  setSizeXYZ(const float & x, const float & y, const float & z)
  {
    sizeX = x;
    sizeY = y;
    sizeZ = z;
  }
  virtual float
  getSizeX() const
  {
    return sizeX;
  }
  virtual float
  getSizeY() const
  {
    return sizeY;
  }
  virtual float
  getSizeZ() const
  {
    return sizeZ;
  }

  virtual void
  setOriginX(const float & origin)
  {
    originX = origin;
  }
  virtual void
  setOriginY(const float & origin)
  {
    originY = origin;
  }
  virtual void
  setOriginZ(const float & origin)
  {
    originZ = origin;
  }
  virtual void
  setOriginXYZ(const float & x, const float & y, const float & z)
  {
    originX = x;
    originY = y;
    originZ = z;
  }
  virtual float
  getOriginX() const
  {
    return originX;
  }
  virtual float
  getOriginY() const
  {
    return originY;
  }
  virtual float
  getOriginZ() const
  {
    return originZ;
  }

private:
  static constexpr vemoIpPicType_t
  PicTypeOfT()
  {
    return std::is_floating_point<T>::value ? vemoIpPicFloat
                                            : (std::is_signed<T>::value ? vemoIpPicInt : vemoIpPicUInt);
  }

  [[noreturn]] static void
  Refuse(const char * reason)
  {
    std::ostringstream message;
    message << "ThreeDPicAccessor::ThreeDPicAccessor(...): " << reason;
    throw itk::InvalidArgumentError(::vemo::SourcePath(__FILE__), __LINE__, message.str(), ITK_LOCATION);
  }

  bool
  IsInside(int x, int y, int z) const
  {
    return x >= 0 && y >= 0 && z >= 0 && x < dimX && y < dimY && z < dimZ;
  }
  std::size_t
  Offset(int x, int y, int z) const
  {
    return static_cast<std::size_t>(x) +
           static_cast<std::size_t>(dimX) * (static_cast<std::size_t>(y) + static_cast<std::size_t>(dimY) * z);
  }
  T *
  Data() const
  {
    return static_cast<T *>(descriptor->data);
  }
  T
  ValueAtOffset(int x, int y, int z, int dx, int dy, int dz) const
  {
    // Neighbours are computed in int so that a coordinate at the end of the
    // 16-bit range does not wrap around to the other side of the volume.
    x += dx;
    y += dy;
    z += dz;
    return IsInside(x, y, z) ? Data()[Offset(x, y, z)] : background;
  }

  std::int32_t dimX = 0;
  std::int32_t dimY = 0;
  std::int32_t dimZ = 0;
  float sizeX = 1.0f;
  float sizeY = 1.0f;
  float sizeZ = 1.0f;
  float originX = 0.0f;
  float originY = 0.0f;
  float originZ = 0.0f;
  bool owner;
  vemoIpPicDescriptor * descriptor;
  T background = T(0);
};
} // namespace vemo

#endif
