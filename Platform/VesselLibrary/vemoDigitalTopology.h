#ifndef vemoDigitalTopology_h
#define vemoDigitalTopology_h

#include <cstdint>

namespace vemo
{
/** Local topology of a voxel in a 3D binary image with 26-connected object
 * and 6-connected background, computed from its 3x3x3 neighbourhood.
 *
 * Takes the neighbourhood as a 27-bit occupancy word: bit
 * (dx + 1) + 3 (dy + 1) + 9 (dz + 1) is set when the voxel at offset
 * (dx, dy, dz) belongs to the object; bit 13 (the voxel itself) is ignored,
 * as are bits above 26. Gives whether the voxel is simple (deleting it keeps
 * the number of object components, of background components, of cavities and
 * of tunnels) and how many object neighbours it has. Refuses nothing.
 *
 * Simple-point test: the characterisation of Bertrand and Malandain (1994):
 * the object voxels of the 26-neighbourhood (the voxel excluded) form exactly
 * one 26-connected component, and the background voxels of the
 * 18-neighbourhood form exactly one 6-connected component (paths inside the
 * 18-neighbourhood) among those that contain a face neighbour. The components
 * are grown by dilating bit sets with shifts, a handful of word operations per
 * step. */
class DigitalTopology
{
public:
  static constexpr int CentreBit = 13;
  /** The 26 neighbour bits (bit 13 clear). */
  static constexpr std::uint32_t Neighbours26 = 0x7FFFFFFu & ~(1u << CentreBit);

  /** True when the voxel is simple for 26/6 topology. */
  static bool
  IsSimple(std::uint32_t neighbourhood);

  /** Number of object voxels among the 26 neighbours. */
  static int
  CountNeighbours(std::uint32_t neighbourhood);

  /** Offset of neighbourhood bit b along x, y and z (each -1, 0 or 1). */
  static int
  OffsetX(int bit)
  {
    return bit % 3 - 1;
  }
  static int
  OffsetY(int bit)
  {
    return (bit / 3) % 3 - 1;
  }
  static int
  OffsetZ(int bit)
  {
    return bit / 9 - 1;
  }
};
} // namespace vemo

#endif
