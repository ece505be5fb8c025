/*
 * Creates its single output up front, an empty PointSet from MakeOutput, and returns outputs cast
 * to PointSet.
 */
#include "vemoPointSetSource.h"

namespace vemo
{
PointSetSource::PointSetSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

PointSetSource::OutputType *
PointSetSource::GetOutput(DataObjectPointerArraySizeType index)
{
  // The cast gives null when the output is not a PointSet.
  return dynamic_cast<OutputType *>(Superclass::GetOutput(index));
}

const PointSetSource::OutputType *
PointSetSource::GetOutput(DataObjectPointerArraySizeType index) const
{
  return dynamic_cast<const OutputType *>(Superclass::GetOutput(index));
}

itk::DataObject::Pointer
PointSetSource::MakeOutput(DataObjectPointerArraySizeType)
{
  return OutputType::New().GetPointer();
}
} // namespace vemo
