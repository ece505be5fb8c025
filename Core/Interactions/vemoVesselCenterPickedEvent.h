#ifndef vemoVesselCenterPickedEvent_h
#define vemoVesselCenterPickedEvent_h

#include <itkEventObject.h>

#include "vemoTypes.h"

namespace vemo
{
/** The event that a vessel's centre point was picked: carries that point
 * (world millimetres; (0, 0, 0) until set). Observers such as
 * vemoVesselCenterPickedCommand react to it. */
class VesselCenterPickedEvent : public itk::EventObject
{
public:
  using Self = VesselCenterPickedEvent;
  using Superclass = itk::EventObject;

  VesselCenterPickedEvent();
  VesselCenterPickedEvent(const Self & other);
  ~VesselCenterPickedEvent() override = default;
  Self &
  operator=(const Self &) = delete;

  /** The point, stored as doubles. */
  void
  SetPickedPoint3D(float x, float y, float z);
  const Point3D &
  GetPickedPoint3D() const
  {
    return m_PickedPoint3D;
  }

  /** "vemoVesselCenterPickedEvent". */
  const char *
  GetEventName() const override;
  /** True when the event is a VesselCenterPickedEvent (or derived from it). */
  bool
  CheckEvent(const itk::EventObject * event) const override;
  /** A new event of this kind, with the point at the origin. */
  itk::EventObject *
  MakeObject() const override;

private:
  Point3D m_PickedPoint3D;
};
} // namespace vemo

#endif
