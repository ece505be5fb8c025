#ifndef vemoEventMapper_h
#define vemoEventMapper_h

#include "vemoEvent.h"

namespace vemo
{
/** Gives a raw event its event id (EventIds): the kind of event, the button
 * and the modifier keys decide. Presses of the left button with Shift or
 * Control get ids of their own; other modifiers are ignored. Moves with the
 * left button held are told from plain moves. Any key press is KeyPress (the
 * key is in the event). An event that no id fits gets EventIds::None. */
class EventMapper
{
public:
  static int
  MapEvent(const Event & event);
};
} // namespace vemo

#endif
