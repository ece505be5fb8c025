#ifndef vemoPointSetSource_h
#define vemoPointSetSource_h

#include "vemoBaseDataSource.h"
#include "vemoPointSet.h"

namespace vemo
{
/** Base of pipeline sources whose outputs are point sets. A new source has one
 * output, an empty PointSet. */
class PointSetSource : public BaseDataSource
{
public:
  vemoClassMacro(PointSetSource, BaseDataSource);
  vemoNewMacro(Self);

  using OutputType = PointSet;

  /** Output `index` (0 by default), null when there is none or it is no PointSet. */
  OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0);
  const OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0) const;

  /** A new, empty PointSet for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

protected:
  PointSetSource();
  ~PointSetSource() override = default;
};
} // namespace vemo

#endif
