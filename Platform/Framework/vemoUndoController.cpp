#include "vemoUndoController.h"

namespace vemo
{
void
UndoController::SetOperationEvent(std::unique_ptr<OperationEvent> event)
{
  if (event == nullptr)
  {
    return;
  }
  m_UndoList.push_back(std::move(event));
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

bool
UndoController::Undo()
{
  if (m_UndoList.empty())
  {
    return false;
  }
  // An operation that throws leaves the lists as they were.
  m_UndoList.back()->Unexecute();
  m_RedoList.push_back(std::move(m_UndoList.back()));
  m_UndoList.pop_back();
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
  m_RedoList.back()->Execute();
  m_UndoList.push_back(std::move(m_RedoList.back()));
  m_RedoList.pop_back();
  this->Modified();
  return true;
}

std::string
UndoController::GetUndoDescription() const
{
  return m_UndoList.empty() ? std::string() : m_UndoList.back()->GetDescription();
}

void
UndoController::Clear()
{
  m_UndoList.clear();
  m_RedoList.clear();
  this->Modified();
}
} // namespace vemo
