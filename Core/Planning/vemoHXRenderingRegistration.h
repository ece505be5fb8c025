#ifndef vemoHXRenderingRegistration_h
#define vemoHXRenderingRegistration_h

namespace vemo
{
/** What loading the module's drawing part adds to its non-drawing part:
 * HXCoreObjectFactory then hands out a YetAnotherVesselTreeMapper3D for
 * vessel tree nodes in the 3D slot.
 *
 * Done once when the drawing library loads; Install may be called again and
 * changes nothing. */
class HXRenderingRegistration
{
public:
  static void
  Install();
};
} // namespace vemo

#endif
