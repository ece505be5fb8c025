#ifndef vemoObjectDistanceMap_h
#define vemoObjectDistanceMap_h

#include <array>
#include <cstdint>
#include <vector>

namespace vemo
{
/** Exact Euclidean distance map of a sparse binary volume, evaluated at its
 * object voxels only.
 *
 * Takes the object voxels as linear indices (x fastest, then y, then z) in
 * strictly ascending order, the volume's extent and its voxel size in mm.
 * Gives, for every object voxel in the same order, the distance in mm from its
 * centre to the nearest background voxel centre, where background is every
 * other voxel of the volume and every voxel outside it (so a voxel on the
 * volume's face is one voxel size from the background). Refuses
 * (itk::InvalidArgumentError) indices that are not ascending or lie outside
 * the extent, and a voxel size that is not finite and positive.
 *
 * Method: the separable transform of squared distances (Saito and Toriwaki
 * 1994; each 1D pass as the lower envelope of parabolas of Felzenszwalb and
 * Huttenlocher 2012), first along z (distance to the end of the object run in
 * voxels), then y and x slice by slice. Since background voxels have distance
 * zero, each 1D pass only needs the runs of object voxels along its line with
 * one background voxel at either end, so the work is proportional to the
 * number of object voxels. Memory: 12 bytes per voxel of one slice and 8 per
 * object voxel; nothing over the whole volume. Refuses also a volume of
 * 2^32 - 1 or more slices. */
class ObjectDistanceMap
{
public:
  static std::vector<float>
  Compute(const std::vector<std::uint64_t> & objects,
          const std::array<std::uint64_t, 3> & extent,
          const std::array<double, 3> & spacing);
};
} // namespace vemo

#endif
