/*
 * Yields leaves by driving its own preorder iterator over the same start and root slot, skipping
 * nodes that have a first child.
 */
#ifndef vemoLeafTreeIterator_h
#define vemoLeafTreeIterator_h

#include <memory>

#include "vemoPreorderTreeIterator.h"

namespace vemo
{
/** Walks the leaves in preorder, at or after the start node. */
template<class T>
class LeafTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  LeafTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(start, rootSlot, tree)
    , m_Preorder(std::make_unique<PreorderTreeIterator<T>>(start, rootSlot, tree))
  {
    // Primes the lookahead with the first leaf instead of the start node.
    this->m_Lookahead = findNext();
  }

  // The inner preorder walk is copied too, so a clone resumes from the same place on its own.
  LeafTreeIterator(const LeafTreeIterator & other)
    : TreeIterator<T>(other)
    , AbstractLinkedTreeIterator<T>(other)
    , m_Preorder(std::make_unique<PreorderTreeIterator<T>>(*other.m_Preorder))
  {
  }

  int
  getType() const override
  {
    return TIK_Leaf;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new LeafTreeIterator(*this);
  }

protected:
  NodeType *
  findNext() override
  {
    NodeType * n = m_Preorder->advance();
    // Once the preorder walk has nothing left, n is returned as it stands.
    while (n && AbstractLinkedTreeIterator<T>::firstChild(n) && m_Preorder->hasNext())
    {
      n = m_Preorder->advance();
    }
    return n;
  }

private:
  std::unique_ptr<PreorderTreeIterator<T>> m_Preorder;
};
} // namespace vemo

#endif
