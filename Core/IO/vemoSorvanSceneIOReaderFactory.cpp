/*
 * Registers SorvanSceneFileReader in the framework's IO factory under a reader name and
 * description, so generic file loading can read scene files.
 */
#include "vemoSorvanSceneIOReaderFactory.h"

#include "vemoSorvanSceneFileReader.h"

namespace vemo
{
SorvanSceneIOReaderFactory::SorvanSceneIOReaderFactory()
  : IOFactory("SorvanSceneFile IO Factory, stupidly wraps the Sorvan scene loading for vemoIOAdapter",
              "itk version 4.5.1")
{
  this->RegisterReader<SorvanSceneFileReader>("vemoSorvanSceneFileReader", "vemo SorvanScene IO");
}
} // namespace vemo
