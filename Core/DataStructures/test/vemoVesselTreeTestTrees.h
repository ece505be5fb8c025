#ifndef vemoVesselTreeTestTrees_h
#define vemoVesselTreeTestTrees_h

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <vector>

#include "vemoVesselTree.h"

namespace vemo
{
namespace testtrees
{
/** One vessel of a test tree; `parent` is the index of the parent in the
 * list (-1 for the root), so that ids may repeat. */
struct VesselDescription
{
  int id;
  int parent;
  std::int32_t type = 0;
  std::int32_t segment = 1;
  std::int32_t status = 1;
  bool visible = true;
  /** x, y, z, diameter */
  std::vector<std::array<float, 4>> elements = {};
};

/** A tree of the listed vessels; children in the order of the list. */
inline VesselTreeHandle
MakeTree(const std::vector<VesselDescription> & descriptions)
{
  std::vector<LinkedNode<VesselHandle> *> nodes;
  for (const VesselDescription & description : descriptions)
  {
    VesselHandle vessel(new Vessel(description.id));
    VesselProperties & properties = vessel->getProperties();
    properties.setBloodVesselType(description.type);
    properties.setSegment(description.segment);
    properties.setResectionStatus(description.status);
    properties.setVisible(description.visible);
    for (const auto & e : description.elements)
    {
      VesselElement element;
      element.x = e[0];
      element.y = e[1];
      element.z = e[2];
      element.diameter = e[3];
      vessel->getElementsList().add(element);
    }
    LinkedNode<VesselHandle> * parent = description.parent < 0 ? nullptr : nodes.at(description.parent);
    auto * node = new LinkedNode<VesselHandle>(vessel, parent);
    if (parent)
    {
      parent->addChild(node);
    }
    nodes.push_back(node);
  }
  return VesselTreeHandle(new LinkedVesselTree(nodes.empty() ? nullptr : nodes.front(), false));
}

/** R(A(A1 A2) B) with ids R 1, A 2, A1 3, A2 4, B 5. */
inline VesselTreeHandle
MakeSmallTree()
{
  return MakeTree({ { 1, -1 }, { 2, 0 }, { 3, 1 }, { 4, 1 }, { 5, 0 } });
}

/** Ids of the active vessels, in ascending order. */
inline std::set<int>
ActiveIds(const VesselTreeHandle & tree)
{
  std::set<int> ids;
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    if (vessel->getProperties().isActive())
    {
      ids.insert(vessel->getId());
    }
  }
  return ids;
}

/** The vessel with that id (first in preorder), or a null handle. */
inline VesselHandle
FindVessel(const VesselTreeHandle & tree, int id)
{
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    VesselHandle vessel = it->next();
    if (vessel->getId() == id)
    {
      return vessel;
    }
  }
  return VesselHandle();
}
} // namespace testtrees
} // namespace vemo

#endif
