#ifndef vemoVesselCenterPickedCommand_h
#define vemoVesselCenterPickedCommand_h

#include <itkCommand.h>

#include "vemoMacros.h"

/** The observer of vemo::VesselCenterPickedEvent: writes the picked point to
 * the framework log at information level ("Point3D: [x, y, z]") and asks for
 * all render windows to be drawn again. Ignores every other event. */
class vemoVesselCenterPickedCommand : public itk::Command
{
public:
  vemoClassMacro(vemoVesselCenterPickedCommand, itk::Command);
  vemoNewMacro(Self);

  void
  Execute(itk::Object * caller, const itk::EventObject & event) override;
  void
  Execute(const itk::Object * caller, const itk::EventObject & event) override;

protected:
  vemoVesselCenterPickedCommand() = default;
  ~vemoVesselCenterPickedCommand() override = default;

  void
  DoAction(const itk::EventObject & event);
};

#endif
