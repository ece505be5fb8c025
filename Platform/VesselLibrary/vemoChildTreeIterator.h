/*
 * Iterates over the occupied child slots of one parent node, in slot order. The constructor primes
 * the base's lookahead with the first occupied slot, and each findNext call resumes from the saved
 * slot counter, so every slot is examined at most once.
 */
#ifndef vemoChildTreeIterator_h
#define vemoChildTreeIterator_h

#include "vemoAbstractLinkedTreeIterator.h"

namespace vemo
{
/** Walks the children of one node in slot order, stepping over empty slots. */
template<class T>
class ChildTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  ChildTreeIterator(NodeType * parent, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(parent, rootSlot, tree)
    , m_Parent(parent)
  {
    this->m_Lookahead = findNext();
  }

  int
  getType() const override
  {
    return TIK_Child;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new ChildTreeIterator(*this);
  }

protected:
  NodeType *
  findNext() override
  {
    // A null parent yields no children at all.
    if (!m_Parent)
    {
      return nullptr;
    }
    while (m_NextSlot < m_Parent->countChildren())
    {
      if (NodeType * child = m_Parent->getChild(m_NextSlot++))
      {
        return child;
      }
    }
    return nullptr;
  }

private:
  int m_NextSlot = 0;
  NodeType * m_Parent;
};
} // namespace vemo

#endif
