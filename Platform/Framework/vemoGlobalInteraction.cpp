/*
 * Registers interactors and watching state machines and routes every event to them. HandleEvent
 * maps a raw event to an id; HandleStateEvent feeds all listeners first, then the interactors
 * ranked by how well they say they can handle it.
 */
#include "vemoGlobalInteraction.h"

#include <algorithm>

#include "vemoEventMapper.h"
#include "vemoInteractionConst.h"

namespace vemo
{
GlobalInteraction *
GlobalInteraction::GetInstance()
{
  // Created on the first call and held for the rest of the process; the function-local static
  // makes the creation happen once.
  static const Pointer instance = New();
  return instance;
}

void
GlobalInteraction::AddInteractor(Interactor * interactor)
{
  // The linear search keeps each interactor in the list at most once.
  if (interactor != nullptr && !this->InteractorRegistered(interactor))
  {
    m_Interactors.emplace_back(interactor);
    this->Modified();
  }
}

void
GlobalInteraction::RemoveInteractor(Interactor * interactor)
{
  // Removing a pointer that is not registered, null included, changes nothing and does not call
  // Modified.
  const auto it = std::find(m_Interactors.begin(), m_Interactors.end(), interactor);
  if (it != m_Interactors.end())
  {
    m_Interactors.erase(it);
    this->Modified();
  }
}

bool
GlobalInteraction::InteractorRegistered(const Interactor * interactor) const
{
  return std::any_of(m_Interactors.begin(),
                     m_Interactors.end(),
                     [interactor](const Interactor::Pointer & entry) { return entry.GetPointer() == interactor; });
}

void
GlobalInteraction::AddListener(StateMachine * listener)
{
  if (listener != nullptr && !this->ListenerRegistered(listener))
  {
    m_Listeners.emplace_back(listener);
    this->Modified();
  }
}

void
GlobalInteraction::RemoveListener(StateMachine * listener)
{
  const auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
  if (it != m_Listeners.end())
  {
    m_Listeners.erase(it);
    this->Modified();
  }
}

bool
GlobalInteraction::ListenerRegistered(const StateMachine * listener) const
{
  return std::any_of(m_Listeners.begin(),
                     m_Listeners.end(),
                     [listener](const StateMachine::Pointer & entry) { return entry.GetPointer() == listener; });
}

bool
GlobalInteraction::HandleEvent(const Event & event)
{
  const int id = EventMapper::MapEvent(event);
  // Unmapped events stop here, reaching neither listeners nor interactors.
  if (id == EventIds::None)
  {
    return false;
  }
  const StateEvent stateEvent(id, &event);
  return this->HandleStateEvent(stateEvent);
}

bool
GlobalInteraction::HandleStateEvent(const StateEvent & stateEvent)
{
  // Copies: handlers may register or remove machines.
  const std::vector<StateMachine::Pointer> listeners = m_Listeners;
  for (const auto & listener : listeners)
  {
    listener->HandleEvent(&stateEvent);
  }

  // The references keep a candidate alive while it handles the event, even if a handler removes it
  // from the registry.
  std::vector<std::pair<float, Interactor::Pointer>> candidates;
  for (const auto & interactor : m_Interactors)
  {
    const float value = interactor->CanHandleEvent(&stateEvent);
    if (value > 0.0f)
    {
      candidates.emplace_back(value, interactor);
    }
  }
  // stable_sort keeps registration order among equal answers: A 0.5, B 0.8, C 0.5 and D 0 give the
  // order B, A, C, and D is never asked to handle the event.
  std::stable_sort(
    candidates.begin(), candidates.end(), [](const auto & a, const auto & b) { return a.first > b.first; });
  for (const auto & candidate : candidates)
  {
    // The first interactor returning true ends the dispatch; later candidates never see the event.
    if (candidate.second->HandleEvent(&stateEvent))
    {
      return true;
    }
  }
  return false;
}

void
GlobalInteraction::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Interactors: " << m_Interactors.size() << "\n";
  os << indent << "Listeners: " << m_Listeners.size() << "\n";
}
} // namespace vemo
