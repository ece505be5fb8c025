#include "vemoSorvanSceneIOReaderFactory.h"

#include <itkCreateObjectFunction.h>

#include "vemoIOAdapter.h"
#include "vemoSorvanSceneFileReader.h"

namespace vemo
{
SorvanSceneIOReaderFactory::SorvanSceneIOReaderFactory()
{
  this->RegisterOverride("vemoIOAdapter",
                         "vemoSorvanSceneFileReader",
                         "vemo SorvanScene IO",
                         true,
                         itk::CreateObjectFunction<IOAdapter<SorvanSceneFileReader>>::New());
}

const char *
SorvanSceneIOReaderFactory::GetITKSourceVersion() const
{
  return "itk version 4.5.1";
}

const char *
SorvanSceneIOReaderFactory::GetDescription() const
{
  return "SorvanSceneFile IO Factory, stupidly wraps the Sorvan scene loading for vemoIOAdapter";
}
} // namespace vemo
