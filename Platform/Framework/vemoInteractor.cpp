/*
 * Implements a state machine bound to one data node that turns handled events into operations on
 * that node's data. HandleEvent wraps the base class's handling in an UndoController::ScopedGroup,
 * so the operations issued while one event is handled are grouped under one controller.
 * ExecuteOperation either hands an operation and its inverse to that controller or runs it
 * directly on the destination.
 */
#include "vemoInteractor.h"

#include "vemoDataNode.h"
#include "vemoOperationEvent.h"

namespace vemo
{
Interactor::Pointer
Interactor::New(const std::string & patternName, DataNode * dataNode)
{
  Pointer interactor = new Interactor(patternName, dataNode);
  // The new object already holds one reference and the smart pointer adds a second. Dropping one
  // leaves the returned pointer as sole owner.
  interactor->UnRegister();
  return interactor;
}

Interactor::Interactor(const std::string & patternName, DataNode * dataNode)
  : StateMachine(patternName)
  , m_DataNode(dataNode)
  , m_UndoController(UndoController::GetInstance())
{
}

void
Interactor::SetDataNode(DataNode * dataNode)
{
  // Modified is called only on a real change, so repeated sets of the same node leave the
  // modification time alone.
  if (m_DataNode != dataNode)
  {
    m_DataNode = dataNode;
    this->Modified();
  }
}

void
Interactor::SetUndoController(UndoController * controller)
{
  if (m_UndoController.GetPointer() != controller)
  {
    m_UndoController = controller;
    this->Modified();
  }
}

float
Interactor::CanHandleEvent(const StateEvent * stateEvent) const
{
  // && binds tighter than ?:, so a null event gives 0 without asking HasTransition.
  return stateEvent != nullptr && this->HasTransition(stateEvent->GetId()) ? 0.5f : 0.0f;
}

bool
Interactor::HandleEvent(const StateEvent * stateEvent)
{
  // With undo disabled the group gets null. The group lives until the base handling returns, so it
  // spans every operation the actions issue.
  UndoController::ScopedGroup group(m_UndoEnabled ? m_UndoController.GetPointer() : nullptr);
  return Superclass::HandleEvent(stateEvent);
}

void
Interactor::ExecuteOperation(OperationActor * destination,
                             std::unique_ptr<Operation> operation,
                             std::unique_ptr<Operation> undoOperation,
                             const std::string & description)
{
  if (destination == nullptr || operation == nullptr)
  {
    return;
  }
  // Without an undo operation nothing can be recorded, so the operation runs directly. It is then
  // destroyed when this method returns.
  if (m_UndoEnabled && m_UndoController && undoOperation != nullptr)
  {
    m_UndoController->ExecuteOperationEvent(
      std::make_unique<OperationEvent>(destination, std::move(operation), std::move(undoOperation), description));
    return;
  }
  destination->ExecuteOperation(operation.get());
}

void
Interactor::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "DataNode: " << m_DataNode << "\n";
  os << indent << "UndoController: " << m_UndoController.GetPointer() << "\n";
  os << indent << "UndoEnabled: " << m_UndoEnabled << "\n";
}
} // namespace vemo
