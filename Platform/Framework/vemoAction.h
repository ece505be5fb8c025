#ifndef vemoAction_h
#define vemoAction_h

namespace vemo
{
/** One action of a transition as handed to the function that a state
 * machine registered for its id (ActionIds). */
class Action
{
public:
  explicit Action(int actionId)
    : m_ActionId(actionId)
  {
  }

  int
  GetActionId() const
  {
    return m_ActionId;
  }

private:
  int m_ActionId;
};
} // namespace vemo

#endif
