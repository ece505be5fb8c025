#include "vemoVesselTreeLookupTablePropertySerializerFactory.h"

#include <itkConfigure.h>
#include <itkCreateObjectFunction.h>
#include <itkVersion.h>

#include "vemoVesselTreeLookupTablePropertySerializer.h"

namespace vemo
{
namespace
{
constexpr const char * Description = "Generated factory for VesselTreeLookupTablePropertySerializer";
} // namespace

VesselTreeLookupTablePropertySerializerFactory::VesselTreeLookupTablePropertySerializerFactory()
{
  this->RegisterOverride("VesselTreeLookupTablePropertySerializer",
                         "VesselTreeLookupTablePropertySerializer",
                         Description,
                         true,
                         itk::CreateObjectFunction<VesselTreeLookupTablePropertySerializer>::New());
}

const char *
VesselTreeLookupTablePropertySerializerFactory::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char *
VesselTreeLookupTablePropertySerializerFactory::GetDescription() const
{
  return Description;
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
  ~VesselTreeLookupTablePropertySerializerRegistrationMethod()
  {
    itk::ObjectFactoryBase::UnRegisterFactory(m_Factory);
  }
  VesselTreeLookupTablePropertySerializerRegistrationMethod(
    const VesselTreeLookupTablePropertySerializerRegistrationMethod &) = delete;
  VesselTreeLookupTablePropertySerializerRegistrationMethod &
  operator=(const VesselTreeLookupTablePropertySerializerRegistrationMethod &) = delete;

private:
  VesselTreeLookupTablePropertySerializerFactory::Pointer m_Factory;
};

const VesselTreeLookupTablePropertySerializerRegistrationMethod registrationMethod;
} // namespace
} // namespace vemo
