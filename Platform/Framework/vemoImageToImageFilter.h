#ifndef vemoImageToImageFilter_h
#define vemoImageToImageFilter_h

#include "vemoImageSource.h"

namespace vemo
{
/** Base of filters from framework images to framework images. By default the
 * outputs take over the geometry of input 0 (GenerateOutputInformation), and
 * every input is requested whole. */
class ImageToImageFilter : public ImageSource
{
public:
  vemoClassMacro(ImageToImageFilter, ImageSource);
  vemoNewMacro(Self);

  using InputImageType = Image;

  void
  SetInput(const Image * image);
  void
  SetInput(DataObjectPointerArraySizeType index, const Image * image);
  /** Input 0, null when there is none. */
  Image *
  GetInput();
  /** Input `index`, null when there is none or it is no Image. */
  Image *
  GetInput(DataObjectPointerArraySizeType index);

protected:
  ImageToImageFilter();
  ~ImageToImageFilter() override = default;
};
} // namespace vemo

#endif
