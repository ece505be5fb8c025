/*
 * Builds one undo step: it takes ownership of both operations and, when the destination is an ITK
 * object, holds a reference that keeps that object alive.
 */
#include "vemoOperationEvent.h"

#include <stdexcept>

namespace vemo
{
OperationEvent::OperationEvent(OperationActor * destination,
                               std::unique_ptr<Operation> operation,
                               std::unique_ptr<Operation> undoOperation,
                               std::string description)
  : m_Destination(destination)
  , m_DestinationReference(dynamic_cast<itk::Object *>(destination))
  , m_Operation(std::move(operation))
  , m_UndoOperation(std::move(undoOperation))
  , m_Description(std::move(description))
{
  // The check runs here, so Execute and Unexecute can call the destination without checking.
  if (m_Destination == nullptr || m_Operation == nullptr || m_UndoOperation == nullptr)
  {
    throw std::invalid_argument("An operation event needs a destination, an operation and an undo operation");
  }
}
} // namespace vemo
