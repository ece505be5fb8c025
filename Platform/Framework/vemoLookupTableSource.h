#ifndef vemoLookupTableSource_h
#define vemoLookupTableSource_h

#include <itkProcessObject.h>

#include "vemoLookupTable.h"

namespace vemo
{
/** Base of pipeline sources whose outputs are lookup tables. A new source has
 * one output, a new LookupTable. As for the other framework sources, missing
 * inputs are checked by the subclasses in GenerateData(). */
class LookupTableSource : public itk::ProcessObject
{
public:
  vemoClassMacro(LookupTableSource, itk::ProcessObject);
  vemoNewMacro(Self);

  using OutputType = LookupTable;

  /** Output `index` (0 by default), null when there is none or it is no LookupTable. */
  OutputType *
  GetOutput(DataObjectPointerArraySizeType index = 0);

  /** A new LookupTable for any index. */
  itk::DataObject::Pointer
  MakeOutput(DataObjectPointerArraySizeType index) override;
  using Superclass::MakeOutput;

protected:
  LookupTableSource();
  ~LookupTableSource() override = default;
  void
  VerifyPreconditions() ITKv5_CONST override
  {
  }
};
} // namespace vemo

#endif
