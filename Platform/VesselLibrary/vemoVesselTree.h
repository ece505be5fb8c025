#ifndef vemoVesselTree_h
#define vemoVesselTree_h

#include <iosfwd>

#include "vemoLinkedTree.h"
#include "vemoTreeStreamError.h"
#include "vemoVessel.h"

namespace vemo
{
/** The vessel tree: a tree of vessel handles, shared by handle. */
using VesselHandle = ar<Vessel>;
using VesselTree = Tree<VesselHandle>;
using LinkedVesselTree = LinkedTree<VesselHandle>;
using VesselTreeHandle = ar<VesselTree>;
using VesselTreeIterator = TreeIterator<VesselHandle>;
using VesselTreeIteratorHandle = ar<VesselTreeIterator>;

/** Writes the whole tree as a tree stream. A null handle writes nothing and
 * fails the stream. */
std::ostream &
operator<<(std::ostream & os, const VesselTreeHandle & tree);

/** Reads one tree stream. A null handle is filled with a new tree; a tree that
 * has a root already reads nothing. On a malformed, truncated or unreadable
 * stream the stream fails, no partly read tree is kept and TreeStreamError is
 * thrown with a description of the fault. */
std::istream &
operator>>(std::istream & is, VesselTreeHandle & tree);

// Compiled once in the library.
extern template class LinkedNode<VesselHandle>;
extern template class LinkedTree<VesselHandle>;
extern template class AbstractLinkedTreeIterator<VesselHandle>;
extern template class PreorderTreeIterator<VesselHandle>;
extern template class InorderTreeIterator<VesselHandle>;
extern template class PostorderTreeIterator<VesselHandle>;
extern template class LevelorderTreeIterator<VesselHandle>;
extern template class ChildTreeIterator<VesselHandle>;
extern template class RootTreeIterator<VesselHandle>;
extern template class LeafTreeIterator<VesselHandle>;
extern template class WalkTreeIterator<VesselHandle>;
} // namespace vemo

#endif
