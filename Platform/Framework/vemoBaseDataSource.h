#ifndef vemoBaseDataSource_h
#define vemoBaseDataSource_h

#include <itkProcessObject.h>

#include "vemoBaseData.h"

namespace vemo
{
/** Base of every pipeline source and filter producing framework data.
 *
 * `Update()` brings the output information up to date
 * (`GenerateOutputInformation()`) and then produces the outputs
 * (`GenerateData()`), following ITK's pipeline. Missing required inputs are
 * not an error of the pipeline itself: sources check their inputs in
 * `GenerateData()` and report them in their own way. */
class BaseDataSource : public itk::ProcessObject
{
public:
  vemoClassMacro(BaseDataSource, itk::ProcessObject);

  using DataObjectPointerArraySizeType = Superclass::DataObjectPointerArraySizeType;

  /** Output `index` (0 by default) as framework data, or null. */
  BaseData *
  GetOutput(DataObjectPointerArraySizeType index = 0);
  const BaseData *
  GetOutput(DataObjectPointerArraySizeType index = 0) const;

  /** Output 0 takes over the information of `data` (see `GraftNthOutput`). */
  virtual void
  GraftOutput(BaseData * data);
  /** Output `index` takes over the information of `data`; nothing happens
   * when either is missing. */
  virtual void
  GraftNthOutput(DataObjectPointerArraySizeType index, BaseData * data);

  /** A name that denotes an indexed output is made as that output; any other
   * name as output 0. */
  itk::DataObject::Pointer
  MakeOutput(const DataObjectIdentifierType & name) override;
  using Superclass::MakeOutput;

  /** The number of outputs (indexed ones). */
  DataObjectPointerArraySizeType
  GetNumberOfOutputs() const
  {
    return this->GetNumberOfIndexedOutputs();
  }

protected:
  BaseDataSource() = default;
  ~BaseDataSource() override = default;

  /** Required inputs are checked by the sources themselves. */
  void
  VerifyPreconditions() ITKv5_CONST override
  {
  }
};
} // namespace vemo

#endif
