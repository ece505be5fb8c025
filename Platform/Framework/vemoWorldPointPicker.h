#ifndef vemoWorldPointPicker_h
#define vemoWorldPointPicker_h

#include "vemoTypes.h"

namespace vemo
{
class BaseRenderer;

/** The world point under a display position, read from the depth buffer of
 * the renderer's last drawing (VTK's world point picker).
 *
 * Takes a renderer that has been drawn and a display position (pixels, VTK's
 * origin at the lower left). Gives the world point of the geometry drawn at
 * that pixel and true; where nothing was drawn (the depth is the far plane),
 * or the position lies outside the window, it gives the point on the plane
 * through the camera's focal point and false. Refuses a null renderer (false,
 * the point left alone). Costs one pixel read, whatever the scene holds. */
class WorldPointPicker
{
public:
  static bool
  Pick(BaseRenderer * renderer, const Point2D & displayPosition, Point3D & worldPosition);
};
} // namespace vemo

#endif
