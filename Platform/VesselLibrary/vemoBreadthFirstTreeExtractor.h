#ifndef vemoBreadthFirstTreeExtractor_h
#define vemoBreadthFirstTreeExtractor_h

#include <vector>

#include "vemoPoint3D.h"
#include "vemoSkeletonData.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Builds a vessel tree from a curve skeleton (26-neighbourhood) breadth first
 * from a start voxel.
 *
 * Takes the skeleton (extent, voxel size, skeleton voxels as ascending linear
 * indices), the radius of every skeleton voxel (mm, same order) and a start
 * voxel index. The start voxel of the walk is the skeleton voxel nearest to
 * the start point in mm (ties: lowest linear index). The skeleton voxels are
 * the nodes of a graph whose edges join 26-neighbours; a breadth-first walk
 * from the start voxel gives every reached voxel a parent, the voxel through
 * which it was first reached. This spanning tree breaks every loop (the edge
 * that would close a loop is simply not used) and is the shape of the result.
 *
 * A vessel is a run of the spanning tree from a branch voxel (one with two or
 * more children) or the start voxel down to the next branch voxel or a leaf.
 * Its first element is its parent's last element (the branch voxel), so tubes
 * join; the root vessel starts at the start voxel (which is its only element
 * when the start voxel itself branches). A junction drawn as a cluster of
 * adjacent branch voxels would give vessels of a single step between them;
 * such a step is not made a vessel of its own: its two voxels open each of the
 * vessels that leave its far end. A dead end made only of branch voxels (three
 * or more skeleton neighbours), such as the voxel that fills a ring of branch
 * voxels, belongs to its junction and is no vessel either.
 *
 * Ids are 1..N in breadth-first order of the vessel tree (the root vessel 1,
 * then its children, then theirs); siblings are in the order in which the walk
 * reached their first voxels. Elements: position = voxel index times the
 * skeleton's spacing (mm, no origin, no direction); diameter = 2 * radius;
 * tag 0. Vessel properties are the defaults (the caller sets the type).
 *
 * Skeleton voxels not connected to the start voxel are dropped, with one
 * information line in the framework log saying how many. A start point
 * outside the image extent (negative coordinates included, which is how an
 * index above 32767 arrives), an empty skeleton, missing or mismatched radii
 * or voxel indices that are not ascending inside the extent give an empty tree
 * and an error line in the framework log; the result is never a null
 * handle. */
class BreadthFirstTreeExtractor
{
public:
  BreadthFirstTreeExtractor();
  ~BreadthFirstTreeExtractor();

  const char *
  GetNameOfClass() const
  {
    return "BreadthFirstTreeExtractor";
  }

  VesselTreeHandle
  extractTree(const SkeletonData * skeleton, const std::vector<float> * radii, const ductra::Point3D & start);

  /** The vessel's entry: the end voxel with the largest radius in the largest
   * connected component of the skeleton (ties: lowest linear index; a
   * component without end voxels, a closed loop, offers all its voxels).
   * Refuses an empty skeleton, missing or mismatched radii, voxel indices
   * that are not ascending inside the extent and an entry whose coordinates
   * do not fit 16 bits with itk::InvalidArgumentError. */
  static ductra::Point3D
  findEntryPoint(const SkeletonData * skeleton, const std::vector<float> * radii);
};
} // namespace vemo

#endif
