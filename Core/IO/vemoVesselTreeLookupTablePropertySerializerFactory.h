#ifndef vemoVesselTreeLookupTablePropertySerializerFactory_h
#define vemoVesselTreeLookupTablePropertySerializerFactory_h

#include <itkObjectFactoryBase.h>

#include "vemoMacros.h"

namespace vemo
{
/** Makes the vessel tree lookup table property serializer known to the
 * framework's scenes: one override of "VesselTreeLookupTablePropertySerializer".
 * A factory is registered with ITK's factory list while the module is loaded. */
class VesselTreeLookupTablePropertySerializerFactory : public itk::ObjectFactoryBase
{
public:
  vemoClassMacro(VesselTreeLookupTablePropertySerializerFactory, itk::ObjectFactoryBase);
  itkFactorylessNewMacro(Self);

  /** The linked ITK's version text. */
  const char *
  GetITKSourceVersion() const override;
  /** "Generated factory for VesselTreeLookupTablePropertySerializer" */
  const char *
  GetDescription() const override;

protected:
  VesselTreeLookupTablePropertySerializerFactory();
  ~VesselTreeLookupTablePropertySerializerFactory() override = default;
};
} // namespace vemo

#endif
