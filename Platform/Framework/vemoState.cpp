/*
 * Keeps a state's transitions in a map keyed by event id. Lookups return pointers into that map,
 * and std::map insertion does not move existing entries.
 */
#include "vemoState.h"

namespace vemo
{
bool
State::AddTransition(const Transition & transition)
{
  // emplace leaves an existing entry untouched and reports false, so the first transition for an
  // event id wins.
  return m_Transitions.emplace(transition.eventId, transition).second;
}

const State::Transition *
State::GetTransition(int eventId) const
{
  const auto it = m_Transitions.find(eventId);
  return it == m_Transitions.end() ? nullptr : &it->second;
}

State::Transition *
State::GetTransition(int eventId)
{
  const auto it = m_Transitions.find(eventId);
  return it == m_Transitions.end() ? nullptr : &it->second;
}

void
State::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Id: " << m_Id << "\n";
  os << indent << "Name: " << m_StateName << "\n";
  for (const auto & entry : m_Transitions)
  {
    os << indent << "On event " << entry.first << " to state " << entry.second.nextStateId << " with "
       << entry.second.actionIds.size() << " actions\n";
  }
}
} // namespace vemo
