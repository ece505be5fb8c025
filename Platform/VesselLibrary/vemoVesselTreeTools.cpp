#include "vemoVesselTreeTools.h"

#include <utility>
#include <vector>

namespace vemo
{
namespace
{
using NodeType = Node<VesselHandle>;
using LinkedNodeType = LinkedNode<VesselHandle>;

LinkedNodeType *
copyNode(const NodeType * source, NodeType * parent)
{
  const auto * linked = dynamic_cast<const LinkedNodeType *>(source);
  const VesselHandle value = linked ? linked->value() : source->get();
  return new LinkedNodeType(value ? VesselHandle(new Vessel(*value)) : VesselHandle(), parent);
}
} // namespace

VesselTreeHandle
VesselTreeTools::Clone(const VesselTreeHandle & tree)
{
  if (!tree)
  {
    return VesselTreeHandle();
  }
  NodeType * sourceRoot = nullptr;
  {
    VesselTreeIteratorHandle rootIterator(tree->preorderIterator());
    sourceRoot = rootIterator->node();
  }
  if (!sourceRoot)
  {
    return VesselTreeHandle(new LinkedVesselTree());
  }
  // Depth comes from data: copy with an explicit stack of (source, copy) pairs.
  LinkedNodeType * rootCopy = copyNode(sourceRoot, nullptr);
  VesselTreeHandle result(new LinkedVesselTree(rootCopy, false));
  std::vector<std::pair<const NodeType *, NodeType *>> pending{ { sourceRoot, rootCopy } };
  while (!pending.empty())
  {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    for (int i = 0, slots = source->countChildren(); i < slots; ++i)
    {
      const NodeType * child = source->getChild(i);
      if (!child)
      {
        copy->addChild(nullptr);
        continue;
      }
      LinkedNodeType * childCopy = copyNode(child, copy);
      copy->addChild(childCopy);
      pending.emplace_back(child, childCopy);
    }
  }
  return result;
}
} // namespace vemo
