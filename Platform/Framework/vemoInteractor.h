#ifndef vemoInteractor_h
#define vemoInteractor_h

#include "vemoStateMachine.h"
#include "vemoUndoController.h"

namespace vemo
{
class DataNode;
class Operation;
class OperationActor;

/** A state machine that changes the data of one node in answer to user
 * events, through undoable operations.
 *
 * Takes the pattern name and the node (not owned: the node keeps its
 * interactor, DataNode::SetInteractor). Gives the dispatcher its answer to
 * "how well can you handle this event?" (CanHandleEvent, 0 to 1). Every
 * event it handles is one user action: the operations its actions issue are
 * recorded by its undo controller as one step. Without undo (disabled, or no
 * controller) operations are executed directly. */
class Interactor : public StateMachine
{
public:
  vemoClassMacro(Interactor, StateMachine);
  /** An interactor of the named pattern for the node. */
  static Pointer
  New(const std::string & patternName, DataNode * dataNode);

  DataNode *
  GetDataNode() const
  {
    return m_DataNode;
  }
  void
  SetDataNode(DataNode * dataNode);

  /** The process-wide undo controller unless another is set; may be null. */
  UndoController *
  GetUndoController() const
  {
    return m_UndoController;
  }
  void
  SetUndoController(UndoController * controller);
  itkSetMacro(UndoEnabled, bool);
  itkGetConstMacro(UndoEnabled, bool);
  itkBooleanMacro(UndoEnabled);

  /** 0.5 when the current state has a transition on the event, else 0.
   * Subclasses answer from their data (1 for "this is mine"). */
  virtual float
  CanHandleEvent(const StateEvent * stateEvent) const;

  /** Handles the event as one user action (one undo step). */
  bool
  HandleEvent(const StateEvent * stateEvent) override;

  /** Executes the operation on the destination. With undo enabled and a
   * controller, records it with its undo operation under the description. */
  void
  ExecuteOperation(OperationActor * destination,
                   std::unique_ptr<Operation> operation,
                   std::unique_ptr<Operation> undoOperation,
                   const std::string & description);

protected:
  Interactor(const std::string & patternName, DataNode * dataNode);
  ~Interactor() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  DataNode * m_DataNode;

private:
  UndoController::Pointer m_UndoController;
  bool m_UndoEnabled = true;
};
} // namespace vemo

#endif
