#ifndef vemoUndoController_h
#define vemoUndoController_h

#include <memory>
#include <vector>

#include "vemoMacros.h"
#include "vemoOperationEvent.h"

namespace vemo
{
/** Undo and redo of executed operations.
 *
 * Events are recorded after (or while) their operation is executed; Undo()
 * runs the undo operation of the latest event and moves it to the redo list,
 * Redo() runs its operation again. Recording a new event clears the redo
 * list. Interaction code that supports undo is handed a controller; without
 * one it executes operations directly. */
class UndoController : public itk::Object
{
public:
  vemoClassMacro(UndoController, itk::Object);
  vemoNewMacro(Self);

  /** Records an event whose operation has already been executed. Null is ignored. */
  void
  SetOperationEvent(std::unique_ptr<OperationEvent> event);
  /** Executes the event's operation and records the event. Null is ignored. */
  void
  ExecuteOperationEvent(std::unique_ptr<OperationEvent> event);

  /** False when there is nothing to undo. */
  bool
  Undo();
  /** False when there is nothing to redo. */
  bool
  Redo();
  bool
  CanUndo() const
  {
    return !m_UndoList.empty();
  }
  bool
  CanRedo() const
  {
    return !m_RedoList.empty();
  }
  std::size_t
  GetNumberOfUndoSteps() const
  {
    return m_UndoList.size();
  }
  std::size_t
  GetNumberOfRedoSteps() const
  {
    return m_RedoList.size();
  }
  /** Description of the event that Undo() would revert; empty when none. */
  std::string
  GetUndoDescription() const;
  /** Forgets everything. */
  void
  Clear();

protected:
  UndoController() = default;
  ~UndoController() override = default;

private:
  std::vector<std::unique_ptr<OperationEvent>> m_UndoList;
  std::vector<std::unique_ptr<OperationEvent>> m_RedoList;
};
} // namespace vemo

#endif
