#ifndef vemoState_h
#define vemoState_h

#include <map>
#include <string>
#include <vector>

#include "vemoMacros.h"

namespace vemo
{
/** One state of a state machine pattern: its id and name and, per event id,
 * the transition it takes (the next state and the actions to run, in order).
 *
 * States belong to the pattern store (StateMachineFactory), which builds a
 * pattern's states, connects their transitions and keeps them for the life
 * of the process; machines only point at them. A state refuses a second
 * transition for the same event id (AddTransition returns false). */
class State : public itk::Object
{
public:
  vemoClassMacro(State, itk::Object);
  vemoNewMacro(Self);

  struct Transition
  {
    std::string name;
    int eventId = 0;
    int nextStateId = 0;
    /** Set when the pattern is connected; a state of the same pattern. */
    const State * nextState = nullptr;
    std::vector<int> actionIds;
  };

  int
  GetId() const
  {
    return m_Id;
  }
  void
  SetId(int id)
  {
    m_Id = id;
  }
  const std::string &
  GetStateName() const
  {
    return m_StateName;
  }
  void
  SetStateName(const std::string & name)
  {
    m_StateName = name;
  }

  /** False (and nothing added) when a transition for that event id exists. */
  bool
  AddTransition(const Transition & transition);
  /** The transition for the event id, or null. */
  const Transition *
  GetTransition(int eventId) const;
  Transition *
  GetTransition(int eventId);
  const std::map<int, Transition> &
  GetTransitions() const
  {
    return m_Transitions;
  }

protected:
  State() = default;
  ~State() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  int m_Id = 0;
  std::string m_StateName;
  std::map<int, Transition> m_Transitions;
};
} // namespace vemo

#endif
