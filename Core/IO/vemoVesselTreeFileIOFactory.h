#ifndef vemoVesselTreeFileIOFactory_h
#define vemoVesselTreeFileIOFactory_h

#include <itkObjectFactoryBase.h>

#include "vemoMacros.h"

namespace vemo
{
/** Makes the vessel tree file reader known to file loading: registers the
 * IOAdapter of VesselTreeFileReader as an override of "vemoIOAdapter". The
 * module's start-up registers the factory with ITK's factory list. */
class VesselTreeFileIOFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(VesselTreeFileIOFactory, itk::ObjectFactoryBase);
  itkFactorylessNewMacro(Self);

  const char *
  GetITKSourceVersion() const override;
  const char *
  GetDescription() const override;

protected:
  VesselTreeFileIOFactory();
  ~VesselTreeFileIOFactory() override = default;
};
} // namespace vemo

#endif
