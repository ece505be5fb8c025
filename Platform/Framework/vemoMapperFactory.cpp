#include "vemoMapperFactory.h"

#include <mutex>
#include <utility>
#include <vector>

#include "vemoGeometry2DDataVtkMapper3D.h"
#include "vemoImage.h"
#include "vemoImageVtkMapper2D.h"
#include "vemoMaskSurfaceVtkMapper3D.h"
#include "vemoPointSet.h"
#include "vemoPointSetVtkMapper.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkMapper3D.h"

namespace vemo
{
namespace
{
VtkMapper::Pointer
CreateFrameworkMapper(DataNode * node, DataNode::MapperSlotId slot)
{
  if (slot == DataNode::Standard3D && dynamic_cast<Surface *>(node->GetData()) != nullptr)
  {
    return VtkMapper::Pointer(SurfaceVtkMapper3D::New());
  }
  if (slot == DataNode::Standard3D && dynamic_cast<Geometry2DData *>(node->GetData()) != nullptr)
  {
    return VtkMapper::Pointer(Geometry2DDataVtkMapper3D::New());
  }
  if (slot == DataNode::Standard3D && MaskSurfaceVtkMapper3D::IsShownAsSurface(node))
  {
    return VtkMapper::Pointer(MaskSurfaceVtkMapper3D::New());
  }
  if (slot == DataNode::Standard2D && dynamic_cast<Image *>(node->GetData()) != nullptr)
  {
    return VtkMapper::Pointer(ImageVtkMapper2D::New());
  }
  if ((slot == DataNode::Standard2D || slot == DataNode::Standard3D) &&
      dynamic_cast<PointSet *>(node->GetData()) != nullptr)
  {
    return VtkMapper::Pointer(PointSetVtkMapper::New());
  }
  return nullptr;
}

struct Registry
{
  std::mutex mutex;
  /** In order of registration; the framework's creator first. */
  std::vector<std::pair<MapperFactory::CreatorId, MapperFactory::Creator>> creators{ { 0, CreateFrameworkMapper } };
  MapperFactory::CreatorId nextId = 1;
};

Registry &
GetRegistry()
{
  static Registry registry;
  return registry;
}
} // namespace

MapperFactory::CreatorId
MapperFactory::RegisterCreator(Creator creator)
{
  if (!creator)
  {
    return 0;
  }
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const CreatorId id = registry.nextId++;
  registry.creators.emplace_back(id, std::move(creator));
  return id;
}

bool
MapperFactory::UnregisterCreator(CreatorId id)
{
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto it = registry.creators.begin(); it != registry.creators.end(); ++it)
  {
    if (it->first == id && id != 0)
    {
      registry.creators.erase(it);
      return true;
    }
  }
  return false;
}

VtkMapper::Pointer
MapperFactory::CreateMapper(DataNode * node, DataNode::MapperSlotId slot)
{
  if (node == nullptr)
  {
    return nullptr;
  }
  decltype(Registry::creators) creators;
  {
    // Creators run outside the lock: they may register or create mappers themselves.
    Registry & registry = GetRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    creators = registry.creators;
  }
  for (auto it = creators.rbegin(); it != creators.rend(); ++it)
  {
    if (VtkMapper::Pointer mapper = it->second(node, slot))
    {
      mapper->SetDataNode(node);
      return mapper;
    }
  }
  return nullptr;
}
} // namespace vemo
