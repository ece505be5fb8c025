#ifndef vemoSkeletonData_h
#define vemoSkeletonData_h

#include <array>
#include <cstdint>
#include <vector>

namespace vemo
{
/** The result of skeletonizing a 3D mask, as the tree extraction needs it:
 * the extent and voxel size of the skeletonized image and its skeleton
 * voxels, each as a linear index (x fastest, then y, then z) in ascending
 * order. The radii (distance to the background, mm) travel separately, in
 * the same order (see CleaningSelleSkeletonizer::getSkeletonRadii). */
struct SkeletonData
{
  std::array<std::uint32_t, 3> extent{ { 0, 0, 0 } };
  std::array<float, 3> spacing{ { 1.f, 1.f, 1.f } };
  std::vector<std::uint64_t> voxels;
};
} // namespace vemo

#endif
