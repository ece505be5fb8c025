#ifndef vemoVesselTreeFileIOFactory_h
#define vemoVesselTreeFileIOFactory_h

#include "vemoIOFactory.h"

namespace vemo
{
/** Makes the vessel tree file reader known to file loading: registers the
 * IOAdapter of VesselTreeFileReader as an override of "vemoIOAdapter". The
 * module's start-up registers the factory with ITK's factory list. */
class VesselTreeFileIOFactory : public IOFactory
{
public:
  vemoClassMacro(VesselTreeFileIOFactory, IOFactory);
  itkFactorylessNewMacro(Self);

protected:
  VesselTreeFileIOFactory();
  ~VesselTreeFileIOFactory() override = default;
};
} // namespace vemo

#endif
