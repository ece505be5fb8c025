/*
 * Holds the inputs shared by the proposal generators and the publishing step that turns a finished
 * label image into outputs. The label image is copied to output 0, and one smoothed and decimated
 * surface per label goes to outputs 1 to n. A new descriptor collects each label's volume and
 * surface index, plus the fields that a generator's describer fills in. Inputs are kept by index,
 * 0 for the organ and 1 for the margin, and are read back through type-checked getters.
 */
#include "vemoResectionProposalGeneratorBase.h"

#include "vemoLabeledImageToSurfaceFilter.h"

namespace vemo
{
ResectionProposalGeneratorBase::ResectionProposalGeneratorBase()
{
  this->SetNumberOfRequiredInputs(2);
}

ResectionProposalDescriptorProperty *
ResectionProposalGeneratorBase::GetRPDescriptor()
{
  return m_RPDescriptor;
}

void
ResectionProposalGeneratorBase::SetInput(const BaseData * data)
{
  this->SetInput(0, data);
}

void
ResectionProposalGeneratorBase::SetInput(unsigned int index, const BaseData * data)
{
  // The pipeline stores inputs as non-const objects, hence the const_cast.
  this->SetNthInput(index, const_cast<BaseData *>(data));
}

BaseData *
ResectionProposalGeneratorBase::GetInput()
{
  return this->GetInput(0);
}

BaseData *
ResectionProposalGeneratorBase::GetInput(unsigned int index)
{
  // An index beyond the set inputs yields null without asking the pipeline.
  if (index >= this->GetNumberOfIndexedInputs())
  {
    return nullptr;
  }
  return dynamic_cast<BaseData *>(this->itk::ProcessObject::GetInput(index));
}

void
ResectionProposalGeneratorBase::SetOrganSegmentation(const Image * image)
{
  this->SetInput(0, image);
}

Image *
ResectionProposalGeneratorBase::GetOrganSegmentation()
{
  return dynamic_cast<Image *>(this->GetInput(0));
}

void
ResectionProposalGeneratorBase::SetSafetyMargin(const Image * image)
{
  this->SetInput(1, image);
}

Image *
ResectionProposalGeneratorBase::GetSafetyMargin()
{
  return dynamic_cast<Image *>(this->GetInput(1));
}

void
ResectionProposalGeneratorBase::PublishResectionProposal(const Image * labelImage, const LabelDescriberType & describe)
{
  this->CopyToResectionImage(labelImage);
  this->PublishSurfacesAndDescriptor(labelImage, describe);
}

void
ResectionProposalGeneratorBase::CopyToResectionImage(const Image * labelImage)
{
  Image * output = this->GetResectionImage();
  output->Initialize(labelImage);
  output->SetVolume(labelImage->GetVolumeData(0), 0);
}

void
ResectionProposalGeneratorBase::PublishSurfacesAndDescriptor(const Image * labelImage,
                                                             const LabelDescriberType & describe)
{
  // The descriptor is replaced rather than cleared, so a descriptor handed out after an earlier
  // run keeps its labels.
  m_RPDescriptor = ResectionProposalDescriptorProperty::New();

  auto surfaces = LabeledImageToSurfaceFilter::New();
  surfaces->SetInput(labelImage);
  surfaces->GenerateAllLabelsOn();
  surfaces->SetGaussianStandardDeviation(1.5);
  surfaces->SmoothOn();
  surfaces->SetDecimate(LabeledImageToSurfaceFilter::TopologyPreservingDecimation);
  surfaces->SetTargetReduction(0.8f);
  surfaces->Update();

  const unsigned int labels = surfaces->GetNumberOfLabels();
  // Outputs only grow here; for 3 labels at least 4 outputs are needed, the image plus three
  // surfaces.
  if (this->GetNumberOfIndexedOutputs() < labels + 1)
  {
    this->ResizeOutputs(labels + 1);
  }
  for (unsigned int i = 0; i < labels; ++i)
  {
    const LabeledImageToSurfaceFilter::LabelType label = surfaces->GetLabelForNthOutput(i);
    LabelDescriptor descriptor;
    descriptor.label = static_cast<int>(label);
    descriptor.volume = surfaces->GetVolumeForLabel(label);
    descriptor.surfaceIndex = static_cast<int>(i);

    Surface::Pointer surface = surfaces->GetOutput(i);
    // Disconnected so that the surface stays a standalone result after the local filter is gone
    // and is not regenerated through it.
    surface->DisconnectPipeline();
    this->SetNthOutput(i + 1, surface);

    // describe runs after label, volume and surface index are set and before the descriptor is
    // added, so the added entry carries what it fills in.
    describe(descriptor);
    m_RPDescriptor->AddLabelDescriptor(descriptor);
  }
  // For example, an earlier run with 5 labels left 6 outputs; with 3 labels now, outputs 4 and 5
  // get fresh empty surfaces while the count stays 6.
  for (unsigned int i = labels + 1; i < this->GetNumberOfIndexedOutputs(); ++i)
  {
    this->SetNthOutput(i, this->MakeOutput(i));
  }
}

void
ResectionProposalGeneratorBase::ClearResectionProposal()
{
  m_RPDescriptor = nullptr;
  // The output count is kept, and index 0 gets an image again because MakeOutput chooses the type
  // by index.
  for (unsigned int i = 0; i < this->GetNumberOfIndexedOutputs(); ++i)
  {
    this->SetNthOutput(i, this->MakeOutput(i));
  }
}
} // namespace vemo
