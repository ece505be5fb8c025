#ifndef vemoVesselTreeTools_h
#define vemoVesselTreeTools_h

#include "vemoVesselTree.h"

namespace vemo
{
/** Whole-tree operations of the vessel library. */
class VesselTreeTools
{
public:
  /** A deep copy: new nodes and new vessels in the same shape (empty child
   * slots included), which can be changed without touching the source. A null
   * handle gives a null handle, an empty tree an empty tree, a subtree view a
   * tree of its own. */
  static VesselTreeHandle Clone(const VesselTreeHandle & tree);
};
} // namespace vemo

#endif
