#ifndef vemoImageToVesselTreeFilter_h
#define vemoImageToVesselTreeFilter_h

#include "vemoImage.h"
#include "vemoVesselTreeSource.h"

namespace vemo
{
/** Base of filters that build vessel trees from images (for example by
 * skeletonizing a vessel segmentation). */
class ImageToVesselTreeFilter : public VesselTreeSource
{
public:
  vemoClassMacro(ImageToVesselTreeFilter, VesselTreeSource);
  vemoNewMacro(Self);

  using InputType = Image;

  virtual void
  SetInput(const InputType * image);
  /** Raises the number of required inputs to index + 1 when there are fewer inputs. */
  virtual void
  SetInput(const unsigned int & index, const InputType * image);
  /** Input 0, null when there is none. */
  InputType *
  GetInput();
  /** Input `index`, null when there is none or it is no Image. */
  InputType *
  GetInput(DataObjectPointerArraySizeType index);

protected:
  ImageToVesselTreeFilter();
  ~ImageToVesselTreeFilter() override = default;
};
} // namespace vemo

#endif
