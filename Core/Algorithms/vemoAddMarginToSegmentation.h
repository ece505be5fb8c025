#ifndef vemoAddMarginToSegmentation_h
#define vemoAddMarginToSegmentation_h

#include "vemoImage.h"
#include "vemoSegmentationSink.h"

namespace vemo
{
/** Grows a segmentation by a safety margin and adds the grown region as a
 * binary segmentation below the segmentation's group node: the non-blocking,
 * data-storage side of SafetyMarginImageFilter, which does the image work.
 *
 * Parameters: "Input" (the 3D segmentation; voxels greater than 0 are
 * foreground) and "Margin" (millimetres, 10 by default). The result is the
 * filter's output: an unsigned 8-bit image on the input's voxel grid, 1
 * wherever a voxel centre lies within the margin of the segmentation (the
 * segmentation included).
 *
 * Whatever the filter refuses (no foreground voxel, a margin that is no
 * finite number, another dimension or pixel type) makes the run fail with
 * that error; no node is added then. */
class AddMarginToSegmentation : public SegmentationSink
{
public:
  vemoClassMacro(AddMarginToSegmentation, SegmentationSink);
  vemoAlgorithmNewMacro(AddMarginToSegmentation);

  /** The sink's initialisation, then "Margin" = 10.0. */
  void
  Initialize(const NonBlockingAlgorithm * other = nullptr) override;
  /** "Input" holds an image and there is a group node. */
  bool
  ReadyToRun() override;

  /** The margin image of the last successful run; null before. */
  Image *
  GetResultImage() const
  {
    return m_ResultImage;
  }

protected:
  AddMarginToSegmentation() = default;
  ~AddMarginToSegmentation() override = default;

  bool
  ThreadedUpdateFunction() override;
  /** Adds the node "Safety margin [for 'GROUP NAME' ](M mm)" holding the
   * result, invisible, binary, a segmentation, below the group node. */
  void
  ThreadedUpdateSuccessful() override;

private:
  Image::Pointer m_ResultImage;
};
} // namespace vemo

#endif
