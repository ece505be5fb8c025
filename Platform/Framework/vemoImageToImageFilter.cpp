/*
 * Wraps the generic process-object inputs so that callers pass and receive framework images.
 * Exactly one input is required before the filter runs.
 */
#include "vemoImageToImageFilter.h"

namespace vemo
{
ImageToImageFilter::ImageToImageFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

void
ImageToImageFilter::SetInput(const Image * image)
{
  this->SetInput(0, image);
}

void
ImageToImageFilter::SetInput(DataObjectPointerArraySizeType index, const Image * image)
{
  // Both setters end here. Slot 0 is the input the constructor makes required.
  this->SetNthInput(index, const_cast<Image *>(image));
}

Image *
ImageToImageFilter::GetInput()
{
  return this->GetInput(0);
}

Image *
ImageToImageFilter::GetInput(DataObjectPointerArraySizeType index)
{
  return dynamic_cast<Image *>(this->itk::ProcessObject::GetInput(index));
}
} // namespace vemo
