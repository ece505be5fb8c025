#ifndef vemoVesselTreeWalk_h
#define vemoVesselTreeWalk_h

#include <functional>

#include "vemoVesselTree.h"

namespace vemo
{
/** A preorder walk over a vessel tree that also tells each vessel's parent
 * vessel and depth. Iterative, so the depth of the tree does not matter. */
class VesselTreeWalk
{
public:
  struct Step
  {
    const Vessel * vessel;
    /** The parent node's vessel; null for the root. */
    const Vessel * parent;
    /** 0 for the root. */
    int depth;
  };

  /** Calls `visit` for every node that holds a vessel, children in order. A
   * null or empty tree visits nothing. */
  static void
  Preorder(const VesselTreeHandle & tree, const std::function<void(const Step &)> & visit);
};
} // namespace vemo

#endif
