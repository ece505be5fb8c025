/*
 * Walks the tree with an explicit stack of (node, nearest vessel above it, depth) entries,
 * starting from the root node that the tree's preorder iterator reports. Children are pushed last
 * to first, so they pop and are visited in their own order.
 */
#include "vemoVesselTreeWalk.h"

#include <vector>

namespace vemo
{
void
VesselTreeWalk::Preorder(const VesselTreeHandle & tree, const std::function<void(const Step &)> & visit)
{
  if (!tree)
  {
    return;
  }
  VesselTreeIteratorHandle start(tree->preorderIterator());
  Node<VesselHandle> * root = start->node();
  if (!root)
  {
    return;
  }
  struct Entry
  {
    Node<VesselHandle> * node;
    const Vessel * parent;
    int depth;
  };
  std::vector<Entry> stack{ { root, nullptr, 0 } };
  while (!stack.empty())
  {
    const Entry entry = stack.back();
    stack.pop_back();
    const VesselHandle value = entry.node->get();
    const Vessel * vessel = value.getPointer();
    if (vessel)
    {
      visit(Step{ vessel, entry.parent, entry.depth });
    }
    for (int i = entry.node->countChildren() - 1; i >= 0; --i)
    {
      if (Node<VesselHandle> * child = entry.node->getChild(i))
      {
        // A node without a vessel is not visited, but its children still count one level deeper
        // and inherit the vessel above that node as their parent.
        stack.push_back(Entry{ child, vessel ? vessel : entry.parent, entry.depth + 1 });
      }
    }
  }
}
} // namespace vemo
