#ifndef vemoMapperCreators_h
#define vemoMapperCreators_h

#include <functional>
#include <vector>

#include "vemoDataNode.h"
#include "vemoVtkMapper.h"

namespace vemo
{
/** The list of mapper creators that modules register, kept apart from the
 * drawing so that a module registers its creators without loading the
 * drawing library.
 *
 * Takes creators (a function of a node and a mapper slot that returns a new
 * mapper or null) and gives them back in order of registration with their
 * ids; refuses an empty function (id 0). The MapperFactory of the drawing
 * library asks them, most recently registered first, before its own. */
class MapperCreators
{
public:
  using Creator = std::function<VtkMapper::Pointer(DataNode * node, DataNode::MapperSlotId slot)>;
  using CreatorId = unsigned int;

  /** Adds a creator and returns its id (an empty function is ignored and gets id 0). */
  static CreatorId
  Register(Creator creator);
  /** Removes a registered creator; false for an unknown id or 0. */
  static bool
  Unregister(CreatorId id);
  /** A copy of the registered creators, in order of registration. */
  static std::vector<Creator>
  GetAll();
};
} // namespace vemo

#endif
