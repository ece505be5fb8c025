/*
 * Implements the picked-point event: the point starts at the origin, the copy constructor keeps
 * it, and MakeObject returns a new event whose point is at the origin.
 */
#include "vemoVesselCenterPickedEvent.h"

namespace vemo
{
VesselCenterPickedEvent::VesselCenterPickedEvent()
{
  m_PickedPoint3D.Fill(0.0);
}

VesselCenterPickedEvent::VesselCenterPickedEvent(const Self & other)
  : Superclass(other)
  , m_PickedPoint3D(other.m_PickedPoint3D)
{
}

void
VesselCenterPickedEvent::SetPickedPoint3D(float x, float y, float z)
{
  m_PickedPoint3D[0] = x;
  m_PickedPoint3D[1] = y;
  m_PickedPoint3D[2] = z;
}

const char *
VesselCenterPickedEvent::GetEventName() const
{
  return "vemoVesselCenterPickedEvent";
}

bool
VesselCenterPickedEvent::CheckEvent(const itk::EventObject * event) const
{
  // Also matches subclasses, so their events reach the observers of this type.
  return dynamic_cast<const Self *>(event) != nullptr;
}

itk::EventObject *
VesselCenterPickedEvent::MakeObject() const
{
  return new Self;
}
} // namespace vemo
