/*
 * Implements the observer declared with it: both Execute overloads hand the event to DoAction,
 * which logs the picked centre point and asks for a redraw of every window.
 */
#include "vemoVesselCenterPickedCommand.h"

#include "vemoLogger.h"
#include "vemoRenderingManager.h"
#include "vemoVesselCenterPickedEvent.h"

void
vemoVesselCenterPickedCommand::Execute(itk::Object *, const itk::EventObject & event)
{
  this->DoAction(event);
}

void
vemoVesselCenterPickedCommand::Execute(const itk::Object *, const itk::EventObject & event)
{
  this->DoAction(event);
}

void
vemoVesselCenterPickedCommand::DoAction(const itk::EventObject & event)
{
  // Any event other than a VesselCenterPickedEvent fails this cast and is ignored without a
  // message.
  const auto * picked = dynamic_cast<const vemo::VesselCenterPickedEvent *>(&event);
  if (picked == nullptr)
  {
    return;
  }
  const vemo::Point3D & point = picked->GetPickedPoint3D();
  ornlog_info << "Point3D: [" << point[0] << ", " << point[1] << ", " << point[2] << "]";
  vemo::RenderingManager::GetInstance()->RequestUpdateAll();
}
