#ifndef vemoTree_h
#define vemoTree_h

#include <iosfwd>

namespace vemo
{
template<class T>
class TreeIterator;
template<class T>
class ArbitraryTreeIterator;

/** An n-ary tree of values of type T (normally ar<Vessel> handles).
 *
 * Trees are shared by handle (ar<Tree<T>>). Walking and editing go through
 * iterators; every iterator factory returns a new object that the caller owns,
 * normally by putting it into an ar<TreeIterator<T>>. Refusals are reported by
 * false results; tree operations do not throw. */
template<class T>
class Tree
{
public:
  /** Told of structural changes made through the tree or its iterators, after
   * the change, with an iterator standing at the place of the change. */
  class TreeChangeListener
  {
  public:
    virtual ~TreeChangeListener() = default;
    virtual void
    treeChanged(TreeIterator<T> & it) = 0;
  };

  virtual ~Tree() = default;

  virtual bool
  setRoot(T v) = 0;
  virtual bool
  contains(const T & v) = 0;
  virtual int
  count() = 0;
  virtual bool
  operator==(Tree & other) = 0;
  virtual bool
  isLeaf(const T & v) = 0;
  virtual bool
  isRoot(const T & v) = 0;
  virtual void
  clear() = 0;
  virtual bool
  setRoot(TreeIterator<T> & it) = 0;
  virtual bool
  swap(TreeIterator<T> & a, TreeIterator<T> & b) = 0;
  virtual TreeIterator<T> *
  preorderIterator(TreeIterator<T> & it) = 0;
  virtual TreeIterator<T> *
  preorderIterator() = 0;
  virtual TreeIterator<T> *
  postorderIterator(TreeIterator<T> & it) = 0;
  virtual TreeIterator<T> *
  postorderIterator() = 0;
  virtual TreeIterator<T> *
  inorderIterator(TreeIterator<T> & it) = 0;
  virtual TreeIterator<T> *
  inorderIterator() = 0;
  virtual TreeIterator<T> *
  leafIterator() = 0;
  virtual TreeIterator<T> *
  leafIterator(TreeIterator<T> & it) = 0;
  virtual TreeIterator<T> *
  levelorderIterator(TreeIterator<T> & it, int maxLevel) = 0;
  virtual TreeIterator<T> *
  levelorderIterator(int maxLevel) = 0;
  virtual TreeIterator<T> *
  levelorderIterator(TreeIterator<T> & it, int minLevel, int maxLevel) = 0;
  virtual TreeIterator<T> *
  levelorderIterator(int minLevel, int maxLevel) = 0;
  virtual ArbitraryTreeIterator<T> *
  getArbitraryTreeIterator(TreeIterator<T> & it) = 0;
  virtual ArbitraryTreeIterator<T> *
  getArbitraryTreeIterator() = 0;
  virtual std::ostream &
  writeStream(std::ostream & os) const = 0;
  virtual std::istream &
  readStream(std::istream & is) = 0;
  virtual bool
  addTreeChangeListener(TreeChangeListener * listener) = 0;
  virtual bool
  removeTreeChangeListener(TreeChangeListener * listener) = 0;
  virtual void
  informTreeChangeListener(TreeIterator<T> & it) = 0;

protected:
  Tree() = default;
  Tree(const Tree &) = delete;
  Tree &
  operator=(const Tree &) = delete;
};
} // namespace vemo

#endif
