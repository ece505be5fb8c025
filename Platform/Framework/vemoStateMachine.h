#ifndef vemoStateMachine_h
#define vemoStateMachine_h

#include <functional>
#include <map>
#include <string>

#include "vemoAction.h"
#include "vemoState.h"
#include "vemoStateEvent.h"

namespace vemo
{
/** A machine that runs one pattern of the pattern store: it starts in the
 * pattern's start state, and for each state event it takes the current
 * state's transition on the event id, moves to the next state and runs the
 * transition's actions in order through the functions registered for their
 * ids.
 *
 * The state changes before the actions run, so an action may hand an answer
 * (EventIds::Yes, EventIds::No) to its own machine and the answer is taken
 * from the next state. An event that the current state has no transition for
 * is not handled and changes nothing. An unknown pattern name gives a warning
 * and a machine that handles nothing; an action id without a function gives a
 * warning and counts as failed. GUI thread only. */
class StateMachine : public itk::Object
{
public:
  vemoClassMacro(StateMachine, itk::Object);
  /** A machine of the named pattern. */
  static Pointer
  New(const std::string & patternName);

  /** The function run for an action: true when it did its work. */
  using ActionFunction = std::function<bool(Action *, const StateEvent *)>;

  /** Registers (or replaces) the function of an action id. */
  void
  AddActionFunction(int actionId, ActionFunction function);

  const std::string &
  GetPatternName() const
  {
    return m_PatternName;
  }
  /** Null for a machine of an unknown pattern. */
  const State *
  GetCurrentState() const
  {
    return m_CurrentState;
  }
  /** True when the current state has a transition on the event id. */
  bool
  HasTransition(int eventId) const;
  void
  ResetToStartState();

  /** Takes the transition on the event's id and runs its actions. False when
   * there is no such transition or an action failed. */
  virtual bool
  HandleEvent(const StateEvent * stateEvent);

protected:
  explicit StateMachine(const std::string & patternName);
  ~StateMachine() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** Runs the function of the action's id. */
  virtual bool
  ExecuteAction(Action * action, const StateEvent * stateEvent);

private:
  std::string m_PatternName;
  const State * m_StartState = nullptr;
  const State * m_CurrentState = nullptr;
  std::map<int, ActionFunction> m_ActionFunctions;
};
} // namespace vemo

#endif
