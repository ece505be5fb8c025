/*
 * Turns a raw Event into an EventIds value by switching on the event type, then on the button that
 * changed, then on the modifier bits held; every path returns, so no case falls through to the
 * next.
 */
#include "vemoEventMapper.h"

#include "vemoInteractionConst.h"

namespace vemo
{
int
EventMapper::MapEvent(const Event & event)
{
  const int state = event.GetButtonState();
  switch (event.GetType())
  {
    case Event::MouseButtonPress:
      switch (event.GetButton())
      {
        case Event::LeftButton:
          // Shift is tested before Control, so a left press with both held (state 0x0301) maps to
          // ShiftLeftMousePress.
          if ((state & Event::ShiftButton) != 0)
          {
            return EventIds::ShiftLeftMousePress;
          }
          if ((state & Event::ControlButton) != 0)
          {
            return EventIds::CtrlLeftMousePress;
          }
          return EventIds::LeftMousePress;
        case Event::RightButton:
          return EventIds::RightMousePress;
        case Event::MiddleButton:
          return EventIds::MiddleMousePress;
        default:
          return EventIds::None;
      }
    case Event::MouseButtonRelease:
      switch (event.GetButton())
      {
        case Event::LeftButton:
          return EventIds::LeftMouseRelease;
        case Event::RightButton:
          return EventIds::RightMouseRelease;
        case Event::MiddleButton:
          return EventIds::MiddleMouseRelease;
        default:
          return EventIds::None;
      }
    case Event::MouseMove:
      // For moves the changed button is not looked at; only the LeftButton bit of the state
      // decides, so a move with just the right button held is a plain MouseMove.
      return (state & Event::LeftButton) != 0 ? EventIds::LeftMouseMove : EventIds::MouseMove;
    case Event::KeyPress:
      return EventIds::KeyPress;
    default:
      return EventIds::None;
  }
}
} // namespace vemo
