#ifndef vemoMapperFactory_h
#define vemoMapperFactory_h

#include <functional>

#include "vemoMapperCreators.h"
#include "vemoVtkMapper.h"

namespace vemo
{
/** The registry through which renderers obtain the mapper of a node.
 *
 * A creator looks at a node and a mapper slot (1 = 2D, 2 = 3D) and returns a
 * new mapper for it, or null when the node's data is not its kind. When a
 * renderer meets a node without a mapper for its slot, CreateMapper asks the
 * creators, most recently registered first, and the first mapper returned is
 * bound to the node and kept in the node's slot. So a module registers a
 * creator for its own data types (and may override the framework's choice
 * for others) at start-up, and unregisters it with the handle it got when it
 * is unloaded. The creators are kept in MapperCreators, which a module may
 * also use directly without loading the drawing library.
 *
 * The framework's own creator is always there and is asked last: a
 * SurfaceVtkMapper3D for Surface data and a Geometry2DDataVtkMapper3D for
 * Geometry2DData in the 3D slot, a MaskSurfaceVtkMapper3D in the 3D slot for
 * Image data whose node asks for its surface ("mask surface"), an
 * ImageVtkMapper2D for Image data in the 2D slot and a PointSetVtkMapper for
 * PointSet data in either slot. */
class MapperFactory
{
public:
  using Creator = MapperCreators::Creator;
  using CreatorId = MapperCreators::CreatorId;

  /** Registers a creator (an empty function is ignored and gets id 0). */
  static CreatorId
  RegisterCreator(Creator creator);
  /** Removes a registered creator; false for an unknown id. */
  static bool
  UnregisterCreator(CreatorId id);

  /** A new mapper bound to the node, or null when no creator accepts it (or
   * the node is null). The node's slot is not changed. */
  static VtkMapper::Pointer
  CreateMapper(DataNode * node, DataNode::MapperSlotId slot);
};
} // namespace vemo

#endif
