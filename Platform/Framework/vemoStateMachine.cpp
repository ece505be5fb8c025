/*
 * Runs one pattern's states. The constructor fetches the start state from the pattern store.
 * HandleEvent follows the current state's transition for the event id and runs each of its action
 * ids through the function table filled by AddActionFunction.
 */
#include "vemoStateMachine.h"

#include "vemoInteractionConst.h"
#include "vemoStateMachineFactory.h"

namespace vemo
{
StateMachine::Pointer
StateMachine::New(const std::string & patternName)
{
  Pointer machine = new StateMachine(patternName);
  // new starts the count at 1 and the Pointer raises it to 2. UnRegister drops it back to 1, so
  // the returned pointer is the only owner.
  machine->UnRegister();
  return machine;
}

StateMachine::StateMachine(const std::string & patternName)
  : m_PatternName(patternName)
  , m_StartState(StateMachineFactory::GetStartState(patternName))
  , m_CurrentState(m_StartState)
{
  // The current state is then null, so HasTransition and HandleEvent return false for every event.
  if (m_StartState == nullptr)
  {
    vemoWarningMacro(<< "unknown state machine pattern \"" << patternName << "\"");
  }
}

void
StateMachine::AddActionFunction(int actionId, ActionFunction function)
{
  m_ActionFunctions[actionId] = std::move(function);
}

bool
StateMachine::HasTransition(int eventId) const
{
  return m_CurrentState != nullptr && m_CurrentState->GetTransition(eventId) != nullptr;
}

void
StateMachine::ResetToStartState()
{
  m_CurrentState = m_StartState;
}

bool
StateMachine::HandleEvent(const StateEvent * stateEvent)
{
  if (stateEvent == nullptr || m_CurrentState == nullptr)
  {
    return false;
  }
  const State::Transition * transition = m_CurrentState->GetTransition(stateEvent->GetId());
  if (transition == nullptr)
  {
    return false;
  }
  // Patterns are never removed, so the transition outlives the state change.
  m_CurrentState = transition->nextState;
  bool ok = true;
  // Every action runs even after one fails, because ExecuteAction is evaluated before the && and
  // is never skipped. ok stays true only if all actions succeed.
  for (const int actionId : transition->actionIds)
  {
    Action action(actionId);
    ok = this->ExecuteAction(&action, stateEvent) && ok;
  }
  return ok;
}

bool
StateMachine::ExecuteAction(Action * action, const StateEvent * stateEvent)
{
  // DoNothing succeeds without a registered function.
  if (action->GetActionId() == ActionIds::DoNothing)
  {
    return true;
  }
  const auto it = m_ActionFunctions.find(action->GetActionId());
  if (it == m_ActionFunctions.end())
  {
    vemoWarningMacro(<< "no function for action " << action->GetActionId() << " in pattern \"" << m_PatternName
                     << "\"");
    return false;
  }
  return it->second(action, stateEvent);
}

void
StateMachine::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Pattern: " << m_PatternName << "\n";
  os << indent << "Current state: " << (m_CurrentState != nullptr ? m_CurrentState->GetStateName() : "(none)") << "\n";
  os << indent << "Actions with functions: " << m_ActionFunctions.size() << "\n";
}
} // namespace vemo
