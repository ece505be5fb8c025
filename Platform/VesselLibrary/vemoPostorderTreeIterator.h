/*
 * Walks a subtree in postorder. From each node it goes to the leftmost leaf of the next sibling,
 * or else up to the parent, and it ends after the node in the root slot.
 */
#ifndef vemoPostorderTreeIterator_h
#define vemoPostorderTreeIterator_h

#include "vemoAbstractLinkedTreeIterator.h"

namespace vemo
{
/** Postorder walk: every subtree before its root, starting at the leftmost
 * leaf of the start node. */
template<class T>
class PostorderTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  PostorderTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(AbstractLinkedTreeIterator<T>::leftmostLeaf(start), rootSlot, tree)
  {
    // The start was already lowered to its leftmost leaf, so priming the lookahead with it makes
    // the first next() yield that leaf.
    this->m_Lookahead = this->m_Current;
  }

  int
  getType() const override
  {
    return TIK_Postorder;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new PostorderTreeIterator(*this);
  }

protected:
  NodeType *
  findNext() override
  {
    NodeType * n = this->m_Current;
    // The root slot's node comes last, so reaching it ends the walk even when it has siblings or a
    // parent outside the view.
    if (!n || n == *this->m_RootSlot)
    {
      return nullptr;
    }
    if (NodeType * sibling = AbstractLinkedTreeIterator<T>::nextSibling(n))
    {
      return AbstractLinkedTreeIterator<T>::leftmostLeaf(sibling);
    }
    return n->getParent();
  }
};
} // namespace vemo

#endif
