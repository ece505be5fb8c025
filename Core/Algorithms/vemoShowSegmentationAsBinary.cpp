/*
 * Shows a segmentation image as a binary overlay node below its group node. ReadyToRun checks that
 * "Input" holds an image and that a group node exists. ThreadedUpdateFunction reads the image
 * again for the run. ThreadedUpdateSuccessful finds the overlay through the group node's link or
 * creates it, then sets its data. m_InputImage and m_BinaryNode carry the state from one step to
 * the next.
 */
#include "vemoShowSegmentationAsBinary.h"

#include "vemoColorProperty.h"

namespace vemo
{
ShowSegmentationAsBinary::ShowSegmentationAsBinary()
  : m_UIDGenerator("BinaryImage_", 8)
{
}

void
ShowSegmentationAsBinary::Initialize(const NonBlockingAlgorithm * other)
{
  // The lock covers the superclass initialisation and the parameter update together, so no other
  // thread sees the parameter list between the two.
  std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
  Superclass::Initialize(other);
  bool sync = false;
  if (other != nullptr)
  {
    other->GetParameter("Sync visibility", sync);
  }
  this->SetParameter("Sync visibility", sync);
}

bool
ShowSegmentationAsBinary::ReadyToRun()
{
  try
  {
    // A missing "Input" parameter throws std::invalid_argument; it is caught here and means not
    // ready, not an error.
    m_InputImage = this->GetPointerParameter<Image>("Input");
  }
  catch (const std::invalid_argument &)
  {
    return false;
  }
  return m_InputImage.IsNotNull() && this->GetGroupNode().IsNotNull();
}

bool
ShowSegmentationAsBinary::ThreadedUpdateFunction()
{
  // The image is taken from "Input" again at run time. Returning false for a null image makes the
  // run fail before any node is touched.
  m_InputImage = this->GetPointerParameter<Image>("Input");
  return m_InputImage.IsNotNull();
}

void
ShowSegmentationAsBinary::ThreadedUpdateSuccessful()
{
  m_BinaryNode = this->LookForPointerTargetBelowGroupNode("Binary segmentation");
  // This flag is read twice below: it decides whether properties are linked and whether the node
  // is inserted.
  m_NodeIsNew = m_BinaryNode.IsNull();
  if (m_NodeIsNew)
  {
    m_BinaryNode = DataNode::New();
    const std::string name = m_UIDGenerator.GetUID();
    m_BinaryNode->SetName(name);
    m_BinaryNode->SetStringProperty("FILENAME", name + ".pic");
    m_BinaryNode->SetVisibility(false);
    m_BinaryNode->SetBoolProperty("binary", true);
    m_BinaryNode->SetBoolProperty("segmentation", true);
    m_BinaryNode->SetIntProperty("layer", 50);
    m_BinaryNode->SetOpacity(0.15f);
    // Red is only the starting colour; a group node that has a colour replaces it below.
    m_BinaryNode->SetColor(1.0f, 0.0f, 0.0f);
    m_BinaryNode->SetBoolProperty("showVolume", true);
  }
  m_BinaryNode->SetData(m_InputImage);

  const DataNode::Pointer groupNode = this->GetGroupNode();
  // Only a newly made node is linked and given shared properties. A node found again keeps
  // whatever properties it already has.
  if (m_NodeIsNew && groupNode.IsNotNull())
  {
    // Both settings are read before the group node changes, so that a
    // missing one leaves the group node as it was.
    bool showResult = false;
    bool syncVisibility = false;
    this->GetParameter("Show result", showResult);
    this->GetParameter("Sync visibility", syncVisibility);

    // This link is what lets later runs find the node through LookForPointerTargetBelowGroupNode
    // instead of creating a second one.
    groupNode->SetProperty("Binary segmentation", SmartPointerProperty::New(m_BinaryNode));
    if (BaseProperty * color = groupNode->GetProperty("color"))
    {
      m_BinaryNode->ReplaceProperty("color", color);
    }
    else
    {
      m_BinaryNode->SetColor(1.0f, 0.0f, 0.0f);
    }

    BaseProperty * visible = groupNode->GetProperty("visible");
    if (syncVisibility && visible != nullptr)
    {
      m_BinaryNode->ReplaceProperty("visible", visible);
    }
    else
    {
      m_BinaryNode->SetVisibility(showResult);
    }

    BaseProperty * volume = groupNode->GetProperty("volume");
    // A missing volume is first created as 0 on the group node, so both nodes end up holding the
    // same property object.
    if (volume == nullptr)
    {
      groupNode->SetFloatProperty("volume", 0.0f);
      volume = groupNode->GetProperty("volume");
    }
    m_BinaryNode->ReplaceProperty("volume", volume);
  }
  if (m_NodeIsNew)
  {
    // The node is inserted only after its data and properties are set.
    this->InsertBelowGroupNode(m_BinaryNode);
  }
  Superclass::ThreadedUpdateSuccessful();
}
} // namespace vemo
