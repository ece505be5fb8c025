#ifndef vemoInorderTreeIterator_h
#define vemoInorderTreeIterator_h

#include "vemoPreorderTreeIterator.h"

namespace vemo
{
/** The preorder walk, except that a subtree view whose root is a leaf goes on
 * to that node's later siblings. */
template<class T>
class InorderTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  InorderTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree)
    : AbstractLinkedTreeIterator<T>(start, rootSlot, tree)
  {
    this->m_Lookahead = start;
  }

  int
  getType() const override
  {
    return TIK_Inorder;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new InorderTreeIterator(*this);
  }

protected:
  NodeType *
  findNext() override
  {
    return PreorderTreeIterator<T>::following(this->m_Current, *this->m_RootSlot, false);
  }
};
} // namespace vemo

#endif
