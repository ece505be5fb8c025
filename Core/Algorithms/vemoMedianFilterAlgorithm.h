#ifndef vemoMedianFilterAlgorithm_h
#define vemoMedianFilterAlgorithm_h

#include "vemoImage.h"
#include "vemoSegmentationSink.h"

namespace vemo
{
/** Smooths a segmentation with a 3x3x3 median filter and adds the smoothed
 * image as a new node below the segmentation's group node.
 *
 * Takes "Input" (a 3D image of voxel type int, unsigned int, short, unsigned
 * short, char, unsigned char, double or float). Gives a result image of the
 * same voxel type and geometry, each voxel the median of its 27 neighbours
 * (the image border extended by its nearest voxels). Refuses other voxel
 * types and dimensions: the run fails with the access error and no node is
 * added. Each successful run with a group node adds one node. */
class MedianFilterAlgorithm : public SegmentationSink
{
public:
  vemoClassMacro(MedianFilterAlgorithm, SegmentationSink);
  vemoAlgorithmNewMacro(MedianFilterAlgorithm);

  /** True when "Input" holds an image and there is a group node. Throws
   * std::invalid_argument when "Input" is missing. */
  bool
  ReadyToRun() override;

  /** The smoothed image of the last successful run; null before. */
  Image *
  GetResultImage() const
  {
    return m_ResultImage;
  }

  /** The median step alone: the image smoothed with radius 1 along every
   * axis. Throws AccessByItkException for voxel types and dimensions it
   * refuses. */
  static Image::Pointer
  Smooth(const Image * image);

protected:
  MedianFilterAlgorithm() = default;
  ~MedianFilterAlgorithm() override = default;

  bool
  ThreadedUpdateFunction() override;
  /** Adds the node "GROUP NAME median" ("some image median" when the group
   * node has no name), invisible, sharing the group node's "segmentation"
   * and "binary" properties, below the group node. */
  void
  ThreadedUpdateSuccessful() override;

private:
  Image::Pointer m_ResultImage;
};
} // namespace vemo

#endif
