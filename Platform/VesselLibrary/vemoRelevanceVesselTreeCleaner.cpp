/*
 * Removes low-relevance terminal branches in two walks. A postorder walk marks the removable
 * nodes. A preorder walk then keeps an iterator clone at each removable node whose parent is not
 * marked. The removals happen only after that walk ends.
 */
#include "vemoRelevanceVesselTreeCleaner.h"

#include <cmath>
#include <limits>
#include <unordered_set>
#include <vector>

namespace vemo
{
namespace
{
double
Distance(const VesselElement & a, const VesselElement & b)
{
  return std::hypot(static_cast<double>(a.x) - b.x, static_cast<double>(a.y) - b.y, static_cast<double>(a.z) - b.z);
}

/** The vessel of the nearest ancestor of n that holds one, or null. */
const Vessel *
ParentVessel(const Node<VesselHandle> * n)
{
  // Climbs past nodes that hold no vessel, so a branch is measured against the nearest real vessel
  // above it.
  for (const Node<VesselHandle> * a = n->getParent(); a; a = a->getParent())
  {
    if (const VesselHandle vessel = a->get())
    {
      return vessel.getPointer();
    }
  }
  return nullptr;
}
} // namespace

RelevanceVesselTreeCleaner::RelevanceVesselTreeCleaner(float threshold, bool repeat)
  : m_Threshold(threshold)
  , m_Repeat(repeat)
{
}

double
RelevanceVesselTreeCleaner::relevance(const Vessel & branch, const Vessel & parent)
{
  const VesselElementList & parentElements = parent.getElementsList();
  if (parentElements.empty())
  {
    return std::numeric_limits<double>::infinity();
  }
  const VesselElementList & elements = branch.getElementsList();
  if (elements.empty())
  {
    return 0.0;
  }
  // The search starts from the first parent element, and the strict comparison keeps the earlier
  // element on ties.
  const VesselElement * branchPoint = &parentElements[0];
  double nearest = Distance(*branchPoint, elements[0]);
  for (const VesselElement & element : parentElements)
  {
    const double distance = Distance(element, elements[0]);
    if (distance < nearest)
    {
      nearest = distance;
      branchPoint = &element;
    }
  }
  const double diameter = std::fabs(static_cast<double>(branchPoint->diameter));
  // Written negated so that a NaN diameter, like zero, gives infinity and the branch is never
  // removed.
  if (!(diameter > 0.0))
  {
    return std::numeric_limits<double>::infinity();
  }
  // With one element the length is 0. For example, segments of 2 and 4 mm under a diameter of 4
  // give 6 / 4 = 1.5.
  double length = 0.0;
  for (std::size_t i = 1; i < elements.size(); ++i)
  {
    length += Distance(elements[i - 1], elements[i]);
  }
  return length / diameter;
}

std::size_t
RelevanceVesselTreeCleaner::clean(const VesselTreeHandle & tree)
{
  if (!tree)
  {
    return 0;
  }
  using NodeType = Node<VesselHandle>;
  // A postorder walk meets every node after its children, so whether all
  // children of a node go is known when the node is reached.
  std::unordered_set<const NodeType *> removable;
  std::vector<VesselTreeIteratorHandle> topmost;
  VesselTreeIteratorHandle it(tree->postorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    const NodeType * n = it->node();
    // The root and nodes without a vessel are never marked, so their ancestors never become
    // terminal.
    if (!vessel || it->isRoot())
    {
      continue;
    }
    bool terminal = true;
    for (int i = 0, slots = n->countChildren(); i < slots && terminal; ++i)
    {
      const NodeType * child = n->getChild(i);
      // An empty slot does not block being terminal. A marked child counts only with repeat, so a
      // parent whose children are all marked is measured in the same walk.
      terminal = child == nullptr || (m_Repeat && removable.count(child) > 0);
    }
    const Vessel * parent = ParentVessel(n);
    // A branch with no vessel above it gets no measure and stays.
    if (terminal && parent && relevance(*vessel, *parent) < m_Threshold)
    {
      removable.insert(n);
    }
  }
  if (removable.empty())
  {
    return 0;
  }
  // Remove the topmost removable nodes; their subtrees go with them.
  it = VesselTreeIteratorHandle(tree->preorderIterator());
  while (it->hasNext())
  {
    it->next();
    const NodeType * n = it->node();
    // Only the highest marked node of a chain is kept. Every node below it is marked too, because
    // a marked node has only empty or marked children.
    if (removable.count(n) > 0 && removable.count(n->getParent()) == 0)
    {
      topmost.emplace_back(it->clone());
    }
  }
  for (const VesselTreeIteratorHandle & position : topmost)
  {
    position->remove();
  }
  // Counts every marked node, not just the topmost ones.
  return removable.size();
}
} // namespace vemo
