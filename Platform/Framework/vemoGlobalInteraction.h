#ifndef vemoGlobalInteraction_h
#define vemoGlobalInteraction_h

#include <vector>

#include "vemoInteractor.h"

namespace vemo
{
class Event;

/** The dispatcher of user events.
 *
 * Takes raw events (from the adapter of a render window, a Qt widget or a
 * test), gives them their event id (EventMapper) and hands the state event
 * first to every listener (state machines that watch, such as a status
 * display; their answer does not matter) and then to the interactors: each is
 * asked CanHandleEvent, and those answering more than 0 get the event from
 * the highest answer down (equal answers in the order of registration) until
 * one of them handles it. Events without an id (EventIds::None) reach
 * nobody.
 *
 * Holds its interactors and listeners (references); each is registered at
 * most once. An interactor refers to its node without a reference, so the
 * host removes it here before dropping the node. GetInstance() is the
 * process-wide dispatcher of the host; tests make their own with New().
 * GUI thread only. */
class GlobalInteraction : public itk::Object
{
public:
  vemoClassMacro(GlobalInteraction, itk::Object);
  vemoNewMacro(Self);

  static GlobalInteraction *
  GetInstance();

  /** Null and repeated registrations are ignored. */
  void
  AddInteractor(Interactor * interactor);
  void
  RemoveInteractor(Interactor * interactor);
  bool
  InteractorRegistered(const Interactor * interactor) const;
  const std::vector<Interactor::Pointer> &
  GetInteractors() const
  {
    return m_Interactors;
  }

  void
  AddListener(StateMachine * listener);
  void
  RemoveListener(StateMachine * listener);
  bool
  ListenerRegistered(const StateMachine * listener) const;

  /** Maps and dispatches the event; true when an interactor handled it. */
  bool
  HandleEvent(const Event & event);
  /** Dispatches a state event whose id is already known. */
  bool
  HandleStateEvent(const StateEvent & stateEvent);

protected:
  GlobalInteraction() = default;
  ~GlobalInteraction() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  std::vector<Interactor::Pointer> m_Interactors;
  std::vector<StateMachine::Pointer> m_Listeners;
};
} // namespace vemo

#endif
