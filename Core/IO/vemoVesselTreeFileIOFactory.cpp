#include "vemoVesselTreeFileIOFactory.h"

#include <itkCreateObjectFunction.h>
#include <itkVersion.h>

#include "vemoIOAdapter.h"
#include "vemoVesselTreeFileReader.h"

namespace vemo
{
VesselTreeFileIOFactory::VesselTreeFileIOFactory()
{
  this->RegisterOverride("vemoIOAdapter",
                         "vemoVesselTreeFileReader",
                         "vemo Ves VesselTree IO",
                         true,
                         itk::CreateObjectFunction<IOAdapter<VesselTreeFileReader>>::New());
}

const char *
VesselTreeFileIOFactory::GetITKSourceVersion() const
{
  return ITK_SOURCE_VERSION;
}

const char *
VesselTreeFileIOFactory::GetDescription() const
{
  return "VesselTreeFile IO Factory, allows the loading of vessel trees";
}
} // namespace vemo
