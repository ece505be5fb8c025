/*
 * Picks the mapper for a node and slot. CreateMapper takes a snapshot of the registered creators,
 * puts the framework's built-in creator in front and walks the list backwards, so the newest
 * creator is tried first and the built-in one last. The first non-null mapper is bound to the node
 * and returned. The registration calls pass straight through to MapperCreators.
 */
#include "vemoMapperFactory.h"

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
  // The checks run in order and the first match wins; an Image node in the 3D slot gets a mask
  // surface mapper only when its node asks for the surface.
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
  // Null lets an unknown kind of data go unmapped instead of failing.
  return nullptr;
}

} // namespace

MapperFactory::CreatorId
MapperFactory::RegisterCreator(Creator creator)
{
  return MapperCreators::Register(std::move(creator));
}

bool
MapperFactory::UnregisterCreator(CreatorId id)
{
  return MapperCreators::Unregister(id);
}

VtkMapper::Pointer
MapperFactory::CreateMapper(DataNode * node, DataNode::MapperSlotId slot)
{
  if (node == nullptr)
  {
    return nullptr;
  }
  // Creators run outside the registry's lock: they may register or create mappers themselves.
  std::vector<Creator> creators = MapperCreators::GetAll();
  // The framework's own creator is asked last.
  creators.insert(creators.begin(), CreateFrameworkMapper);
  // With creators [built-in, A, B], the reverse walk asks B, then A, then the built-in creator.
  for (auto it = creators.rbegin(); it != creators.rend(); ++it)
  {
    if (VtkMapper::Pointer mapper = (*it)(node, slot))
    {
      mapper->SetDataNode(node);
      return mapper;
    }
  }
  return nullptr;
}
} // namespace vemo
