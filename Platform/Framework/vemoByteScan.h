#ifndef vemoByteScan_h
#define vemoByteScan_h

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vemo
{
/** Tests memory for non-zero bytes, eight bytes at a time: used where pages
 * or rows of voxels that hold only zeros are skipped (masks are mostly
 * zero). Takes any memory; gives whether one of its bytes is not zero. */
class ByteScan
{
public:
  static bool
  AnyNonZero(const void * memory, std::size_t size) noexcept
  {
    const auto * bytes = static_cast<const unsigned char *>(memory);
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + sizeof(any) <= size; i += sizeof(any))
    {
      std::uint64_t word;
      std::memcpy(&word, bytes + i, sizeof(word));
      any |= word;
    }
    for (; i < size; ++i)
    {
      any |= bytes[i];
    }
    return any != 0;
  }
};
} // namespace vemo

#endif
