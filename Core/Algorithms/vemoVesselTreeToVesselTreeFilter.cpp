/*
 * Implements the input handling shared by filters from vessel trees to vessel trees. It also
 * provides two helpers for subclasses: InitializeOutputWithInputTree, called while output
 * information is generated, and TakeOverSelection, called after the output tree is stored.
 */
#include "vemoVesselTreeToVesselTreeFilter.h"

#include "vemoVesselTreeOperation.h"

namespace vemo
{
VesselTreeToVesselTreeFilter::VesselTreeToVesselTreeFilter()
{
  this->SetNumberOfRequiredInputs(1);
}

void
VesselTreeToVesselTreeFilter::SetInput(const InputType * tree)
{
  this->SetNthInput(0, const_cast<InputType *>(tree));
}

void
VesselTreeToVesselTreeFilter::SetInput(const unsigned int & index, const InputType * tree)
{
  // The count is only raised, never lowered, so setting a low index after a high one keeps every
  // higher input required.
  if (this->GetNumberOfIndexedInputs() < index + 1)
  {
    this->SetNumberOfRequiredInputs(index + 1);
  }
  this->SetNthInput(index, const_cast<InputType *>(tree));
}

VesselTreeToVesselTreeFilter::InputType *
VesselTreeToVesselTreeFilter::GetInput()
{
  return this->GetInput(0);
}

VesselTreeToVesselTreeFilter::InputType *
VesselTreeToVesselTreeFilter::GetInput(DataObjectPointerArraySizeType index)
{
  if (index >= this->GetNumberOfIndexedInputs())
  {
    return nullptr;
  }
  return dynamic_cast<InputType *>(this->itk::ProcessObject::GetInput(index));
}

void
VesselTreeToVesselTreeFilter::InitializeOutputWithInputTree()
{
  InputType * input = this->GetInput();
  OutputType * output = this->GetOutput();
  if (input != nullptr && output != nullptr)
  {
    output->initialize(input->GetVesselTreeData(0));
  }
}

void
VesselTreeToVesselTreeFilter::TakeOverSelection(const InputType * input, InputType * output)
{
  // Neither pointer is checked, so callers pass an existing input and output; only the values of
  // time step 0 are carried over.
  output->SetActivationMode(input->GetActivationMode(0), 0);
  VesselTreeOperation pick(VesselTreeOperation::OpPickVessel, input->GetPickedVesselId(0));
  output->ExecuteOperation(&pick);
}
} // namespace vemo
