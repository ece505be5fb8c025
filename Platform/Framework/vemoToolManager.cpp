/*
 * Keeps the registered tools in id order, one active id (-1 for none), and vectors of reference
 * and working nodes. Switching the active tool moves it out of and into the dispatcher and calls
 * its Deactivated() and Activated() hooks. The data setters and ActivateTool() send their events
 * only when something actually changes.
 */
#include "vemoToolManager.h"

#include <algorithm>

namespace vemo
{
itkEventMacroDefinition(ToolManagerReferenceDataChanged, itk::AnyEvent);
itkEventMacroDefinition(ToolManagerWorkingDataChanged, itk::AnyEvent);
itkEventMacroDefinition(ToolManagerActiveToolChanged, itk::AnyEvent);

ToolManager::ToolManager()
  : m_GlobalInteraction(GlobalInteraction::GetInstance())
{
}

ToolManager::~ToolManager()
{
  // The tools keep raw back pointers, so the destructor first retires the active tool and then
  // clears every tool's manager pointer.
  if (Tool * active = this->GetActiveTool())
  {
    if (m_GlobalInteraction)
    {
      m_GlobalInteraction->RemoveInteractor(active);
    }
    active->Deactivated();
  }
  for (const auto & tool : m_Tools)
  {
    tool->SetToolManager(nullptr);
  }
}

void
ToolManager::SetDataStorage(DataStorage * storage)
{
  m_DataStorage = storage;
}

void
ToolManager::SetGlobalInteraction(GlobalInteraction * dispatcher)
{
  // The active tool leaves the old dispatcher before the new one is stored. A null dispatcher
  // leaves it registered nowhere.
  Tool * active = this->GetActiveTool();
  if (active != nullptr && m_GlobalInteraction)
  {
    m_GlobalInteraction->RemoveInteractor(active);
  }
  m_GlobalInteraction = dispatcher;
  if (active != nullptr && m_GlobalInteraction)
  {
    m_GlobalInteraction->AddInteractor(active);
  }
}

int
ToolManager::RegisterTool(Tool * tool)
{
  if (tool == nullptr)
  {
    return -1;
  }
  // A repeated registration returns the first id, so ids remain positions in m_Tools and no tool
  // appears twice.
  const auto found = std::find(m_Tools.begin(), m_Tools.end(), tool);
  if (found != m_Tools.end())
  {
    return static_cast<int>(found - m_Tools.begin());
  }
  m_Tools.emplace_back(tool);
  tool->SetToolManager(this);
  return static_cast<int>(m_Tools.size()) - 1;
}

Tool *
ToolManager::GetToolById(int id) const
{
  if (id < 0 || id >= static_cast<int>(m_Tools.size()))
  {
    return nullptr;
  }
  return m_Tools[static_cast<std::size_t>(id)];
}

bool
ToolManager::ActivateTool(int id)
{
  if (id != -1 && this->GetToolById(id) == nullptr)
  {
    return false;
  }
  // Reactivating the current tool, or passing -1 while none is active, returns true without
  // calling hooks or sending an event.
  if (id == m_ActiveToolID)
  {
    return true;
  }
  if (Tool * previous = this->GetActiveTool())
  {
    if (m_GlobalInteraction)
    {
      m_GlobalInteraction->RemoveInteractor(previous);
    }
    previous->Deactivated();
  }
  m_ActiveToolID = id;
  if (Tool * active = this->GetActiveTool())
  {
    // Reset before it joins the dispatcher, so the first event it receives meets the start state.
    active->ResetToStartState();
    if (m_GlobalInteraction)
    {
      m_GlobalInteraction->AddInteractor(active);
    }
    active->Activated();
  }
  this->InvokeEvent(ToolManagerActiveToolChanged());
  return true;
}

void
ToolManager::SetReferenceData(DataNode * node)
{
  this->SetReferenceData(node != nullptr ? DataVectorType{ node } : DataVectorType{});
}

void
ToolManager::SetReferenceData(const DataVectorType & nodes)
{
  // The vectors compare element by element, so the same nodes in the same order send no event.
  if (nodes == m_ReferenceData)
  {
    return;
  }
  m_ReferenceData = nodes;
  this->InvokeEvent(ToolManagerReferenceDataChanged());
}

DataNode *
ToolManager::GetReferenceData(std::size_t i) const
{
  return i < m_ReferenceData.size() ? m_ReferenceData[i].GetPointer() : nullptr;
}

void
ToolManager::SetWorkingData(DataNode * node)
{
  this->SetWorkingData(node != nullptr ? DataVectorType{ node } : DataVectorType{});
}

void
ToolManager::SetWorkingData(const DataVectorType & nodes)
{
  if (nodes == m_WorkingData)
  {
    return;
  }
  m_WorkingData = nodes;
  this->InvokeEvent(ToolManagerWorkingDataChanged());
}

DataNode *
ToolManager::GetWorkingData(std::size_t i) const
{
  return i < m_WorkingData.size() ? m_WorkingData[i].GetPointer() : nullptr;
}

PointSet *
ToolManager::GetWorkingPointSet() const
{
  const DataNode * node = this->GetWorkingData(0);
  // dynamic_cast yields null when the first working node holds data other than a point set.
  return node != nullptr ? dynamic_cast<PointSet *>(node->GetData()) : nullptr;
}

void
ToolManager::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Tools: " << m_Tools.size() << "\n";
  os << indent << "Active tool: " << m_ActiveToolID << "\n";
  os << indent << "Reference nodes: " << m_ReferenceData.size() << "\n";
  os << indent << "Working nodes: " << m_WorkingData.size() << "\n";
}
} // namespace vemo
