#ifndef vemoEvent_h
#define vemoEvent_h

#include <string>

namespace vemo
{
class BaseRenderer;

/** A raw user event (mouse button, mouse move, key) in a renderer, before the
 * event mapper turns it into an event id.
 *
 * Takes the renderer it happened in (not owned; may be null for events that
 * no window caused), the kind of event, the button that changed, the state of
 * buttons and modifier keys during the event, and for key events the key's
 * name ("a", "Delete", as the window system names keys). Holds nothing else
 * and refuses nothing. */
class Event
{
public:
  enum Type
  {
    NoType = 0,
    MouseButtonPress,
    MouseButtonRelease,
    MouseMove,
    KeyPress
  };

  /** Buttons and modifier keys, combined as bits in the button state. */
  enum ButtonState
  {
    NoButton = 0x0000,
    LeftButton = 0x0001,
    RightButton = 0x0002,
    MiddleButton = 0x0004,
    ShiftButton = 0x0100,
    ControlButton = 0x0200,
    AltButton = 0x0400
  };

  Event(BaseRenderer * sender, Type type, int button, int buttonState, std::string key = std::string())
    : m_Sender(sender)
    , m_Type(type)
    , m_Button(button)
    , m_ButtonState(buttonState)
    , m_Key(std::move(key))
  {
  }
  virtual ~Event() = default;
  Event(const Event &) = default;
  Event &
  operator=(const Event &) = default;

  BaseRenderer *
  GetSender() const
  {
    return m_Sender;
  }
  Type
  GetType() const
  {
    return m_Type;
  }
  /** The button that was pressed or released (NoButton for moves and keys). */
  int
  GetButton() const
  {
    return m_Button;
  }
  /** Pressed buttons and modifier keys. */
  int
  GetButtonState() const
  {
    return m_ButtonState;
  }
  const std::string &
  GetKey() const
  {
    return m_Key;
  }

private:
  BaseRenderer * m_Sender;
  Type m_Type;
  int m_Button;
  int m_ButtonState;
  std::string m_Key;
};
} // namespace vemo

#endif
