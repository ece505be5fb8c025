#ifndef vemoWalkTreeIterator_h
#define vemoWalkTreeIterator_h

#include <memory>

#include "vemoAbstractLinkedTreeIterator.h"
#include "vemoArbitraryTreeIterator.h"

namespace vemo
{
/** An iterator that can be steered up and down the tree and takes the elements
 * of its walk from an inner iterator of kind preorder, postorder, level order,
 * child or root. Its kind is the inner iterator's. */
template<class T>
class WalkTreeIterator
  : public AbstractLinkedTreeIterator<T>
  , public ArbitraryTreeIterator<T>
{
public:
  using NodeType = Node<T>;
  using Base = AbstractLinkedTreeIterator<T>;

  /** Stands on start with an inner iterator of the given kind made there;
   * throws a new IllegalArgumentException for a kind it cannot walk. */
  WalkTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree, int kind, int levelLimit)
    : Base(start, rootSlot, tree)
    , m_LevelLimit(levelLimit)
    , m_Inner(Base::make(kind, start, rootSlot, tree, levelLimit))
  {
  }

  /** Stands on it's node with an inner iterator of it's kind; a level-order
   * iterator passes its maximum level on as the level limit. */
  explicit WalkTreeIterator(const TreeIterator<T> & it)
    : WalkTreeIterator(it.node(), &it.root(), it.getTree(), it.getType(), levelLimitOf(it))
  {
  }

  WalkTreeIterator(const WalkTreeIterator & other)
    : TreeIterator<T>(other)
    , Base(other)
    , ArbitraryTreeIterator<T>(other)
    , m_LevelLimit(other.m_LevelLimit)
    , m_Inner(other.m_Inner ? dynamic_cast<Base *>(other.m_Inner->clone()) : nullptr)
  {
  }

  int
  getType() const override
  {
    return m_Inner ? m_Inner->getType() : TIK_None;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new WalkTreeIterator(*this);
  }

  int
  levelLimit() const override
  {
    return m_LevelLimit;
  }

  bool
  gotoChild(int i) override
  {
    if (!this->m_Current)
    {
      throw NoSuchElementException();
    }
    NodeType * child = this->m_Current->getChild(i);
    if (!child)
    {
      return false;
    }
    this->m_Current = child;
    this->m_Lookahead = findNext();
    return true;
  }

  bool
  gotoParent() override
  {
    if (!this->m_Current)
    {
      throw NoSuchElementException();
    }
    NodeType * parent = this->m_Current->getParent();
    if (!parent)
    {
      return false;
    }
    this->m_Current = parent;
    const int kind = getType();
    if (kind == TIK_Child || kind == TIK_Root || kind == TIK_Levelorder)
    {
      remakeInner(kind);
    }
    this->m_Lookahead = findNext();
    return true;
  }

  bool
  add(T v) override
  {
    const bool makesRoot = !this->m_Current && !*this->m_RootSlot;
    const bool added = Base::add(std::move(v));
    if (makesRoot && added)
    {
      remakeInner(m_Inner ? m_Inner->getType() : TIK_Preorder);
    }
    return added;
  }
  using Base::add;

protected:
  /** The inner iterator advanced once; its new position follows. */
  NodeType *
  findNext() override
  {
    return m_Inner && m_Inner->hasNext() ? m_Inner->advance() : nullptr;
  }

private:
  static int
  levelLimitOf(const TreeIterator<T> & it)
  {
    auto * linked = dynamic_cast<const Base *>(&it);
    return linked ? linked->levelLimit() : 0;
  }

  void
  remakeInner(int kind)
  {
    m_Inner.reset(Base::make(kind, this->m_Current, this->m_RootSlot, this->m_Tree, m_LevelLimit));
  }

  int m_LevelLimit;
  std::unique_ptr<Base> m_Inner;
};
} // namespace vemo

#endif
