#ifndef vemoOperationEvent_h
#define vemoOperationEvent_h

#include <memory>
#include <string>

#include <itkObject.h>

#include "vemoOperationActor.h"

namespace vemo
{
/** One undoable step: the operation executed on a destination and the
 * operation that reverts it. Owns both operations. When the destination is
 * an ITK object the event holds a reference to it, so undo and redo never
 * reach a deleted object. */
class OperationEvent
{
public:
  /** Throws std::invalid_argument when the destination or an operation is missing. */
  OperationEvent(OperationActor * destination,
                 std::unique_ptr<Operation> operation,
                 std::unique_ptr<Operation> undoOperation,
                 std::string description = "");

  OperationActor *
  GetDestination() const
  {
    return m_Destination;
  }
  Operation *
  GetOperation() const
  {
    return m_Operation.get();
  }
  Operation *
  GetUndoOperation() const
  {
    return m_UndoOperation.get();
  }
  const std::string &
  GetDescription() const
  {
    return m_Description;
  }

  /** Executes the operation on the destination. */
  void
  Execute() const
  {
    m_Destination->ExecuteOperation(m_Operation.get());
  }
  /** Executes the undo operation on the destination. */
  void
  Unexecute() const
  {
    m_Destination->ExecuteOperation(m_UndoOperation.get());
  }

private:
  OperationActor * m_Destination;
  itk::Object::Pointer m_DestinationReference;
  std::unique_ptr<Operation> m_Operation;
  std::unique_ptr<Operation> m_UndoOperation;
  std::string m_Description;
};
} // namespace vemo

#endif
