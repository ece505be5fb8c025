#ifndef vemoConvertPixelValue_h
#define vemoConvertPixelValue_h

#include <cmath>
#include <cstddef>
#include <limits>
#include <type_traits>

namespace vemo
{
/** Converts a voxel value of one of the eight scalar voxel types to another.
 * Values outside the target type's range saturate at its limits (infinities
 * for floating-point targets) and NaN becomes 0 for integer targets; a plain
 * cast would wrap around or be undefined. Floating-point values are truncated
 * towards zero when the target is an integer type. */
template<typename TOut, typename TIn>
TOut
ConvertPixelValue(TIn value)
{
  static_assert(sizeof(TIn) <= 8 && sizeof(TOut) <= 8, "scalar voxel types only");
  if constexpr (std::is_same_v<TOut, TIn>)
  {
    return value;
  }
  else if constexpr (std::is_floating_point_v<TOut>)
  {
    if constexpr (std::is_floating_point_v<TIn> && (sizeof(TIn) > sizeof(TOut)))
    {
      if (value > static_cast<TIn>(std::numeric_limits<TOut>::max()))
      {
        return std::numeric_limits<TOut>::infinity();
      }
      if (value < static_cast<TIn>(std::numeric_limits<TOut>::lowest()))
      {
        return -std::numeric_limits<TOut>::infinity();
      }
    }
    return static_cast<TOut>(value);
  }
  else if constexpr (std::is_floating_point_v<TIn>)
  {
    if (std::isnan(value))
    {
      return 0;
    }
    const double v = std::trunc(static_cast<double>(value));
    if (v <= static_cast<double>(std::numeric_limits<TOut>::lowest()))
    {
      return std::numeric_limits<TOut>::lowest();
    }
    if (v >= static_cast<double>(std::numeric_limits<TOut>::max()))
    {
      return std::numeric_limits<TOut>::max();
    }
    return static_cast<TOut>(v);
  }
  else
  {
    // The integer voxel types have at most 32 bits: long long holds them all.
    const long long v = static_cast<long long>(value);
    if (v < static_cast<long long>(std::numeric_limits<TOut>::lowest()))
    {
      return std::numeric_limits<TOut>::lowest();
    }
    if (v > static_cast<long long>(std::numeric_limits<TOut>::max()))
    {
      return std::numeric_limits<TOut>::max();
    }
    return static_cast<TOut>(value);
  }
}

/** Converts `count` voxels. */
template<typename TOut, typename TIn>
void
ConvertPixelValues(const TIn * in, TOut * out, std::size_t count)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    out[i] = ConvertPixelValue<TOut>(in[i]);
  }
}
} // namespace vemo

#endif
