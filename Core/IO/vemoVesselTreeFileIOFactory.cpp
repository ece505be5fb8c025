/*
 * Registers VesselTreeFileReader with the framework's file loading under the given reader and
 * description names.
 */
#include "vemoVesselTreeFileIOFactory.h"

#include "vemoVesselTreeFileReader.h"

namespace vemo
{
VesselTreeFileIOFactory::VesselTreeFileIOFactory()
  : IOFactory("VesselTreeFile IO Factory, allows the loading of vessel trees")
{
  this->RegisterReader<VesselTreeFileReader>("vemoVesselTreeFileReader", "vemo Ves VesselTree IO");
}
} // namespace vemo
