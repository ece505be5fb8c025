#ifndef vemoVoxelRange_h
#define vemoVoxelRange_h

#include <cstdint>
#include <limits>

namespace vemo
{
/** The smallest and largest of a run of integer voxels, for value ranges of
 * whole images (a large CT's range is needed at once on opening it).
 *
 * Takes a pointer and a count; gives the extremes. The voxels go in blocks
 * of a fixed count, so that the compiler turns the loop over a block into
 * vector code. For no voxel, low is the type's largest and high its
 * lowest value. Refuses nothing; floating-point voxels (NaN, infinities)
 * need their own handling and are not taken. */
class VoxelRange
{
public:
  template<typename T>
  static void
  OfIntegers(const T * voxel, std::uint64_t count, T & low, T & high)
  {
    static_assert(std::numeric_limits<T>::is_integer, "VoxelRange::OfIntegers takes integer voxels");
    constexpr std::uint64_t Block = 4096;
    T a = std::numeric_limits<T>::max();
    T b = std::numeric_limits<T>::lowest();
    std::uint64_t i = 0;
    for (; i + Block <= count; i += Block)
    {
      const T * block = voxel + i;
      for (std::uint64_t j = 0; j < Block; ++j)
      {
        a = block[j] < a ? block[j] : a;
        b = block[j] > b ? block[j] : b;
      }
    }
    for (; i < count; ++i)
    {
      a = voxel[i] < a ? voxel[i] : a;
      b = voxel[i] > b ? voxel[i] : b;
    }
    low = a;
    high = b;
  }
};
} // namespace vemo

#endif
