#ifndef vemoDisplayCoordinateOperation_h
#define vemoDisplayCoordinateOperation_h

#include "vemoOperation.h"
#include "vemoTypes.h"

namespace vemo
{
class BaseRenderer;

/** An operation at a mouse position: the renderer it happened in (not
 * owned), its display position and the world position under it. Sent by
 * interactors that hand the position itself to an operation actor, which
 * decides what lies there. */
class DisplayCoordinateOperation : public Operation
{
public:
  /** The type of a click at a position. */
  static constexpr OperationType OpDisplayCoordinate = 1600;

  DisplayCoordinateOperation(OperationType type,
                             BaseRenderer * renderer,
                             const Point2D & displayPosition,
                             const Point3D & worldPosition)
    : Operation(type)
    , m_Renderer(renderer)
    , m_DisplayPosition(displayPosition)
    , m_WorldPosition(worldPosition)
  {
  }

  BaseRenderer *
  GetRenderer() const
  {
    return m_Renderer;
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

private:
  BaseRenderer * m_Renderer;
  Point2D m_DisplayPosition;
  Point3D m_WorldPosition;
};
} // namespace vemo

#endif
