/*
 * Keeps the outputs of a resection proposal in fixed roles: index 0 is the label image and every
 * higher index is a surface. MakeOutput enforces this whenever outputs are created or resized, and
 * GetResectionSurface relies on it by shifting its index by one. Every output is requested whole.
 */
#include "vemoResectionProposalSource.h"

namespace vemo
{
ResectionProposalSource::ResectionProposalSource()
{
  this->SetNumberOfRequiredOutputs(2);
  this->ResizeOutputs(2);
}

void
ResectionProposalSource::ResizeOutputs(const unsigned int & n)
{
  // Only indices from the old count upward get new objects; existing outputs are kept, and
  // shrinking just drops the surplus. For example, going from 2 to 4 outputs makes new surfaces at
  // 2 and 3.
  const auto previous = static_cast<unsigned int>(this->GetNumberOfIndexedOutputs());
  this->SetNumberOfIndexedOutputs(n);
  for (unsigned int i = previous; i < n; ++i)
  {
    this->SetNthOutput(i, this->MakeOutput(i));
  }
}

Image *
ResectionProposalSource::GetOutput()
{
  if (this->GetNumberOfIndexedOutputs() < 1)
  {
    return nullptr;
  }
  // The cast yields null if something other than an image was set at output 0.
  return dynamic_cast<Image *>(this->itk::ProcessObject::GetOutput(0));
}

BaseData *
ResectionProposalSource::GetOutput(DataObjectPointerArraySizeType i)
{
  return Superclass::GetOutput(i);
}

void
ResectionProposalSource::SetOutput(Image * image)
{
  this->SetNthOutput(0, image);
}

void
ResectionProposalSource::GraftOutput(BaseData * data)
{
  Image * output = this->GetOutput();
  if (output != nullptr && data != nullptr)
  {
    output->SetRequestedRegion(data);
    output->CopyInformation(data);
  }
}

Image *
ResectionProposalSource::GetResectionImage()
{
  return this->GetOutput();
}

Surface *
ResectionProposalSource::GetResectionSurface(unsigned int i)
{
  return dynamic_cast<Surface *>(this->GetOutput(i + 1));
}

unsigned int
ResectionProposalSource::GetNumberOfResectionSurfaces() const
{
  const auto outputs = static_cast<unsigned int>(this->GetNumberOfIndexedOutputs());
  // Output 0 is the image, so 4 outputs mean 3 surfaces; the check keeps 0 outputs from wrapping
  // round to a huge unsigned count.
  return outputs > 0 ? outputs - 1 : 0;
}

itk::DataObject::Pointer
ResectionProposalSource::MakeOutput(DataObjectPointerArraySizeType index)
{
  if (index == 0)
  {
    return Image::New().GetPointer();
  }
  return Surface::New().GetPointer();
}

void
ResectionProposalSource::GenerateOutputRequestedRegion(itk::DataObject *)
{
  // The output that asked is ignored; the image and every surface alike are set to their largest
  // possible region.
  for (DataObjectPointerArraySizeType i = 0; i < this->GetNumberOfIndexedOutputs(); ++i)
  {
    if (itk::DataObject * output = this->itk::ProcessObject::GetOutput(i))
    {
      output->SetRequestedRegionToLargestPossibleRegion();
    }
  }
}
} // namespace vemo
