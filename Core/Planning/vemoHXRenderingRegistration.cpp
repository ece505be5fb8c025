/*
 * Installs a creator when the drawing library loads, so HXCoreObjectFactory::CreateMapper returns
 * a YetAnotherVesselTreeMapper3D bound to vessel tree nodes instead of null.
 */
#include "vemoHXRenderingRegistration.h"

#include "vemoHXCoreObjectFactory.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace vemo
{
namespace
{
const bool installedOnLoad = []
{
  HXRenderingRegistration::Install();
  return true;
}();
} // namespace

void
HXRenderingRegistration::Install()
{
  HXCoreObjectFactory::SetVesselTreeMapperCreator(
    [](DataNode * node) -> VtkMapper::Pointer
    {
      auto mapper = YetAnotherVesselTreeMapper3D::New();
      mapper->SetDataNode(node);
      return mapper.GetPointer();
    });
}
} // namespace vemo
