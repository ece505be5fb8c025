#ifndef vemoVesselTreeTools_h
#define vemoVesselTreeTools_h

#include <functional>
#include <vector>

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
  static VesselTreeHandle
  Clone(const VesselTreeHandle & tree);

  /** Calls visit(vessel, parent) for every node holding a vessel, in preorder
   * (a vessel before its children, children in slot order). parent is the
   * vessel of the nearest ancestor node that holds one, null for the root.
   * Nodes with a null handle are passed over, their subtrees are not. Works
   * with an explicit stack, so the depth of the tree does not matter. A null
   * handle or an empty tree visits nothing. */
  using VesselVisitor = std::function<void(const Vessel & vessel, const Vessel * parent)>;
  static void
  ForEachVessel(const VesselTreeHandle & tree, const VesselVisitor & visit);

  /** Calls change(vessel) for every node holding a vessel, in the order of
   * ForEachVessel; the vessels may be changed, the tree must not be. */
  using VesselChanger = std::function<void(Vessel & vessel)>;
  static void
  ChangeEachVessel(const VesselTreeHandle & tree, const VesselChanger & change);

  /** A tree of the vessels in which vessel i hangs under vessel parents[i]
   * (an index into `vessels`, -1 for the root); children keep their order in
   * the list. Every parent must come before its children. Throws
   * std::invalid_argument (and keeps nothing) when the lists differ in length,
   * when a second root appears, when a parent index does not come before its
   * child, or when there is no root; empty lists give an empty tree. */
  static VesselTreeHandle
  FromParentIndices(const std::vector<VesselHandle> & vessels, const std::vector<long> & parents);
};
} // namespace vemo

#endif
