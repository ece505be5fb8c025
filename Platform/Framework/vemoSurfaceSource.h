#ifndef vemoSurfaceSource_h
#define vemoSurfaceSource_h

#include "vemoBaseDataSource.h"
#include "vemoSurface.h"

namespace vemo
{
/** Base of pipeline sources whose outputs are surfaces. A new source has one
 * output, an empty Surface. */
class SurfaceSource : public BaseDataSource
{
public:
  vemoClassMacro(SurfaceSource, BaseDataSource);
  vemoNewMacro(Self);

  using OutputType = Surface;

  /** Output `index` (0 by default), null when there is none or it is no Surface. */
  OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0);
  const OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0) const;

  /** A new, empty Surface for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

protected:
  SurfaceSource();
  ~SurfaceSource() override = default;
};
} // namespace vemo

#endif
