#ifndef vemoImageSource_h
#define vemoImageSource_h

#include "vemoBaseDataSource.h"
#include "vemoImage.h"

namespace vemo
{
/** Base of pipeline sources whose outputs are images. A new source has one
 * output, an empty Image. */
class ImageSource : public BaseDataSource
{
public:
  vemoClassMacro(ImageSource, BaseDataSource);
  vemoNewMacro(Self);

  using OutputType = Image;

  /** Output `index` (0 by default), null when there is none or it is no Image. */
  OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0);
  const OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0) const;

  /** A new, empty Image for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

protected:
  ImageSource();
  ~ImageSource() override = default;
};
} // namespace vemo

#endif
