#ifndef vemoRootTreeIterator_h
#define vemoRootTreeIterator_h

#include "vemoAbstractLinkedTreeIterator.h"

namespace vemo
{
/** Walks from a node up through its ancestors to the node in the root slot. */
template<class T>
class RootTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  /** Starts at (and first yields) start, normally the parent of the node whose
   * ancestors are wanted. */
  RootTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(start, rootSlot, tree)
  {
    this->m_Lookahead = start;
  }

  int
  getType() const override
  {
    return TIK_Root;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new RootTreeIterator(*this);
  }

protected:
  NodeType *
  findNext() override
  {
    NodeType * n = this->m_Current;
    if (!n || n == *this->m_RootSlot)
    {
      return nullptr;
    }
    return n->getParent();
  }
};
} // namespace vemo

#endif
