/*
 * Implements the input handling of the base filter from vessel trees to point sets. Inputs are
 * stored as the ITK pipeline's indexed inputs and read back with a type check. Output information
 * is left untouched, so the output keeps its own geometry.
 */
#include "vemoVesselTreeToPointSetFilter.h"

namespace vemo
{
VesselTreeToPointSetFilter::VesselTreeToPointSetFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

void
VesselTreeToPointSetFilter::SetInput(const InputType * tree)
{
  this->SetNthInput(0, const_cast<InputType *>(tree));
}

void
VesselTreeToPointSetFilter::SetInput(const unsigned int & index, const InputType * tree)
{
  // The count is only ever raised here, so an update needs this input to be set; a smaller index
  // leaves the count as it is.
  if (this->GetNumberOfIndexedInputs() < index + 1)
  {
    this->SetNumberOfRequiredInputs(index + 1);
  }
  this->SetNthInput(index, const_cast<InputType *>(tree));
}

void
VesselTreeToPointSetFilter::GenerateOutputInformation()
{
}

VesselTreeToPointSetFilter::InputType *
VesselTreeToPointSetFilter::GetInput()
{
  return this->GetInput(0);
}

VesselTreeToPointSetFilter::InputType *
VesselTreeToPointSetFilter::GetInput(DataObjectPointerArraySizeType index)
{
  if (index >= this->GetNumberOfIndexedInputs())
  {
    return nullptr;
  }
  return dynamic_cast<InputType *>(this->itk::ProcessObject::GetInput(index));
}
} // namespace vemo
