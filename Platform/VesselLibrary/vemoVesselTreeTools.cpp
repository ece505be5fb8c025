#include "vemoVesselTreeTools.h"

#include <memory>
#include <stdexcept>
#include <string>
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
  // The value is looked at through the node, not through a new handle: every
  // handle copy is a registry look-up.
  const Vessel * vessel = nullptr;
  VesselHandle held;
  if (const LinkedNodeType * linked = LinkedNodeType::asLinked(source))
  {
    vessel = linked->value().getPointer();
  }
  else
  {
    held = source->get();
    vessel = held.getPointer();
  }
  return new LinkedNodeType(vessel ? VesselHandle(new Vessel(*vessel)) : VesselHandle(), parent);
}

/** The vessel a node holds, null for an empty handle. */
Vessel *
vesselOf(const NodeType * node, VesselHandle & held)
{
  if (const LinkedNodeType * linked = LinkedNodeType::asLinked(node))
  {
    return linked->value().getPointer();
  }
  held = node->get();
  return held.getPointer();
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
  std::vector<std::pair<const NodeType *, LinkedNodeType *>> pending{ { sourceRoot, rootCopy } };
  while (!pending.empty())
  {
    const auto [source, copy] = pending.back();
    pending.pop_back();
    const int slots = source->countChildren();
    copy->reserveChildren(slots);
    for (int i = 0; i < slots; ++i)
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

namespace
{
/** Calls visit(vessel, parent) for every node holding a vessel, in preorder,
 * looking at the vessels through the nodes (no handle copies). */
template<class Visit>
void
walkVessels(const VesselTreeHandle & tree, const Visit & visit)
{
  if (!tree)
  {
    return;
  }
  const NodeType * root = nullptr;
  {
    VesselTreeIteratorHandle rootIterator(tree->preorderIterator());
    root = rootIterator->node();
  }
  if (!root)
  {
    return;
  }
  // (node, vessel of its nearest ancestor holding one)
  std::vector<std::pair<const NodeType *, const Vessel *>> pending{ { root, nullptr } };
  VesselHandle held;
  while (!pending.empty())
  {
    const auto [node, parent] = pending.back();
    pending.pop_back();
    Vessel * vessel = vesselOf(node, held);
    if (vessel)
    {
      visit(*vessel, parent);
    }
    for (int i = node->countChildren() - 1; i >= 0; --i)
    {
      if (const NodeType * child = node->getChild(i))
      {
        pending.emplace_back(child, vessel ? vessel : parent);
      }
    }
  }
}
} // namespace

void
VesselTreeTools::ForEachVessel(const VesselTreeHandle & tree, const VesselVisitor & visit)
{
  walkVessels(tree, visit);
}

void
VesselTreeTools::ChangeEachVessel(const VesselTreeHandle & tree, const VesselChanger & change)
{
  walkVessels(tree, [&change](Vessel & vessel, const Vessel *) { change(vessel); });
}

VesselTreeHandle
VesselTreeTools::FromParentIndices(const std::vector<VesselHandle> & vessels, const std::vector<long> & parents)
{
  if (vessels.size() != parents.size())
  {
    throw std::invalid_argument("the vessel and parent lists differ in length");
  }
  if (vessels.empty())
  {
    return VesselTreeHandle(new LinkedVesselTree());
  }
  std::vector<LinkedNodeType *> nodes(vessels.size(), nullptr);
  // The root owns every node made so far, so a failure frees them all.
  std::unique_ptr<LinkedNodeType> root;
  for (std::size_t i = 0; i < vessels.size(); ++i)
  {
    const long parent = parents[i];
    if (parent < 0)
    {
      if (root)
      {
        throw std::invalid_argument("more than one root vessel");
      }
      root = std::make_unique<LinkedNodeType>(vessels[i], nullptr);
      nodes[i] = root.get();
      continue;
    }
    if (static_cast<std::size_t>(parent) >= i || !nodes[parent])
    {
      throw std::invalid_argument("vessel " + std::to_string(vessels[i] ? vessels[i]->getId() : 0) +
                                  " comes before its parent or has none");
    }
    auto * node = new LinkedNodeType(vessels[i], nodes[parent]);
    nodes[parent]->addChild(node);
    nodes[i] = node;
  }
  if (!root)
  {
    throw std::invalid_argument("no root vessel");
  }
  return VesselTreeHandle(new LinkedVesselTree(root.release(), false));
}
} // namespace vemo
