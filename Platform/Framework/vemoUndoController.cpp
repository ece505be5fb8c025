/*
 * Records operation events as steps on an undo list and moves whole steps between the undo and
 * redo lists. The group state (depth, description and m_GroupHasStep) decides whether
 * SetOperationEvent() appends to the last step or starts a new one.
 */
#include "vemoUndoController.h"

namespace vemo
{
std::string
UndoController::Step::Description() const
{
  // An explicit description wins; otherwise the first event names the step. A step without events
  // gives the empty string.
  if (!description.empty() || events.empty())
  {
    return description;
  }
  return events.front()->GetDescription();
}

UndoController *
UndoController::GetInstance()
{
  // Created on the first call and held for the rest of the process.
  static const Pointer instance = New();
  return instance;
}

void
UndoController::SetOperationEvent(std::unique_ptr<OperationEvent> event)
{
  if (event == nullptr)
  {
    return;
  }
  // Example: BeginGroup("Move") followed by two events gives one step that holds both events and
  // is named "Move".
  if (m_GroupDepth > 0 && m_GroupHasStep && !m_UndoList.empty())
  {
    m_UndoList.back().events.push_back(std::move(event));
  }
  else
  {
    Step step;
    step.description = m_GroupDepth > 0 ? m_GroupDescription : std::string();
    step.events.push_back(std::move(event));
    m_UndoList.push_back(std::move(step));
    m_GroupHasStep = m_GroupDepth > 0;
  }
  // Any new recording invalidates the steps that were undone.
  m_RedoList.clear();
  this->Modified();
}

void
UndoController::ExecuteOperationEvent(std::unique_ptr<OperationEvent> event)
{
  if (event == nullptr)
  {
    return;
  }
  event->Execute();
  this->SetOperationEvent(std::move(event));
}

void
UndoController::BeginGroup(const std::string & description)
{
  // Only the outermost BeginGroup() sets the description; nested calls only raise the depth.
  if (m_GroupDepth++ == 0)
  {
    m_GroupDescription = description;
    m_GroupHasStep = false;
  }
}

void
UndoController::EndGroup()
{
  if (m_GroupDepth > 0 && --m_GroupDepth == 0)
  {
    m_GroupDescription.clear();
    m_GroupHasStep = false;
  }
}

UndoController::ScopedGroup::ScopedGroup(UndoController * controller, const std::string & description)
  : m_Controller(controller)
{
  if (m_Controller)
  {
    m_Controller->BeginGroup(description);
  }
}

UndoController::ScopedGroup::~ScopedGroup()
{
  if (m_Controller)
  {
    m_Controller->EndGroup();
  }
}

bool
UndoController::Undo()
{
  if (m_UndoList.empty())
  {
    return false;
  }
  // An operation that throws leaves the lists as they were.
  const auto & events = m_UndoList.back().events;
  // Reverse order unexecutes each event in the state it left behind.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
  {
    (*it)->Unexecute();
  }
  m_RedoList.push_back(std::move(m_UndoList.back()));
  m_UndoList.pop_back();
  // Events recorded later in an open group start a step of their own.
  m_GroupHasStep = false;
  this->Modified();
  return true;
}

bool
UndoController::Redo()
{
  if (m_RedoList.empty())
  {
    return false;
  }
  for (const auto & event : m_RedoList.back().events)
  {
    event->Execute();
  }
  m_UndoList.push_back(std::move(m_RedoList.back()));
  m_RedoList.pop_back();
  // As after Undo(), a later event of an open group starts a new step instead of joining the
  // redone one.
  m_GroupHasStep = false;
  this->Modified();
  return true;
}

std::string
UndoController::GetUndoDescription() const
{
  return m_UndoList.empty() ? std::string() : m_UndoList.back().Description();
}

std::string
UndoController::GetRedoDescription() const
{
  return m_RedoList.empty() ? std::string() : m_RedoList.back().Description();
}

void
UndoController::Clear()
{
  m_UndoList.clear();
  m_RedoList.clear();
  // The last step is gone, so the open group's next event must start a new step.
  m_GroupHasStep = false;
  this->Modified();
}

void
UndoController::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Undo steps: " << m_UndoList.size() << "\n";
  os << indent << "Redo steps: " << m_RedoList.size() << "\n";
  os << indent << "Open groups: " << m_GroupDepth << "\n";
}
} // namespace vemo
