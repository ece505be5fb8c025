#ifndef vemoTreeIterator_h
#define vemoTreeIterator_h

#include "vemoIterator.h"
#include "vemoNode.h"
#include "vemoTree.h"

namespace vemo
{
/** Kinds of tree iterators, as answered by TreeIterator::getType(). */
enum TreeIteratorKind : int
{
  TIK_None = 0,
  TIK_Preorder = 1,
  TIK_Inorder = 2,
  TIK_Postorder = 3,
  TIK_Levelorder = 4,
  TIK_Child = 5,
  TIK_Root = 6,
  TIK_Leaf = 7
};

/** Walks a tree and is the place where nodes are added, replaced and removed.
 *
 * Every iterator returned by an operation is newly allocated and owned by the
 * caller. */
template<class T>
class TreeIterator : public Iterator<T>
{
public:
  ~TreeIterator() override = default;

  bool
  hasNext() override = 0;
  T
  next() override = 0;
  bool
  remove() override = 0;
  virtual bool
  add(T v) = 0;
  virtual bool
  add(Tree<T> & t) = 0;
  virtual bool
  add(int i, T v) = 0;
  virtual bool
  isValid() const = 0;
  virtual T
  get() const = 0;
  virtual Tree<T> *
  getSubTree() = 0;
  virtual bool
  isLeaf() const = 0;
  virtual bool
  isRoot() const = 0;
  virtual int
  getType() const = 0;
  virtual T
  set(T v) = 0;
  virtual bool
  removeChild(int i) = 0;
  virtual bool
  hasChild(int i) const = 0;
  virtual int
  childPosition(const T & v) const = 0;
  virtual int
  countChildren() const = 0;
  virtual bool
  hasParent() const = 0;
  virtual bool
  disconnect() = 0;
  virtual TreeIterator *
  children() = 0;
  virtual TreeIterator *
  parents() = 0;
  virtual ArbitraryTreeIterator<T> *
  getChild(int i) = 0;
  virtual int
  count() = 0;
  virtual TreeIterator *
  clone() const = 0;
  virtual Node<T> *
  node() const = 0;
  /** The root pointer of the iterated tree (the iterator sees a new root). */
  virtual Node<T> *&
  root() const = 0;
  virtual Tree<T> *
  getTree() const = 0;
  /** Takes over the position and the tree of another iterator. */
  virtual TreeIterator &
  operator=(const TreeIterator &)
  {
    return *this;
  }

protected:
  TreeIterator() = default;
  TreeIterator(const TreeIterator &) = default;
};
} // namespace vemo

#endif
