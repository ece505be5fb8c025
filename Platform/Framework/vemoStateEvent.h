#ifndef vemoStateEvent_h
#define vemoStateEvent_h

#include "vemoEvent.h"

namespace vemo
{
/** What a state machine consumes: an event id (EventIds) and the raw event
 * it came from. The raw event is not owned and may be null (answers that
 * actions hand back carry the event of the user action they answer). */
class StateEvent
{
public:
  explicit StateEvent(int id, const Event * event = nullptr)
    : m_Id(id)
    , m_Event(event)
  {
  }

  int
  GetId() const
  {
    return m_Id;
  }
  const Event *
  GetEvent() const
  {
    return m_Event;
  }

private:
  int m_Id;
  const Event * m_Event;
};
} // namespace vemo

#endif
