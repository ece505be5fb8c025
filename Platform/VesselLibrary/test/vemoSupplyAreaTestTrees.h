#ifndef vemoSupplyAreaTestTrees_h
#define vemoSupplyAreaTestTrees_h

#include <array>
#include <vector>

#include "vemoVesselTree.h"

namespace vemo
{
namespace supplytest
{
/** One vessel of a test tree: its parent is given by index into the list
 * (-1 for the root, which must come first; parents before children). */
struct VesselSpec
{
  int id;
  int parent;
  int type;
  int segment;
  int status;
  std::vector<std::array<float, 3>> points;
};

inline VesselTreeHandle
MakeTree(const std::vector<VesselSpec> & specs)
{
  using NodeType = LinkedNode<VesselHandle>;
  std::vector<NodeType *> nodes;
  for (const VesselSpec & spec : specs)
  {
    VesselHandle vessel(new Vessel(spec.id));
    vessel->getProperties().setBloodVesselType(spec.type);
    vessel->getProperties().setSegment(spec.segment);
    vessel->getProperties().setResectionStatus(spec.status);
    for (const auto & p : spec.points)
    {
      VesselElement e;
      e.x = p[0];
      e.y = p[1];
      e.z = p[2];
      vessel->getElementsList().add(e);
    }
    NodeType * parent = spec.parent < 0 ? nullptr : nodes.at(spec.parent);
    nodes.push_back(new NodeType(vessel, parent));
    if (parent)
    {
      parent->addChild(nodes.back());
    }
  }
  return nodes.empty() ? VesselTreeHandle(new LinkedVesselTree())
                       : VesselTreeHandle(new LinkedVesselTree(nodes[0], false));
}
} // namespace supplytest
} // namespace vemo

#endif
