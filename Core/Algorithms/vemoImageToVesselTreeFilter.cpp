/*
 * Base for process objects that turn Image inputs into a vessel tree. SetInput stores images by
 * index as pipeline inputs and raises the required count to fit the index. GetInput reads them
 * back as Image, giving null for an index out of range or an input of another type.
 */
#include "vemoImageToVesselTreeFilter.h"

namespace vemo
{
ImageToVesselTreeFilter::ImageToVesselTreeFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

void
ImageToVesselTreeFilter::SetInput(const InputType * image)
{
  this->SetNthInput(0, const_cast<InputType *>(image));
}

void
ImageToVesselTreeFilter::SetInput(const unsigned int & index, const InputType * image)
{
  if (this->GetNumberOfIndexedInputs() < index + 1)
  {
    this->SetNumberOfRequiredInputs(index + 1);
  }
  this->SetNthInput(index, const_cast<InputType *>(image));
}

ImageToVesselTreeFilter::InputType *
ImageToVesselTreeFilter::GetInput()
{
  return this->GetInput(0);
}

ImageToVesselTreeFilter::InputType *
ImageToVesselTreeFilter::GetInput(DataObjectPointerArraySizeType index)
{
  if (index >= this->GetNumberOfIndexedInputs())
  {
    return nullptr;
  }
  return dynamic_cast<InputType *>(this->itk::ProcessObject::GetInput(index));
}
} // namespace vemo
