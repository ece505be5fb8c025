#include "vemoDicomVoxelDecoder.h"

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <limits>
#include <type_traits>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "vemoDicomLibrary.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
bool
IsWhole(double value)
{
  return std::isfinite(value) && value == std::round(value) && std::abs(value) < 1e15;
}

/** How stored values become voxel values. */
struct Conversion
{
  unsigned int bitsStored = 16;
  unsigned int shift = 0; ///< High Bit + 1 - Bits Stored
  bool isSigned = false;
  bool mask = false; ///< Bits Stored < Bits Allocated
  /** Decoded by a codec: values are aligned to the lowest bit, and an
   * unsigned value beyond Bits Stored is the codec's overshoot (kept, as the
   * library gives it), not bits of something else. */
  bool decoded = false;
  double slope = 1.0;
  double intercept = 0.0;
  /** Where the range of the rescaled values goes (integer voxels only). */
  DicomVoxelDecoder::Range * range = nullptr;
};

template<typename S>
std::int64_t
StoredValue(S raw, const Conversion & conversion)
{
  if (!conversion.mask)
  {
    return static_cast<std::int64_t>(raw);
  }
  using U = typename std::make_unsigned<S>::type;
  const auto word = static_cast<std::uint64_t>(static_cast<U>(raw));
  if (conversion.decoded)
  {
    // A signed value the codec gave as Bits Stored bits, without its sign
    // extended, is extended; every other value is taken as it is.
    const bool pattern =
      conversion.isSigned && (word >> conversion.bitsStored) == 0 && ((word >> (conversion.bitsStored - 1)) & 1) != 0;
    return pattern ? static_cast<std::int64_t>(word) - (std::int64_t{ 1 } << conversion.bitsStored)
                   : static_cast<std::int64_t>(raw);
  }
  std::uint64_t bits = (word >> conversion.shift) & ((std::uint64_t{ 1 } << conversion.bitsStored) - 1);
  std::int64_t value = static_cast<std::int64_t>(bits);
  if (conversion.isSigned && (bits >> (conversion.bitsStored - 1)) != 0)
  {
    value -= std::int64_t{ 1 } << conversion.bitsStored;
  }
  return value;
}

template<typename T>
T
Saturated(double value)
{
  if (std::is_floating_point<T>::value)
  {
    return static_cast<T>(value);
  }
  if (!(value > static_cast<double>(std::numeric_limits<T>::lowest())))
  {
    return std::numeric_limits<T>::lowest();
  }
  if (!(value < static_cast<double>(std::numeric_limits<T>::max())))
  {
    return std::numeric_limits<T>::max();
  }
  return static_cast<T>(value);
}

/** Values per block of the fast conversion: a fixed count, so that the
 * compiler turns the loops over a block into vector code. */
constexpr std::size_t Block = 1024;

/** The stored value of a raw word: the word itself, or (Masked) its stored
 * bits, their sign extended when `sign` is their top bit. */
template<typename S, bool Masked>
inline std::int32_t
StoredOf(S raw, std::uint32_t shift, std::uint32_t bits, std::int32_t sign)
{
  if (Masked)
  {
    using U = typename std::make_unsigned<S>::type;
    const auto word = static_cast<std::int32_t>((std::uint32_t(static_cast<U>(raw)) >> shift) & bits);
    return (word ^ sign) - sign;
  }
  return raw;
}

/** Converts `count` (at most Block) stored 8- or 16-bit values to voxels with
 * a whole rescale whose results fit 32 bits, tracking their range. The
 * extremes of the block come first; when they fit T, as almost always, the
 * values are converted without clamping (and, with slope 1, without
 * multiplying), else each is clamped. */
template<typename S, typename T, bool Masked>
inline void
ConvertBlock(const S * raw,
             T * voxels,
             std::size_t count,
             std::int32_t slope,
             std::int32_t intercept,
             std::uint32_t shift,
             std::uint32_t bits,
             std::int32_t sign,
             std::int32_t & low,
             std::int32_t & high)
{
  constexpr std::int32_t lowest = static_cast<std::int32_t>(
    std::max<std::int64_t>(std::numeric_limits<T>::lowest(), std::numeric_limits<std::int32_t>::lowest()));
  constexpr std::int32_t largest = static_cast<std::int32_t>(
    std::min<std::int64_t>(std::numeric_limits<T>::max(), std::numeric_limits<std::int32_t>::max()));
  std::int32_t smallest = std::numeric_limits<std::int32_t>::max();
  std::int32_t greatest = std::numeric_limits<std::int32_t>::lowest();
  for (std::size_t i = 0; i < count; ++i)
  {
    const std::int32_t stored = StoredOf<S, Masked>(raw[i], shift, bits, sign);
    smallest = stored < smallest ? stored : smallest;
    greatest = stored > greatest ? stored : greatest;
  }
  std::int32_t a = smallest * slope + intercept;
  std::int32_t b = greatest * slope + intercept;
  if (a > b)
  {
    std::swap(a, b);
  }
  low = std::min(low, a);
  high = std::max(high, b);
  if (a >= lowest && b <= largest)
  {
    if (slope == 1)
    {
      for (std::size_t i = 0; i < count; ++i)
      {
        voxels[i] = static_cast<T>(StoredOf<S, Masked>(raw[i], shift, bits, sign) + intercept);
      }
    }
    else
    {
      for (std::size_t i = 0; i < count; ++i)
      {
        voxels[i] = static_cast<T>(StoredOf<S, Masked>(raw[i], shift, bits, sign) * slope + intercept);
      }
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
  {
    const std::int32_t value = StoredOf<S, Masked>(raw[i], shift, bits, sign) * slope + intercept;
    voxels[i] = static_cast<T>(value < lowest ? lowest : (value > largest ? largest : value));
  }
}

/** The common case of CT and MR: stored 8- or 16-bit values, whole slope and
 * intercept small enough that every rescaled value fits 32 bits, integer
 * voxels. Runs block by block through buffers on the stack, so that the
 * source and the target may be the same memory. False when the conversion is
 * not of this kind. */
template<typename S, typename T>
bool
ConvertFast(const void * from, void * to, std::size_t count, const Conversion & conversion)
{
  if constexpr (sizeof(S) > 2 || !std::is_integral<T>::value || sizeof(T) > 4)
  {
    return false;
  }
  else
  {
    const bool whole = IsWhole(conversion.slope) && IsWhole(conversion.intercept);
    if (!whole || std::abs(conversion.slope) > 16384 || std::abs(conversion.intercept) > 1073741824.0 ||
        (conversion.mask && conversion.decoded))
    {
      return false;
    }
    const auto slope = static_cast<std::int32_t>(conversion.slope);
    const auto intercept = static_cast<std::int32_t>(conversion.intercept);
    const std::uint32_t bits = conversion.mask ? (std::uint32_t{ 1 } << conversion.bitsStored) - 1 : 0;
    const std::int32_t sign =
      conversion.mask && conversion.isSigned ? std::int32_t{ 1 } << (conversion.bitsStored - 1) : 0;
    std::int32_t low = std::numeric_limits<std::int32_t>::max();
    std::int32_t high = std::numeric_limits<std::int32_t>::lowest();
    const auto * source = static_cast<const unsigned char *>(from);
    auto * target = static_cast<unsigned char *>(to);
    S raw[Block];
    T voxels[Block];
    for (std::size_t i = 0; i < count; i += Block)
    {
      const std::size_t n = std::min(Block, count - i);
      std::memcpy(raw, source + i * sizeof(S), n * sizeof(S));
      if (conversion.mask)
      {
        if (n == Block)
        {
          ConvertBlock<S, T, true>(raw, voxels, Block, slope, intercept, conversion.shift, bits, sign, low, high);
        }
        else
        {
          ConvertBlock<S, T, true>(raw, voxels, n, slope, intercept, conversion.shift, bits, sign, low, high);
        }
      }
      else if (n == Block)
      {
        ConvertBlock<S, T, false>(raw, voxels, Block, slope, intercept, 0, 0, 0, low, high);
      }
      else
      {
        ConvertBlock<S, T, false>(raw, voxels, n, slope, intercept, 0, 0, 0, low, high);
      }
      std::memcpy(target + i * sizeof(T), voxels, n * sizeof(T));
    }
    if (count > 0)
    {
      conversion.range->Add(low, high);
    }
    return true;
  }
}

/** Converts `count` (at most Block) stored 8- or 16-bit values to float or
 * double voxels: value times slope plus intercept, in double. */
template<typename S, typename T, bool Masked>
inline void
ConvertFloatBlock(const S * raw,
                  T * voxels,
                  std::size_t count,
                  double slope,
                  double intercept,
                  std::uint32_t shift,
                  std::uint32_t bits,
                  std::int32_t sign)
{
  for (std::size_t i = 0; i < count; ++i)
  {
    voxels[i] = static_cast<T>(static_cast<double>(StoredOf<S, Masked>(raw[i], shift, bits, sign)) * slope + intercept);
  }
}

/** Stored 8- or 16-bit values to float or double voxels, block by block as
 * ConvertFast does; the same values as the general conversion. False when
 * the conversion is not of this kind. */
template<typename S, typename T>
bool
ConvertFastFloat(const void * from, void * to, std::size_t count, const Conversion & conversion)
{
  if constexpr (sizeof(S) > 2 || !std::is_floating_point<T>::value)
  {
    return false;
  }
  else
  {
    if (conversion.mask && conversion.decoded)
    {
      return false;
    }
    const std::uint32_t bits = conversion.mask ? (std::uint32_t{ 1 } << conversion.bitsStored) - 1 : 0;
    const std::int32_t sign =
      conversion.mask && conversion.isSigned ? std::int32_t{ 1 } << (conversion.bitsStored - 1) : 0;
    const auto * source = static_cast<const unsigned char *>(from);
    auto * target = static_cast<unsigned char *>(to);
    S raw[Block];
    T voxels[Block];
    for (std::size_t i = 0; i < count; i += Block)
    {
      const std::size_t n = std::min(Block, count - i);
      std::memcpy(raw, source + i * sizeof(S), n * sizeof(S));
      if (conversion.mask)
      {
        ConvertFloatBlock<S, T, true>(
          raw, voxels, n, conversion.slope, conversion.intercept, conversion.shift, bits, sign);
      }
      else if (n == Block)
      {
        ConvertFloatBlock<S, T, false>(raw, voxels, Block, conversion.slope, conversion.intercept, 0, 0, 0);
      }
      else
      {
        ConvertFloatBlock<S, T, false>(raw, voxels, n, conversion.slope, conversion.intercept, 0, 0, 0);
      }
      std::memcpy(target + i * sizeof(T), voxels, n * sizeof(T));
    }
    return true;
  }
}

/** Converts `count` stored values at `from` into voxels at `to`. The two may
 * overlap when `from` does not lie before `to` and T is at least as large as
 * S: each value is read before its voxel is written, and voxel i ends before
 * the values after i begin. Integer voxels track the range of the rescaled
 * values before they are fitted into T. */
template<typename S, typename T>
void
Convert(const void * from, void * to, std::size_t count, const Conversion & conversion)
{
  if (ConvertFast<S, T>(from, to, count, conversion) || ConvertFastFloat<S, T>(from, to, count, conversion))
  {
    return;
  }
  const bool whole = IsWhole(conversion.slope) && IsWhole(conversion.intercept) && std::is_integral<T>::value;
  const auto slope = static_cast<std::int64_t>(conversion.slope);
  const auto intercept = static_cast<std::int64_t>(conversion.intercept);
  const auto * source = static_cast<const unsigned char *>(from);
  auto * target = static_cast<unsigned char *>(to);
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (std::size_t i = 0; i < count; ++i)
  {
    S raw;
    std::memcpy(&raw, source + i * sizeof(S), sizeof(S));
    const std::int64_t stored = StoredValue(raw, conversion);
    const double value = whole ? static_cast<double>(stored * slope + intercept)
                               : static_cast<double>(stored) * conversion.slope + conversion.intercept;
    if (std::is_integral<T>::value)
    {
      low = value < low ? value : low;
      high = value > high ? value : high;
    }
    const T voxel = Saturated<T>(value);
    std::memcpy(target + i * sizeof(T), &voxel, sizeof(T));
  }
  if (std::is_integral<T>::value && count > 0)
  {
    conversion.range->Add(low, high);
  }
}

template<typename S>
void
ConvertTo(const PixelType & type, const void * from, void * to, std::size_t count, const Conversion & conversion)
{
  switch (type.GetComponentType())
  {
    case PixelType::Char:
      return Convert<S, char>(from, to, count, conversion);
    case PixelType::UChar:
      return Convert<S, unsigned char>(from, to, count, conversion);
    case PixelType::Short:
      return Convert<S, short>(from, to, count, conversion);
    case PixelType::UShort:
      return Convert<S, unsigned short>(from, to, count, conversion);
    case PixelType::Int:
      return Convert<S, int>(from, to, count, conversion);
    case PixelType::UInt:
      return Convert<S, unsigned int>(from, to, count, conversion);
    case PixelType::Float:
      return Convert<S, float>(from, to, count, conversion);
    case PixelType::Double:
      return Convert<S, double>(from, to, count, conversion);
  }
}

void
ConvertStored(unsigned int bytes,
              bool isSigned,
              const PixelType & type,
              const void * from,
              void * to,
              std::size_t count,
              const Conversion & conversion)
{
  if (bytes == 1)
  {
    return isSigned ? ConvertTo<std::int8_t>(type, from, to, count, conversion)
                    : ConvertTo<std::uint8_t>(type, from, to, count, conversion);
  }
  if (bytes == 2)
  {
    return isSigned ? ConvertTo<std::int16_t>(type, from, to, count, conversion)
                    : ConvertTo<std::uint16_t>(type, from, to, count, conversion);
  }
  return isSigned ? ConvertTo<std::int32_t>(type, from, to, count, conversion)
                  : ConvertTo<std::uint32_t>(type, from, to, count, conversion);
}
} // namespace

std::string
DicomVoxelDecoder::FormatFault(const DicomFileInfo & info)
{
  if (info.samplesPerPixel != 1)
  {
    return std::to_string(info.samplesPerPixel) + " components per voxel (one expected)";
  }
  if (info.bitsAllocated != 8 && info.bitsAllocated != 16 && info.bitsAllocated != 32)
  {
    return std::to_string(info.bitsAllocated) + " bits per voxel (8, 16 or 32 expected)";
  }
  if (info.bitsStored == 0 || info.bitsStored > info.bitsAllocated || info.highBit >= info.bitsAllocated ||
      info.highBit + 1 < info.bitsStored)
  {
    return std::to_string(info.bitsStored) + " bits stored with high bit " + std::to_string(info.highBit) + " in " +
           std::to_string(info.bitsAllocated) + " bits";
  }
  if (info.rows == 0 || info.columns == 0 || info.numberOfFrames == 0)
  {
    return "no rows, columns or frames";
  }
  return std::string();
}

namespace
{
struct Candidate
{
  PixelType::ComponentType type;
  double low, high;
};
/** The integer types, smallest first, unsigned before signed. */
const Candidate Candidates[] = {
  { PixelType::UChar, 0, 255 },         { PixelType::Char, -128, 127 },
  { PixelType::UShort, 0, 65535 },      { PixelType::Short, -32768, 32767 },
  { PixelType::UInt, 0, 4294967295.0 }, { PixelType::Int, -2147483648.0, 2147483647.0 },
};

PixelType
SmallestHolding(double minimum, double maximum)
{
  for (const Candidate & candidate : Candidates)
  {
    if (minimum >= candidate.low && maximum <= candidate.high)
    {
      return PixelType(candidate.type);
    }
  }
  return PixelType(PixelType::Double);
}
} // namespace

void
DicomVoxelDecoder::Range::Add(double low, double high)
{
  minimum = any ? std::min(minimum, low) : low;
  maximum = any ? std::max(maximum, high) : high;
  any = true;
}

void
DicomVoxelDecoder::Range::Add(const Range & other)
{
  if (other.any)
  {
    this->Add(other.minimum, other.maximum);
  }
}

std::string
DicomVoxelDecoder::Range::Encode() const
{
  std::string bytes(1 + 2 * sizeof(double), '\0');
  bytes[0] = any ? 1 : 0;
  std::memcpy(&bytes[1], &minimum, sizeof(double));
  std::memcpy(&bytes[1 + sizeof(double)], &maximum, sizeof(double));
  return bytes;
}

bool
DicomVoxelDecoder::Range::Decode(const std::string & bytes)
{
  if (bytes.size() != 1 + 2 * sizeof(double) || (bytes[0] != 0 && bytes[0] != 1))
  {
    return false;
  }
  any = bytes[0] == 1;
  std::memcpy(&minimum, &bytes[1], sizeof(double));
  std::memcpy(&maximum, &bytes[1 + sizeof(double)], sizeof(double));
  return !any || (minimum <= maximum);
}

bool
DicomVoxelDecoder::Holds(const PixelType & type, const Range & range)
{
  if (!type.IsInteger() || !range.any)
  {
    return true;
  }
  for (const Candidate & candidate : Candidates)
  {
    if (candidate.type == type.GetComponentType())
    {
      return range.minimum >= candidate.low && range.maximum <= candidate.high;
    }
  }
  return false;
}

PixelType
DicomVoxelDecoder::TypeOfRange(const Range & range)
{
  return range.any ? SmallestHolding(range.minimum, range.maximum) : PixelType(PixelType::UChar);
}

PixelType
DicomVoxelDecoder::VoxelType(const DicomFileInfo & info, bool rescaleVaries)
{
  const double slope = info.frames.empty() ? 1.0 : info.frames.front().slope;
  const double intercept = info.frames.empty() ? 0.0 : info.frames.front().intercept;
  const bool isSigned = info.pixelRepresentation == 1;
  if (rescaleVaries || !IsWhole(slope) || !IsWhole(intercept))
  {
    return PixelType(PixelType::Float);
  }
  const unsigned int storedBytes = std::max(1u, info.bitsAllocated / 8);
  if (slope == 1.0 && intercept == 0.0)
  {
    switch (storedBytes)
    {
      case 1:
        return PixelType(isSigned ? PixelType::Char : PixelType::UChar);
      case 2:
        return PixelType(isSigned ? PixelType::Short : PixelType::UShort);
      default:
        return PixelType(isSigned ? PixelType::Int : PixelType::UInt);
    }
  }
  // The rescaled range of the stored bits.
  const unsigned int bits = std::min(32u, std::max(1u, info.bitsStored));
  const double low = isSigned ? -std::ldexp(1.0, bits - 1) : 0.0;
  const double high = isSigned ? std::ldexp(1.0, bits - 1) - 1 : std::ldexp(1.0, bits) - 1;
  const double minimum = std::min(low * slope + intercept, high * slope + intercept);
  const double maximum = std::max(low * slope + intercept, high * slope + intercept);
  const PixelType all = SmallestHolding(minimum, maximum);
  const std::size_t bytes = std::max<std::size_t>(2, storedBytes);
  if (all.GetSize() <= bytes)
  {
    return all;
  }
  const bool negative = minimum < 0;
  switch (bytes)
  {
    case 2:
      return PixelType(negative ? PixelType::Short : PixelType::UShort);
    default:
      return PixelType(negative ? PixelType::Int : PixelType::UInt);
  }
}

namespace
{
/** The stored voxels of one file: their format, and where they are decoded to. */
class StoredFrames
{
public:
  StoredFrames(const DicomFileInfo & info, const DicomVoxelDecoder::Target & target)
    : m_Info(info)
    , m_Target(target)
    , m_SliceVoxels(std::size_t(info.columns) * info.rows)
  {
  }

  /** Where `bytes`-byte stored values of every frame go, `length` bytes in
   * all: straight into the volume when the frames are consecutive slices,
   * into the end of their slices, so that converting front to back (to
   * voxels at least as large as the stored ones) never overwrites a value not
   * yet read; else into a buffer. */
  char *
  Destination(unsigned int bytes)
  {
    m_Bytes = bytes;
    const std::size_t frames = m_Target.sliceOfFrame.size();
    const std::size_t sliceBytes = m_SliceVoxels * m_Target.type.GetSize();
    bool consecutive = bytes <= m_Target.type.GetSize();
    for (std::size_t f = 1; f < frames && consecutive; ++f)
    {
      consecutive = m_Target.sliceOfFrame[f] == m_Target.sliceOfFrame[f - 1] + 1;
    }
    if (!consecutive)
    {
      m_Buffer.resize(m_SliceVoxels * frames * bytes);
      m_Stored = m_Buffer.data();
    }
    else
    {
      unsigned char * slices =
        static_cast<unsigned char *>(m_Target.volume) + m_Target.sliceOfFrame.front() * sliceBytes;
      m_Stored = reinterpret_cast<char *>(slices + frames * (sliceBytes - m_SliceVoxels * bytes));
    }
    return m_Stored;
  }

  /** Converts the stored values into the volume's voxels, frame by frame,
   * front to back (see Destination). */
  void
  Convert(unsigned int bitsAllocated, unsigned int bitsStored, unsigned int highBit, bool isSigned, bool decoded)
  {
    this->SetFormat(bitsAllocated, bitsStored, highBit, isSigned, decoded);
    for (std::size_t f = 0; f < m_Target.sliceOfFrame.size(); ++f)
    {
      this->ConvertPart(m_Stored + f * m_SliceVoxels * m_Bytes, f, 0, m_SliceVoxels);
    }
  }

  /** The format of the stored values that ConvertPart converts. */
  void
  SetFormat(unsigned int bitsAllocated, unsigned int bitsStored, unsigned int highBit, bool isSigned, bool decoded)
  {
    m_Bytes = bitsAllocated / 8;
    m_Conversion.range = &m_Range;
    m_Conversion.decoded = decoded;
    m_Conversion.bitsStored = bitsStored;
    m_Conversion.isSigned = isSigned;
    m_Conversion.mask = bitsStored < bitsAllocated && bitsStored > 0;
    m_Conversion.shift = highBit + 1 >= bitsStored && highBit < bitsAllocated ? highBit + 1 - bitsStored : 0;
  }

  /** Converts `count` stored values, from voxel `first` of frame `frame` on, into its slice. */
  void
  ConvertPart(const char * stored, std::size_t frame, std::size_t first, std::size_t count)
  {
    const std::size_t frames = m_Target.sliceOfFrame.size();
    const DicomFrameInfo & info = m_Info.frames.size() == frames ? m_Info.frames[frame] : m_Info.frames.front();
    m_Conversion.slope = info.slope;
    m_Conversion.intercept = info.intercept;
    const std::size_t voxelBytes = m_Target.type.GetSize();
    ConvertStored(m_Bytes,
                  m_Conversion.isSigned,
                  m_Target.type,
                  stored,
                  static_cast<unsigned char *>(m_Target.volume) +
                    (m_Target.sliceOfFrame[frame] * m_SliceVoxels + first) * voxelBytes,
                  count,
                  m_Conversion);
  }

  /** Makes the memory of the file's slices present at once (one call
   * instead of a page fault per page), where the system can. */
  void
  Populate() const
  {
#ifdef MADV_POPULATE_WRITE
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const std::size_t sliceBytes = m_SliceVoxels * m_Target.type.GetSize();
    const auto volume = reinterpret_cast<std::uintptr_t>(m_Target.volume);
    std::size_t begin = 0;
    while (begin < m_Target.sliceOfFrame.size())
    {
      // A run of consecutive slices at a time.
      std::size_t end = begin + 1;
      while (end < m_Target.sliceOfFrame.size() && m_Target.sliceOfFrame[end] == m_Target.sliceOfFrame[end - 1] + 1)
      {
        ++end;
      }
      const std::uintptr_t from = (volume + m_Target.sliceOfFrame[begin] * sliceBytes) / page * page;
      const std::uintptr_t to = volume + (m_Target.sliceOfFrame[begin] + (end - begin)) * sliceBytes;
      madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
      begin = end;
    }
#endif
  }

  std::size_t
  SliceVoxels() const
  {
    return m_SliceVoxels;
  }

  const DicomVoxelDecoder::Range &
  GetRange() const
  {
    return m_Range;
  }

private:
  const DicomFileInfo & m_Info;
  const DicomVoxelDecoder::Target & m_Target;
  std::size_t m_SliceVoxels;
  unsigned int m_Bytes = 1;
  std::vector<char> m_Buffer;
  char * m_Stored = nullptr;
  Conversion m_Conversion;
  DicomVoxelDecoder::Range m_Range;
};

/** Uncompressed voxels, read from where the scan found them, a piece at a
 * time into a small buffer and converted from there into their slices, so
 * that the volume's memory is written once. */
void
ReadRaw(const std::string & fileName, const DicomFileInfo & info, StoredFrames & frames)
{
  const unsigned int bytes = info.bitsAllocated / 8;
  const std::size_t sliceVoxels = frames.SliceVoxels();
  const int file = open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0)
  {
    vemoGenericExceptionMacro(<< "it cannot be opened any more (" << std::strerror(errno) << ")");
  }
  frames.SetFormat(info.bitsAllocated, info.bitsStored, info.highBit, info.pixelRepresentation == 1, false);
  frames.Populate();
  constexpr std::size_t PieceBytes = std::size_t{ 128 } << 10;
  std::vector<char> piece(PieceBytes);
  const std::size_t pieceVoxels = PieceBytes / bytes;
  bool complete = true;
  for (std::size_t f = 0; f < info.numberOfFrames && complete; ++f)
  {
    for (std::size_t first = 0; first < sliceVoxels && complete; first += pieceVoxels)
    {
      const std::size_t count = std::min(pieceVoxels, sliceVoxels - first);
      const std::size_t length = count * bytes;
      auto offset = static_cast<off_t>(info.rawPixelOffset + (f * sliceVoxels + first) * bytes);
      std::size_t done = 0;
      while (done < length)
      {
        const ssize_t got = pread(file, piece.data() + done, length - done, offset + static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
        {
          continue;
        }
        if (got <= 0)
        {
          break;
        }
        done += static_cast<std::size_t>(got);
      }
      complete = done == length;
      if (complete)
      {
        if (info.bigEndian && bytes > 1)
        {
          for (std::size_t i = 0; i < length; i += bytes)
          {
            std::reverse(piece.data() + i, piece.data() + i + bytes);
          }
        }
        frames.ConvertPart(piece.data(), f, first, count);
      }
    }
  }
  close(file);
  if (!complete)
  {
    vemoGenericExceptionMacro(<< "it holds fewer bytes of pixel data than when it was scanned");
  }
}

/** Voxels the DICOM library decodes (compressed, deflated). */
void
ReadWithLibrary(const std::string & fileName, const DicomFileInfo & info, StoredFrames & frames)
{
  const DicomLibrary::DecodedFormat format = DicomLibrary::Get().decode(fileName,
                                                                        info,
                                                                        frames.SliceVoxels(),
                                                                        [&frames](unsigned int bytes)
                                                                        {
                                                                          frames.Populate();
                                                                          return frames.Destination(bytes);
                                                                        });
  frames.Convert(format.bitsAllocated, format.bitsStored, format.highBit, format.isSigned, true);
}
} // namespace

DicomVoxelDecoder::Range
DicomVoxelDecoder::Decode(const std::string & fileName, const DicomFileInfo & info, const Target & target)
{
  if (target.sliceOfFrame.size() != info.numberOfFrames || info.frames.empty() ||
      target.sliceVoxels != std::size_t(info.columns) * info.rows || !FormatFault(info).empty())
  {
    vemoGenericExceptionMacro(<< "its frames do not match the volume they are read into");
  }
  StoredFrames frames(info, target);
  if (info.rawPixelOffset > 0)
  {
    ReadRaw(fileName, info, frames);
  }
  else
  {
    ReadWithLibrary(fileName, info, frames);
  }
  return frames.GetRange();
}
} // namespace vemo
