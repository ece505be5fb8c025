#ifndef vemoDisplayPositionEvent_h
#define vemoDisplayPositionEvent_h

#include "vemoEvent.h"
#include "vemoTypes.h"

namespace vemo
{
/** A mouse event with its position: the display position in the renderer's
 * window (pixels, origin at the lower left corner, as VTK counts them) and
 * the world position under it (millimetres).
 *
 * The world position lies on the geometry drawn at that pixel when
 * IsOnGeometry() is true; otherwise nothing was drawn there and it lies on
 * the plane through the camera's focal point. Refuses nothing. */
class DisplayPositionEvent : public Event
{
public:
  DisplayPositionEvent(BaseRenderer * sender,
                       Type type,
                       int button,
                       int buttonState,
                       const Point2D & displayPosition,
                       const Point3D & worldPosition,
                       bool onGeometry = true)
    : Event(sender, type, button, buttonState)
    , m_DisplayPosition(displayPosition)
    , m_WorldPosition(worldPosition)
    , m_OnGeometry(onGeometry)
  {
  }

  const Point2D &
  GetDisplayPosition() const
  {
    return m_DisplayPosition;
  }
  const Point3D &
  GetWorldPosition() const
  {
    return m_WorldPosition;
  }
  bool
  IsOnGeometry() const
  {
    return m_OnGeometry;
  }

private:
  Point2D m_DisplayPosition;
  Point3D m_WorldPosition;
  bool m_OnGeometry;
};
} // namespace vemo

#endif
