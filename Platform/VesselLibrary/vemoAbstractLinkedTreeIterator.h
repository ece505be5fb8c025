#ifndef vemoAbstractLinkedTreeIterator_h
#define vemoAbstractLinkedTreeIterator_h

#include "vemoArbitraryTreeIterator.h"
#include "vemoNoSuchElementException.h"
#include "vemoTreeIterator.h"

namespace vemo
{
/** Everything that the iterators over a LinkedTree share: the position
 * (current node and the node the next step yields), the tree's root slot, the
 * tree, and all editing operations. Each walking order only says which node
 * follows (findNext) and where it starts.
 *
 * Operations that need a valid iterator (get, set, isLeaf, children) give a
 * neutral result on an invalid one instead of touching a null node. */
template<class T>
class AbstractLinkedTreeIterator : public virtual TreeIterator<T>
{
public:
  using NodeType = Node<T>;

  bool
  hasNext() override;
  T
  next() override;
  bool
  remove() override;
  bool
  add(T v) override;
  bool
  add(Tree<T> & t) override;
  bool
  add(int i, T v) override;
  bool
  isValid() const override;
  T
  get() const override;
  Tree<T> *
  getSubTree() override;
  bool
  isLeaf() const override;
  bool
  isRoot() const override;
  T
  set(T v) override;
  bool
  removeChild(int i) override;
  bool
  hasChild(int i) const override;
  int
  childPosition(const T & v) const override;
  int
  countChildren() const override;
  bool
  hasParent() const override;
  bool
  disconnect() override;
  TreeIterator<T> *
  children() override;
  TreeIterator<T> *
  parents() override;
  ArbitraryTreeIterator<T> *
  getChild(int i) override;
  int
  count() override;
  NodeType *
  node() const override;
  NodeType *&
  root() const override;
  Tree<T> *
  getTree() const override;
  TreeIterator<T> &
  operator=(const TreeIterator<T> & other) override;

  /** Moves one step like next() without making a copy of the value; the new
   * current node, or null at the end. */
  NodeType *
  advance();

  /** Level limit that a walk iterator made from this iterator passes on to a
   * level-order inner iterator. */
  virtual int
  levelLimit() const
  {
    return 0;
  }

  /** First node of n's subtree in postorder: down the first non-empty child
   * slot until a node without children. */
  static NodeType *
  leftmostLeaf(NodeType * n);
  /** First non-empty child slot of n, or null. */
  static NodeType *
  firstChild(const NodeType * n);
  /** The next non-empty slot after n among its parent's children, or null. */
  static NodeType *
  nextSibling(const NodeType * n);

  /** A new iterator of the given kind (preorder, postorder, level order, child,
   * root) made at start; throws a new IllegalArgumentException for any other kind. */
  static AbstractLinkedTreeIterator *
  make(int kind, NodeType * start, NodeType ** rootSlot, Tree<T> * tree, int levelLimit);

protected:
  AbstractLinkedTreeIterator(NodeType * current, NodeType ** rootSlot, Tree<T> * tree)
    : m_Current(current)
    , m_RootSlot(rootSlot)
    , m_Tree(tree)
  {
  }
  AbstractLinkedTreeIterator(const AbstractLinkedTreeIterator &) = default;

  /** The node that follows current in this walking order, or null. */
  virtual NodeType *
  findNext() = 0;

  void
  notify();
  void
  notifyAt(NodeType * n);

  NodeType * m_Current = nullptr;
  NodeType * m_Lookahead = nullptr;
  NodeType ** m_RootSlot = nullptr;
  Tree<T> * m_Tree = nullptr;
};
} // namespace vemo

#endif
