/*
 * Gives vessel tree sources their outputs. The constructor creates output 0 through MakeOutput,
 * GetOutput casts a stored output back to VesselTreeData, and ResizeOutputs fills each new index
 * with a fresh tree object.
 */
#include "vemoVesselTreeSource.h"

namespace vemo
{
VesselTreeSource::VesselTreeSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

itk::DataObject::Pointer
VesselTreeSource::MakeOutput(DataObjectPointerArraySizeType)
{
  return OutputType::New().GetPointer();
}

VesselTreeSource::OutputType *
VesselTreeSource::GetOutput(DataObjectPointerArraySizeType index)
{
  // An index at or past the number of indexed outputs gives null and never reaches the base class.
  if (index >= this->GetNumberOfIndexedOutputs())
  {
    return nullptr;
  }
  return dynamic_cast<OutputType *>(this->itk::ProcessObject::GetOutput(index));
}

void
VesselTreeSource::SetOutput(OutputType * tree)
{
  this->SetNthOutput(0, tree);
}

void
VesselTreeSource::GraftOutput(OutputType * tree)
{
  OutputType * output = this->GetOutput(0);
  if (output != nullptr && tree != nullptr)
  {
    output->CopyInformation(tree);
  }
}

void
VesselTreeSource::ResizeOutputs(const unsigned int & n)
{
  const DataObjectPointerArraySizeType previous = this->GetNumberOfIndexedOutputs();
  this->SetNumberOfIndexedOutputs(n);
  // Only indices from the old count upward get new objects, so existing outputs stay and shrinking
  // creates none.
  for (DataObjectPointerArraySizeType index = previous; index < n; ++index)
  {
    this->SetNthOutput(index, this->MakeOutput(index));
  }
}
} // namespace vemo
