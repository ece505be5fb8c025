#ifndef vemoPreorderTreeIterator_h
#define vemoPreorderTreeIterator_h

#include "vemoAbstractLinkedTreeIterator.h"

namespace vemo
{
/** Preorder walk: a node, then its subtree, then the nodes after it. Started
 * inside a tree it runs to the end of the whole tree; on a subtree view it ends
 * with the view's last node. */
template<class T>
class PreorderTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  PreorderTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(start, rootSlot, tree)
  {
    this->m_Lookahead = start;
  }

  int
  getType() const override
  {
    return TIK_Preorder;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new PreorderTreeIterator(*this);
  }

  /** The node after n in preorder; with stopAtRootLeaf a childless n that is
   * the node in the root slot ends the walk (the inorder kind goes on). */
  static NodeType *
  following(NodeType * n, NodeType * rootNode, bool stopAtRootLeaf)
  {
    using Base = AbstractLinkedTreeIterator<T>;
    if (!n)
    {
      return nullptr;
    }
    if (NodeType * child = Base::firstChild(n))
    {
      return child;
    }
    if (!n->getParent() || (stopAtRootLeaf && n == rootNode))
    {
      return nullptr;
    }
    if (NodeType * sibling = Base::nextSibling(n))
    {
      return sibling;
    }
    for (NodeType * a = n->getParent();; a = a->getParent())
    {
      NodeType * p = a->getParent();
      if (!p || (rootNode && p->childPosition(rootNode) >= 0))
      {
        return nullptr;
      }
      if (NodeType * sibling = Base::nextSibling(a))
      {
        return sibling;
      }
    }
  }

protected:
  NodeType *
  findNext() override
  {
    return following(this->m_Current, *this->m_RootSlot, true);
  }
};
} // namespace vemo

#endif
