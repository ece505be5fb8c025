/*
 * Grows the "Input" segmentation by the "Margin" on the worker thread, using
 * SafetyMarginImageFilter. After a successful run it adds the result as a hidden binary
 * segmentation node below the group node. Initialize sets the default margin under the parameter
 * lock, and ReadyToRun waits for an input image and a group node. The threaded step hands its
 * image to the success step through m_ResultImage.
 */
#include "vemoAddMarginToSegmentation.h"

#include <sstream>

#include "vemoSafetyMarginImageFilter.h"

namespace vemo
{
void
AddMarginToSegmentation::Initialize(const NonBlockingAlgorithm * other)
{
  std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
  Superclass::Initialize(other);
  this->SetParameter("Margin", 10.0f);
}

bool
AddMarginToSegmentation::ReadyToRun()
{
  return this->GetPointerParameter<Image>("Input").IsNotNull() && this->GetGroupNode().IsNotNull();
}

bool
AddMarginToSegmentation::ThreadedUpdateFunction()
{
  Image::Pointer input = this->GetPointerParameter<Image>("Input");
  if (input.IsNotNull())
  {
    input->Update();
  }
  float margin = 0.0f;
  this->GetParameter("Margin", margin);

  auto filter = SafetyMarginImageFilter::New();
  filter->SetInput(input);
  filter->SetMargin(margin);
  filter->Update();
  Image::Pointer result = filter->GetOutput();
  // Detaches the image from the local filter, so the stored result stays as it is after the filter
  // is gone.
  result->DisconnectPipeline();
  m_ResultImage = result;
  return true;
}

void
AddMarginToSegmentation::ThreadedUpdateSuccessful()
{
  const DataNode::Pointer groupNode = this->GetGroupNode();
  if (groupNode.IsNotNull())
  {
    float margin = 0.0f;
    this->GetParameter("Margin", margin);
    std::ostringstream name;
    name << "Safety margin ";
    std::string groupName;
    if (groupNode->GetStringProperty("name", groupName))
    {
      name << "for '" << groupName << "' ";
    }
    // For a group named 'Liver' with the default margin, the name reads "Safety margin for 'Liver'
    // (10 mm)".
    name << "(" << margin << " mm)";

    auto node = DataNode::New();
    node->SetData(m_ResultImage);
    node->SetName(name.str());
    node->SetVisibility(false);
    node->SetBoolProperty("binary", true);
    node->SetBoolProperty("segmentation", true);
    this->InsertBelowGroupNode(node);
  }
  Superclass::ThreadedUpdateSuccessful();
}
} // namespace vemo
