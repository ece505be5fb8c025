/*
 * Registers the lookup table property serializer with ITK's list of object factories for as long
 * as the module stays loaded. The factory's constructor maps the serializer's class name to the
 * serializer itself. A file-scope object, built during static initialization, registers one
 * factory and unregisters it when it is destroyed.
 */
#include "vemoVesselTreeLookupTablePropertySerializerFactory.h"

#include "vemoVesselTreeLookupTablePropertySerializer.h"

namespace vemo
{
namespace
{
constexpr const char * Description = "Generated factory for VesselTreeLookupTablePropertySerializer";
} // namespace

VesselTreeLookupTablePropertySerializerFactory::VesselTreeLookupTablePropertySerializerFactory()
  : IOFactory(Description)
{
  // The overridden name and the overriding name are the same, so a request through the factory
  // mechanism for this class name creates a VesselTreeLookupTablePropertySerializer.
  this->RegisterObject<VesselTreeLookupTablePropertySerializer>(
    "VesselTreeLookupTablePropertySerializer", "VesselTreeLookupTablePropertySerializer", Description);
}

namespace
{
/** Registers a serializer factory while the module is loaded. */
class VesselTreeLookupTablePropertySerializerRegistrationMethod
{
public:
  VesselTreeLookupTablePropertySerializerRegistrationMethod()
    : m_Factory(VesselTreeLookupTablePropertySerializerFactory::New())
  {
    itk::ObjectFactoryBase::RegisterFactory(m_Factory);
  }
  ~VesselTreeLookupTablePropertySerializerRegistrationMethod() { itk::ObjectFactoryBase::UnRegisterFactory(m_Factory); }
  // Copying is deleted; otherwise two objects holding the same factory would each unregister it.
  VesselTreeLookupTablePropertySerializerRegistrationMethod(
    const VesselTreeLookupTablePropertySerializerRegistrationMethod &) = delete;
  VesselTreeLookupTablePropertySerializerRegistrationMethod &
  operator=(const VesselTreeLookupTablePropertySerializerRegistrationMethod &) = delete;

private:
  VesselTreeLookupTablePropertySerializerFactory::Pointer m_Factory;
};

// The order of static initialization across modules is not fixed, so the factory is available only
// after this object has been built.
const VesselTreeLookupTablePropertySerializerRegistrationMethod registrationMethod;
} // namespace
} // namespace vemo
