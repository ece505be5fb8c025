#ifndef vemoUndoController_h
#define vemoUndoController_h

#include <memory>
#include <string>
#include <vector>

#include "vemoMacros.h"
#include "vemoOperationEvent.h"

namespace vemo
{
/** Undo and redo of executed operations, one user action at a time.
 *
 * Events are recorded after (or while) their operation is executed. Events
 * recorded between BeginGroup() and the matching EndGroup() form one step (a
 * user action that issued several operations); outside a group every event is
 * a step of its own. Undo() runs the undo operations of the latest step's
 * events in reverse order and moves the step to the redo list; Redo() runs
 * their operations again in the original order. Recording a new step clears
 * the redo list. Interaction code that supports undo is handed a controller
 * (interactors take the process-wide one, GetInstance(), unless given
 * another); without one it executes operations directly. GUI thread only. */
class UndoController : public itk::Object
{
public:
  vemoClassMacro(UndoController, itk::Object);
  vemoNewMacro(Self);

  /** The process-wide controller that the host's undo and redo act on. */
  static UndoController *
  GetInstance();

  /** Records an event whose operation has already been executed. Null is ignored. */
  void
  SetOperationEvent(std::unique_ptr<OperationEvent> event);
  /** Executes the event's operation and records the event. Null is ignored. */
  void
  ExecuteOperationEvent(std::unique_ptr<OperationEvent> event);

  /** Opens a group (groups nest; the outermost one counts); its description,
   * when not empty, names the step instead of its first event's. */
  void
  BeginGroup(const std::string & description = std::string());
  /** Closes the group opened last; an unmatched call is ignored. */
  void
  EndGroup();
  bool
  IsGroupOpen() const
  {
    return m_GroupDepth > 0;
  }

  /** Opens a group for as long as it lives. */
  class ScopedGroup
  {
  public:
    explicit ScopedGroup(UndoController * controller, const std::string & description = std::string());
    ~ScopedGroup();
    ScopedGroup(const ScopedGroup &) = delete;
    ScopedGroup &
    operator=(const ScopedGroup &) = delete;

  private:
    Pointer m_Controller;
  };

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
  /** Steps (user actions), not events. */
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
  /** Description of the step that Undo() would revert; empty when none. */
  std::string
  GetUndoDescription() const;
  /** Description of the step that Redo() would repeat; empty when none. */
  std::string
  GetRedoDescription() const;
  /** Forgets everything (an open group stays open). */
  void
  Clear();

protected:
  UndoController() = default;
  ~UndoController() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  struct Step
  {
    std::string description;
    std::vector<std::unique_ptr<OperationEvent>> events;

    std::string
    Description() const;
  };

  std::vector<Step> m_UndoList;
  std::vector<Step> m_RedoList;
  int m_GroupDepth = 0;
  std::string m_GroupDescription;
  /** True once the open group has its step on the undo list. */
  bool m_GroupHasStep = false;
};
} // namespace vemo

#endif
