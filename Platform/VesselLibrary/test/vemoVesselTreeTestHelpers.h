#ifndef vemoVesselTreeTestHelpers_h
#define vemoVesselTreeTestHelpers_h

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "vemoVesselTree.h"

namespace vemo
{
namespace treetest
{
/** The tree R with children A (children A1, A2) and B; vessel ids 1 to 5. */
struct SmallTree
{
  VesselTreeHandle tree{ new LinkedVesselTree() };
  VesselHandle R{ new Vessel(1) };
  VesselHandle A{ new Vessel(2) };
  VesselHandle A1{ new Vessel(3) };
  VesselHandle A2{ new Vessel(4) };
  VesselHandle B{ new Vessel(5) };

  SmallTree()
  {
    VesselTreeIteratorHandle it(tree->preorderIterator());
    it->add(R);
    it->add(A);
    it->add(B);
    ar<ArbitraryTreeIterator<VesselHandle>> a(it->getChild(0));
    a->add(A1);
    a->add(A2);
  }

  /** An iterator standing on the node holding v (found in preorder). */
  VesselTreeIteratorHandle
  at(const VesselHandle & v) const
  {
    VesselTreeIteratorHandle it(tree->preorderIterator());
    while (it->hasNext())
    {
      if (it->next() == v)
      {
        return it;
      }
    }
    return VesselTreeIteratorHandle();
  }
};

inline std::string
nameOf(const VesselHandle & v)
{
  static const std::map<int, std::string> names{ { 1, "R" }, { 2, "A" }, { 3, "A1" }, { 4, "A2" }, { 5, "B" } };
  if (!v)
  {
    return "null";
  }
  auto it = names.find(v->getId());
  return it == names.end() ? std::to_string(v->getId()) : it->second;
}

/** Names of everything the iterator yields, separated by spaces. */
inline std::string
walk(VesselTreeIterator & it)
{
  std::string out;
  while (it.hasNext())
  {
    out += (out.empty() ? "" : " ") + nameOf(it.next());
  }
  return out;
}

inline std::string
walk(VesselTreeIterator * it)
{
  VesselTreeIteratorHandle owner(it);
  return walk(*owner);
}

/** The shape of a tree in preorder: "R(A(A1 A2) B)". */
inline std::string
shapeOf(const Node<VesselHandle> * n)
{
  if (!n)
  {
    return "";
  }
  std::string out = nameOf(n->get());
  if (n->countChildren() > 0)
  {
    out += "(";
    for (int i = 0; i < n->countChildren(); ++i)
    {
      out += (i ? " " : "") + (n->getChild(i) ? shapeOf(n->getChild(i)) : std::string("_"));
    }
    out += ")";
  }
  return out;
}

inline std::string
shapeOf(VesselTree & tree)
{
  VesselTreeIteratorHandle it(tree.preorderIterator());
  return shapeOf(it->node());
}

/** Records every change notification with the place it names. */
class RecordingListener : public VesselTree::TreeChangeListener
{
public:
  void
  treeChanged(VesselTreeIterator & it) override
  {
    places.push_back(it.isValid() ? nameOf(it.get()) : "invalid");
  }
  std::vector<std::string> places;
};

/** A chain of n vessels (ids 0 .. n-1), each the only child of the one before. */
inline VesselTreeHandle
makeChain(int n)
{
  auto * root = new LinkedNode<VesselHandle>(VesselHandle(new Vessel(0)), nullptr);
  Node<VesselHandle> * last = root;
  for (int i = 1; i < n; ++i)
  {
    auto * next = new LinkedNode<VesselHandle>(VesselHandle(new Vessel(i)), last);
    last->addChild(next);
    last = next;
  }
  return VesselTreeHandle(new LinkedVesselTree(root, false));
}
} // namespace treetest
} // namespace vemo

#endif
