/*
 * Computes (proposal OR margin) AND liver on the worker thread, in the proposal's integer voxel
 * type. On success it swaps the result into the proposal's node and asks for a redraw. Initialize
 * stops "Input" from triggering runs and clears the four pointer parameters, so ReadyToRun waits
 * until all four are set again. m_ResultImage carries the image from the threaded step to the
 * success step.
 */
#include "vemoCombineResectionProposalAndMarginAlgorithm.h"

#include <itkAndImageFilter.h>
#include <itkOrImageFilter.h>

#include "vemoImageAccess.h"
#include "vemoRenderingManager.h"

namespace vemo
{
void
CombineResectionProposalAndMarginAlgorithm::Initialize(const NonBlockingAlgorithm * other)
{
  std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
  Superclass::Initialize(other);
  this->UnDefineTriggerParameter("Input");
  for (const char * name : { "Proposal", "Liver", "Margin", "Proposal node" })
  {
    this->SetPointerParameter(name, nullptr);
  }
}

bool
CombineResectionProposalAndMarginAlgorithm::ReadyToRun()
{
  return this->GetPointerParameter<Image>("Proposal").IsNotNull() &&
         this->GetPointerParameter<Image>("Liver").IsNotNull() &&
         this->GetPointerParameter<Image>("Margin").IsNotNull() &&
         this->GetPointerParameter<DataNode>("Proposal node").IsNotNull();
}

bool
CombineResectionProposalAndMarginAlgorithm::ThreadedUpdateFunction()
{
  Image::Pointer proposal = this->GetPointerParameter<Image>("Proposal");
  if (proposal.IsNotNull())
  {
    proposal->Update();
  }
  // Dispatches on the proposal's integral voxel type in 3D. Liver and margin are cast to that same
  // type, so the bitwise filters get matching images.
  AccessFixedDimensionByItk<IntegralPixelTypes, 3>(
    proposal,
    [this](auto * proposalImage)
    {
      using ImageType = std::remove_pointer_t<decltype(proposalImage)>;
      typename ImageType::Pointer liver;
      CastToItkImage(this->GetPointerParameter<Image>("Liver").GetPointer(), liver);
      typename ImageType::Pointer margin;
      CastToItkImage(this->GetPointerParameter<Image>("Margin").GetPointer(), margin);

      // For a voxel with proposal 0, margin 1 and liver 1, the OR gives 1 and the AND keeps 1;
      // with liver 0 the voxel ends as 0.
      auto widened = itk::OrImageFilter<ImageType, ImageType, ImageType>::New();
      widened->SetInput1(proposalImage);
      widened->SetInput2(margin);
      auto cut = itk::AndImageFilter<ImageType, ImageType, ImageType>::New();
      cut->SetInput1(widened->GetOutput());
      cut->SetInput2(liver);
      cut->Update();
      m_ResultImage = ImportItkImage(cut->GetOutput());
    });
  return true;
}

void
CombineResectionProposalAndMarginAlgorithm::ThreadedUpdateSuccessful()
{
  DataNode::Pointer node = this->GetPointerParameter<DataNode>("Proposal node");
  if (node.IsNotNull())
  {
    node->SetData(m_ResultImage);
  }
  // The node's data has changed, so every render window is asked to redraw.
  RenderingManager::GetInstance()->RequestUpdateAll();
  Superclass::ThreadedUpdateSuccessful();
}
} // namespace vemo
