/*
 * Gives every image source its single required output at construction. MakeOutput supplies an
 * empty Image for each slot, and GetOutput casts the slot back to an Image.
 */
#include "vemoImageSource.h"

namespace vemo
{
ImageSource::ImageSource()
{
  this->SetNumberOfRequiredOutputs(1);
  this->SetNthOutput(0, this->MakeOutput(0));
}

ImageSource::OutputType *
ImageSource::GetOutput(DataObjectPointerArraySizeType index)
{
  return dynamic_cast<OutputType *>(Superclass::GetOutput(index));
}

const ImageSource::OutputType *
ImageSource::GetOutput(DataObjectPointerArraySizeType index) const
{
  return dynamic_cast<const OutputType *>(Superclass::GetOutput(index));
}

itk::DataObject::Pointer
ImageSource::MakeOutput(DataObjectPointerArraySizeType)
{
  // The pipeline also calls this when it needs a fresh output for a slot.
  return OutputType::New().GetPointer();
}
} // namespace vemo
