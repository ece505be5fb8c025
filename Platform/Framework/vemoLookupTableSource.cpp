/*
 * Gives a process object one required output, a new LookupTable made by MakeOutput, and hands it
 * back typed for subclasses to fill in.
 */
#include "vemoLookupTableSource.h"

namespace vemo
{
LookupTableSource::LookupTableSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

LookupTableSource::OutputType *
LookupTableSource::GetOutput(DataObjectPointerArraySizeType index)
{
  return dynamic_cast<OutputType *>(Superclass::GetOutput(index));
}

itk::DataObject::Pointer
LookupTableSource::MakeOutput(DataObjectPointerArraySizeType)
{
  return OutputType::New().GetPointer();
}
} // namespace vemo
