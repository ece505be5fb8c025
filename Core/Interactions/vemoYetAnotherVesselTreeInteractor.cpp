/*
 * Drives vessel selection for one data node. The constructor binds four action ids of the state
 * machine pattern to member handlers. OnCheckElement picks the vessel under a display position
 * event with a VesselTreePicker and feeds a Yes or No answer back into the state machine. Select,
 * MultipleSelect and Deselect then send the matching operation, using the id the last check stored
 * in m_PickedVesselId. Whether an instance reacts at all is decided by CanHandleEvent against the
 * class-wide active tree node, which every instance reads.
 */
#include "vemoYetAnotherVesselTreeInteractor.h"

#include <vtkPolyData.h>

#include "vemoDataNode.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoInteractionConst.h"
#include "vemoRenderingManager.h"
#include "vemoStatusBar.h"
#include "vemoSurfaceBasedVesselTreeMapper3D.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreePicker.h"
#include "vemoVesselTreeSelectionOperation.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
// Holds no reference. While it is null, every instance answers CanHandleEvent with 0.
DataNode * YetAnotherVesselTreeInteractor::m_ActiveVesselTree = nullptr;

YetAnotherVesselTreeInteractor::Pointer
YetAnotherVesselTreeInteractor::New(const std::string & patternName, DataNode * dataNode)
{
  // The smart pointer takes a reference of its own to the new object, and UnRegister drops the one
  // the object was created with, so the returned pointer ends up as its only owner.
  Pointer interactor = new YetAnotherVesselTreeInteractor(patternName, dataNode);
  interactor->UnRegister();
  return interactor;
}

YetAnotherVesselTreeInteractor::YetAnotherVesselTreeInteractor(const std::string & patternName, DataNode * dataNode)
  : Interactor(patternName, dataNode)
{
  // Each handler captures this, so the bindings are only valid while the interactor lives. A
  // handler's bool return is the action's result.
  this->AddActionFunction(ActionIds::CheckElement,
                          [this](Action * a, const StateEvent * e) { return this->OnCheckElement(a, e); });
  this->AddActionFunction(ActionIds::Select, [this](Action * a, const StateEvent * e) { return this->OnSelect(a, e); });
  this->AddActionFunction(ActionIds::Deselect,
                          [this](Action * a, const StateEvent * e) { return this->OnDeselect(a, e); });
  this->AddActionFunction(ActionIds::MultipleSelect,
                          [this](Action * a, const StateEvent * e) { return this->OnMultipleSelect(a, e); });
}

void
YetAnotherVesselTreeInteractor::SetActiveVesselTree(DataNode * node)
{
  m_ActiveVesselTree = node;
}

DataNode *
YetAnotherVesselTreeInteractor::GetActiveVesselTree()
{
  return m_ActiveVesselTree;
}

float
YetAnotherVesselTreeInteractor::CanHandleEvent(const StateEvent *) const
{
  // Each missing piece gives 0 with its own warning; no partial score is returned.
  if (m_ActiveVesselTree == nullptr)
  {
    vemoWarningMacro(<< " m_ActiveVesselTree is NULL!");
    return 0.0f;
  }
  if (m_ActiveVesselTree->GetData() == nullptr)
  {
    vemoWarningMacro(<< " m_ActiveVesselTree->GetData() is NULL!");
    return 0.0f;
  }
  if (m_DataNode == nullptr)
  {
    vemoWarningMacro(<< " m_DataNode is NULL!");
    return 0.0f;
  }
  if (m_DataNode->GetData() == nullptr)
  {
    vemoWarningMacro(<< " m_DataNode->GetData() is NULL!");
    return 0.0f;
  }
  // Compares the data objects, not the nodes, so any other node sharing the active node's data
  // also answers 1.
  return m_ActiveVesselTree->GetData() == m_DataNode->GetData() ? 1.0f : 0.0f;
}

VesselTreeData *
YetAnotherVesselTreeInteractor::GetTree(const char * warning) const
{
  // Dereferences m_DataNode unchecked; every caller tests it for null first.
  auto * tree = dynamic_cast<VesselTreeData *>(m_DataNode->GetData());
  if (tree == nullptr)
  {
    vemoWarningMacro(<< warning);
  }
  return tree;
}

bool
YetAnotherVesselTreeInteractor::OnCheckElement(Action *, const StateEvent * stateEvent)
{
  if (m_DataNode == nullptr)
  {
    return false;
  }
  VesselTreeData * tree = this->GetTree("Associated vessel tree is null!");
  if (tree == nullptr)
  {
    return false;
  }
  // An event without a display position is answered with No at once. No pick is made and
  // m_PickedVesselId keeps its earlier value.
  const auto * positionEvent = dynamic_cast<const DisplayPositionEvent *>(stateEvent->GetEvent());
  if (positionEvent == nullptr)
  {
    const StateEvent no(EventIds::No, stateEvent->GetEvent());
    this->HandleEvent(&no);
    return true;
  }

  BaseRenderer * renderer = positionEvent->GetSender();
  auto picker = VesselTreePicker::New();
  // A given vessel surface is picked where it is drawn; the tubes of the
  // standard mapper by the spheres of their samples.
  const bool surfaceBased =
    renderer != nullptr && renderer->GetMapperID() == DataNode::Standard3D &&
    dynamic_cast<SurfaceBasedVesselTreeMapper3D *>(m_DataNode->GetMapper(DataNode::Standard3D)) != nullptr;
  picker->SetPickingMode(surfaceBased ? VesselTreePicker::CellPickingMode : VesselTreePicker::WorldPositionMode);
  picker->SetWorldPosition(positionEvent->GetWorldPosition());
  picker->SetDisplayPosition(positionEvent->GetDisplayPosition());
  picker->SetDataNode(m_DataNode);
  // A sender that is no VtkPropRenderer leaves the picker without a renderer. The world position
  // mode does not need one.
  picker->SetPropRenderer(dynamic_cast<VtkPropRenderer *>(renderer));
  picker->SetInput(tree);
  picker->Update();

  const bool hit = picker->GetSuccess();
  // On a miss ErrorId is stored, so the Select or Deselect that follows gets that id.
  m_PickedVesselId = hit ? picker->GetPickedVesselId() : VesselTreeData::ErrorId;
  // The answer is handled as a new state event wrapping the original event; this moves the pattern
  // on to the selection actions.
  const StateEvent answer(hit ? EventIds::Yes : EventIds::No, stateEvent->GetEvent());
  this->HandleEvent(&answer);
  return true;
}

void
YetAnotherVesselTreeInteractor::SendOperation(VesselTreeData * tree,
                                              int operationType,
                                              int vesselId,
                                              const std::string & description)
{
  std::unique_ptr<Operation> undo;
  if (this->GetUndoEnabled())
  {
    // Built before the operation runs, so it holds the picked vessel and the active vessel ids at
    // index 0 as they were before the change.
    undo = std::make_unique<VesselTreeSelectionOperation>(tree->GetPickedVesselId(0), tree->GetActiveVesselIds(0));
  }
  // When undo is disabled, undo stays null and only the operation is sent.
  this->ExecuteOperation(
    tree, std::make_unique<VesselTreeOperation>(operationType, vesselId), std::move(undo), description);
  // A selection or classification changes only the views that draw the tree.
  RenderingManager::GetInstance()->RequestUpdateOfWindowsShowing(m_DataNode);
}

bool
YetAnotherVesselTreeInteractor::OnSelect(Action *, const StateEvent *)
{
  if (m_DataNode == nullptr)
  {
    return false;
  }
  VesselTreeData * tree = this->GetTree("Associated vessel tree is null!");
  if (tree == nullptr)
  {
    return false;
  }
  this->SendOperation(tree, VesselTreeOperation::OpPickVessel, m_PickedVesselId, "Select");
  StatusBar::GetInstance()->DisplayText("Picked vessel: ID " + std::to_string(m_PickedVesselId));
  return true;
}

bool
YetAnotherVesselTreeInteractor::OnMultipleSelect(Action *, const StateEvent *)
{
  if (m_DataNode == nullptr)
  {
    return false;
  }
  VesselTreeData * tree = this->GetTree("Associated vessel tree is null!");
  if (tree == nullptr)
  {
    return false;
  }
  this->SendOperation(tree, VesselTreeOperation::OpTogglePick, m_PickedVesselId, "MultipleSelect");
  StatusBar::GetInstance()->DisplayText("Picked vessel: ID " + std::to_string(m_PickedVesselId));
  return true;
}

bool
YetAnotherVesselTreeInteractor::OnDeselect(Action *, const StateEvent *)
{
  if (m_DataNode == nullptr)
  {
    return false;
  }
  VesselTreeData * tree = this->GetTree("associated vessel tree is null!");
  if (tree == nullptr)
  {
    return false;
  }
  // Clearing passes ErrorId as its vessel id, since no vessel is involved.
  this->SendOperation(tree, VesselTreeOperation::OpClearPick, VesselTreeData::ErrorId, "Deselect");
  StatusBar::GetInstance()->DisplayText("No vessel hit!");
  return true;
}

void
YetAnotherVesselTreeInteractor::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "PickedVesselId: " << m_PickedVesselId << "\n";
  os << indent << "ActiveVesselTree: " << m_ActiveVesselTree << "\n";
}
} // namespace vemo
