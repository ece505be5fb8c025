/*
 * Compiles the linked vessel tree and all its iterator types once, matching the extern
 * declarations in the header. It also defines the stream operators that write or read a whole tree
 * through a tree handle.
 */
#include "vemoVesselTree.h"

#include <istream>
#include <ostream>

namespace vemo
{
template class LinkedNode<VesselHandle>;
template class LinkedTree<VesselHandle>;
template class AbstractLinkedTreeIterator<VesselHandle>;
template class PreorderTreeIterator<VesselHandle>;
template class InorderTreeIterator<VesselHandle>;
template class PostorderTreeIterator<VesselHandle>;
template class LevelorderTreeIterator<VesselHandle>;
template class ChildTreeIterator<VesselHandle>;
template class RootTreeIterator<VesselHandle>;
template class LeafTreeIterator<VesselHandle>;
template class WalkTreeIterator<VesselHandle>;

std::ostream &
operator<<(std::ostream & os, const VesselTreeHandle & tree)
{
  if (!tree)
  {
    os.setstate(std::ios_base::failbit);
    return os;
  }
  return tree->writeStream(os);
}

std::istream &
operator>>(std::istream & is, VesselTreeHandle & tree)
{
  // A tree that is not a LinkedVesselTree has no stored error text, so a generic message is
  // thrown.
  if (tree)
  {
    tree->readStream(is);
    if (!is)
    {
      auto * linked = dynamic_cast<LinkedVesselTree *>(tree.getPointer());
      throw TreeStreamError(linked ? linked->getStreamError() : "malformed tree stream");
    }
    return is;
  }
  // The handle owns the new tree from the start, so the throw below frees it. The caller's handle
  // is assigned only after a successful read and stays unchanged on failure.
  auto * read = new LinkedVesselTree();
  VesselTreeHandle result(read);
  read->readStream(is);
  if (!is)
  {
    throw TreeStreamError(read->getStreamError());
  }
  tree = std::move(result);
  return is;
}
} // namespace vemo
