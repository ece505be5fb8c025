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
struct TestVessel
{
  int id;
  int parent;
  int type;
  int segment;
  int status;
  std::vector<std::array<float, 3>> points;
};

inline VesselTreeHandle
MakeTree(const std::vector<TestVessel> & testVessels)
{
  using NodeType = LinkedNode<VesselHandle>;
  std::vector<NodeType *> nodes;
  for (const TestVessel & testVessel : testVessels)
  {
    VesselHandle vessel(new Vessel(testVessel.id));
    vessel->getProperties().setBloodVesselType(testVessel.type);
    vessel->getProperties().setSegment(testVessel.segment);
    vessel->getProperties().setResectionStatus(testVessel.status);
    for (const auto & p : testVessel.points)
    {
      VesselElement e;
      e.x = p[0];
      e.y = p[1];
      e.z = p[2];
      vessel->getElementsList().add(e);
    }
    NodeType * parent = testVessel.parent < 0 ? nullptr : nodes.at(testVessel.parent);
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
