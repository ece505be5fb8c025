#include "vemoDigitalTopology.h"

#include <bitset>

namespace vemo
{
namespace
{
constexpr std::uint32_t All = 0x7FFFFFFu;

/** Bits of the neighbourhood whose offset along one axis is -1 (Low) or +1 (High). */
constexpr std::uint32_t
AxisMask(int axis, int value)
{
  std::uint32_t mask = 0;
  for (int b = 0; b < 27; ++b)
  {
    const int coordinate = axis == 0 ? b % 3 : (axis == 1 ? (b / 3) % 3 : b / 9);
    if (coordinate == value)
    {
      mask |= 1u << b;
    }
  }
  return mask;
}

constexpr std::uint32_t XLow = AxisMask(0, 0);
constexpr std::uint32_t XHigh = AxisMask(0, 2);
constexpr std::uint32_t YLow = AxisMask(1, 0);
constexpr std::uint32_t YHigh = AxisMask(1, 2);
constexpr std::uint32_t ZLow = AxisMask(2, 0);
constexpr std::uint32_t ZHigh = AxisMask(2, 2);

/** The 18-neighbourhood without the voxel itself: all but the 8 corners. */
constexpr std::uint32_t
Neighbours18Mask()
{
  std::uint32_t mask = 0;
  for (int b = 0; b < 27; ++b)
  {
    const int off = (b % 3 != 1) + ((b / 3) % 3 != 1) + (b / 9 != 1);
    if (off == 1 || off == 2)
    {
      mask |= 1u << b;
    }
  }
  return mask;
}

constexpr std::uint32_t N18 = Neighbours18Mask();
constexpr std::uint32_t Faces = (1u << 4) | (1u << 10) | (1u << 12) | (1u << 14) | (1u << 16) | (1u << 22);

// A shift by the stride of an axis moves every bit one step along that axis;
// bits that would wrap into the next row, slab or beyond the cube are masked.
inline std::uint32_t
StepX(std::uint32_t v)
{
  return (((v << 1) & ~XLow) | ((v >> 1) & ~XHigh)) & All;
}
inline std::uint32_t
StepY(std::uint32_t v)
{
  return (((v << 3) & ~YLow) | ((v >> 3) & ~YHigh)) & All;
}
inline std::uint32_t
StepZ(std::uint32_t v)
{
  return ((v << 9) & All) | (v >> 9);
}

/** One step of 26-adjacency: the box dilation, done axis by axis. */
inline std::uint32_t
Dilate26(std::uint32_t v)
{
  v |= StepX(v);
  v |= StepY(v);
  return v | StepZ(v);
}

/** One step of 6-adjacency. */
inline std::uint32_t
Dilate6(std::uint32_t v)
{
  return v | StepX(v) | StepY(v) | StepZ(v);
}

/** The component of `within` that contains `seed`. */
template<std::uint32_t (*Dilate)(std::uint32_t)>
inline std::uint32_t
Grow(std::uint32_t seed, std::uint32_t within)
{
  std::uint32_t component = seed;
  for (;;)
  {
    const std::uint32_t next = Dilate(component) & within;
    if (next == component)
    {
      return component;
    }
    component = next;
  }
}

inline std::uint32_t
LowestBit(std::uint32_t v)
{
  return v & (~v + 1u);
}
} // namespace

bool
DigitalTopology::IsSimple(std::uint32_t neighbourhood)
{
  const std::uint32_t object = neighbourhood & Neighbours26;
  if (object == 0)
  {
    return false; // an isolated voxel is a component of its own
  }
  if (Grow<Dilate26>(LowestBit(object), object) != object)
  {
    return false;
  }
  const std::uint32_t background = ~neighbourhood & N18;
  const std::uint32_t faces = background & Faces;
  if (faces == 0)
  {
    return false; // an interior voxel: deleting it opens a cavity
  }
  const std::uint32_t component = Grow<Dilate6>(LowestBit(faces), background);
  return (faces & ~component) == 0;
}

int
DigitalTopology::CountNeighbours(std::uint32_t neighbourhood)
{
  return static_cast<int>(std::bitset<32>(neighbourhood & Neighbours26).count());
}
} // namespace vemo
