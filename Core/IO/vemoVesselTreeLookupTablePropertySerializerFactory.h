#ifndef vemoVesselTreeLookupTablePropertySerializerFactory_h
#define vemoVesselTreeLookupTablePropertySerializerFactory_h

#include "vemoIOFactory.h"

namespace vemo
{
/** Makes the vessel tree lookup table property serializer known to the
 * framework's scenes: one override of "VesselTreeLookupTablePropertySerializer".
 * A factory is registered with ITK's factory list while the module is loaded. */
class VesselTreeLookupTablePropertySerializerFactory : public IOFactory
{
public:
  vemoClassMacro(VesselTreeLookupTablePropertySerializerFactory, IOFactory);
  itkFactorylessNewMacro(Self);

protected:
  VesselTreeLookupTablePropertySerializerFactory();
  ~VesselTreeLookupTablePropertySerializerFactory() override = default;
};
} // namespace vemo

#endif
