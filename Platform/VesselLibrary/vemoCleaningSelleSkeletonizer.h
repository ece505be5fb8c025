#ifndef vemoCleaningSelleSkeletonizer_h
#define vemoCleaningSelleSkeletonizer_h

#include <array>
#include <cstdint>
#include <vector>

#include "vemoIpPic.h"
#include "vemoSkeletonData.h"

namespace vemo
{
/** Thins a 3D binary mask (Pic, unsigned 8 bit, non-zero = object) to a
 * one-voxel-wide, topology-preserving curve skeleton (26-connected object,
 * 6-connected background).
 *
 * Distances: the exact Euclidean distance, in mm with the voxel size
 * honoured, from every object voxel centre to the nearest background voxel
 * centre; voxels outside the image count as background (ObjectDistanceMap).
 *
 * Thinning: distance-ordered homotopic thinning (Pudney 1998, "Distance-ordered
 * homotopic thinning: a skeletonization algorithm for 3D digital images").
 * Border voxels wait in a queue ordered by increasing distance; among equal
 * distances the voxel whose object neighbours' distances sum lower comes first
 * (a voxel of a rim or a bump before one of a flat layer, so a layer peels
 * from its edges inwards instead of in raster order, which would strand
 * single voxels as false ends), then the lower linear index. The nearest one
 * is taken out and deleted when it is simple
 * (DigitalTopology: the 26/6 characterisation of Bertrand and Malandain), and
 * its object neighbours join the queue again. A simple voxel with exactly one
 * object neighbour is the end of a curve: it is anchored and never deleted. A
 * voxel that is not simple leaves the queue and comes back when a neighbour is
 * deleted. When the queue is empty no voxel is simple except the anchored
 * ends: the skeleton is one voxel wide and has the components, cavities and
 * tunnels of the mask. Only deletions of simple voxels ever happen, also in
 * the two steps below, so they keep the topology as well.
 *
 * Terminal branch: the voxels from an end voxel (one skeleton neighbour) up to,
 * not including, the first voxel with three or more skeleton neighbours (its
 * junction). A curve without a junction is never a terminal branch, so no
 * step below removes a whole component.
 *
 * End-point suppression (keepAllEndpoints false): surface roughness makes
 * short spurs from the centre line to the surface. A terminal branch is a spur
 * when the ball of its end voxel lies inside the maximal ball of its junction
 * plus one voxel: |end - junction| + r(end) <= r(junction) + t, where r is the
 * distance map and t the voxel size along the branch direction u (mm,
 * sqrt(sum (u_i s_i)^2)). All spurs found in one pass are removed, the voxels
 * around them are thinned again (so the junction becomes a plain curve voxel
 * or an end), and passes repeat until none is found. With keepAllEndpoints
 * true every end the thinning anchored is kept.
 *
 * Cleaning iterations: each round removes every terminal branch shorter (path
 * length in mm from the end voxel to the junction) than the diameter
 * 2 r(junction) at its junction, then thins the voxels around them again. A
 * round that finds none ends the cleaning early.
 *
 * Work and memory stay inside the mask's bounding box grown by one voxel: a
 * byte per voxel there, and about 30 bytes per object voxel (its index,
 * distance, neighbourhood depth and queue entry); the distance map is never
 * held for the whole box. Afterwards the skeletonizer keeps the object
 * voxels' indices (for getLabelledSkeleton) and the skeleton.
 *
 * Calls in this order: construct, setXSpacing/setYSpacing/setZSpacing,
 * skeletonize(), then the getters. Getters before skeletonize() throw
 * itk::ExceptionObject; skeletonize() does its work once, later calls do
 * nothing.
 *
 * Refuses (itk::InvalidArgumentError at construction) a null descriptor, one
 * without data, one that is not 3D or not unsigned 8 bit; with takeOwnership
 * the refused descriptor is freed, since it was handed over. Refuses (at
 * skeletonize()) spacings that are not finite and positive. An empty mask is
 * not an error: the skeleton is empty. */
class CleaningSelleSkeletonizer
{
public:
  /** pic: the mask; it is thinned in place (the caller passes a clone when it
   * needs the mask afterwards). keepAllEndpoints: when true every end point the
   * thinning meets is kept (no suppression of the short spurs that surface
   * noise causes). cleanedIterations: rounds of removal of short terminal
   * branches after thinning. takeOwnership: when true the destructor frees
   * the descriptor, unless it was handed back with getThinnedImage(). */
  CleaningSelleSkeletonizer(vemoIpPicDescriptor * pic,
                            bool keepAllEndpoints,
                            unsigned int cleanedIterations,
                            bool takeOwnership);
  ~CleaningSelleSkeletonizer();
  CleaningSelleSkeletonizer(const CleaningSelleSkeletonizer &) = delete;
  CleaningSelleSkeletonizer &
  operator=(const CleaningSelleSkeletonizer &) = delete;

  const char *
  GetNameOfClass() const
  {
    return "CleaningSelleSkeletonizer";
  }

  /** Voxel size in mm along x, y and z (default 1). */
  void
  setXSpacing(float spacing);
  void
  setYSpacing(float spacing);
  void
  setZSpacing(float spacing);

  /** Computes the exact Euclidean distance map of the mask (mm, spacing
   * honoured), thins, suppresses spurs and runs the cleaning iterations.
   * Works only inside the mask's bounding box. */
  void
  skeletonize();

  /** A new descriptor (unsigned 8 bit, the input's extent) the caller frees
   * with vemoIpPicFree: 0 background, 1 object voxel removed by thinning,
   * 2 skeleton voxel with two skeleton neighbours, 3 end voxel (one or none),
   * 4 branch voxel (three or more). */
  vemoIpPicDescriptor *
  getLabelledSkeleton() const;

  /** The skeleton for the extraction; owned by the skeletonizer. */
  const SkeletonData *
  getSkeletonData() const;

  /** Distance of every skeleton voxel (same order as getSkeletonData()->voxels)
   * to the nearest background voxel centre, in mm; owned by the skeletonizer. */
  const std::vector<float> *
  getSkeletonRadii() const;

  /** Hands the descriptor given at construction back to the caller, who frees
   * it; it now holds the skeleton (1 = skeleton voxel, 0 elsewhere). Later
   * calls return null: the descriptor has left. */
  vemoIpPicDescriptor *
  getThinnedImage();

private:
  void
  requireSkeleton() const;

  vemoIpPicDescriptor * m_Pic = nullptr;
  bool m_OwnsPic = false;
  bool m_KeepAllEndpoints = false;
  unsigned int m_CleanedIterations = 0;
  std::array<float, 3> m_Spacing{ { 1.f, 1.f, 1.f } };
  bool m_Done = false;

  SkeletonData m_Skeleton;
  std::vector<float> m_Radii;
  /** Linear indices of every object voxel of the mask, ascending. */
  std::vector<std::uint64_t> m_ObjectVoxels;
  /** Label 2, 3 or 4 of every skeleton voxel (see getLabelledSkeleton). */
  std::vector<std::uint8_t> m_SkeletonLabels;
};
} // namespace vemo

#endif
