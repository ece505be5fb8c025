#ifndef vemoShowSegmentationAsBinary_h
#define vemoShowSegmentationAsBinary_h

#include "vemoImage.h"
#include "vemoSegmentationSink.h"
#include "vemoUIDGenerator.h"

namespace vemo
{
/** Shows a segmentation image as a translucent binary overlay node below its
 * group node.
 *
 * Takes "Input" (the image), "Show result" (bool, set by the caller) and
 * "Sync visibility" (bool, set by Initialize). The first successful run for
 * a group node creates the overlay node "BinaryImage_XXXXXXXX" (binary,
 * segmentation, layer 50, opacity 0.15), links it from the group node's
 * pointer property "Binary segmentation" and shares the group node's colour,
 * volume and (with "Sync visibility") visibility property objects; later
 * runs find the node again through that link and only replace its data. No
 * image processing is done. Refuses nothing: without an image the run fails
 * and no node changes. */
class ShowSegmentationAsBinary : public SegmentationSink
{
public:
  vemoClassMacro(ShowSegmentationAsBinary, SegmentationSink);
  vemoAlgorithmNewMacro(ShowSegmentationAsBinary);

  /** The sink's initialisation; then "Sync visibility" takes the other
   * algorithm's value (std::invalid_argument when it has none), or false
   * when no other algorithm is given. */
  void
  Initialize(const NonBlockingAlgorithm * other = nullptr) override;
  /** True when "Input" holds an image and there is a group node; false when
   * "Input" is missing or empty. */
  bool
  ReadyToRun() override;

  /** The overlay node of the last successful run; null before. */
  DataNode *
  GetBinaryNode() const
  {
    return m_BinaryNode;
  }

protected:
  ShowSegmentationAsBinary();
  ~ShowSegmentationAsBinary() override = default;

  bool
  ThreadedUpdateFunction() override;
  void
  ThreadedUpdateSuccessful() override;

private:
  UIDGenerator m_UIDGenerator;
  DataNode::Pointer m_BinaryNode;
  Image::Pointer m_InputImage;
  bool m_NodeIsNew = false;
};
} // namespace vemo

#endif
