#ifndef vemoLevelorderTreeIterator_h
#define vemoLevelorderTreeIterator_h

#include <deque>
#include <utility>

#include "vemoAbstractLinkedTreeIterator.h"

namespace vemo
{
/** Level-order (breadth-first) walk from the tree's root, yielding the nodes
 * whose level lies between a minimum and a maximum (the root has level 0; a
 * minimum of -1 means none). */
template<class T>
class LevelorderTreeIterator : public AbstractLinkedTreeIterator<T>
{
public:
  using NodeType = Node<T>;

  LevelorderTreeIterator(NodeType * start, NodeType ** rootSlot, Tree<T> * tree, int minLevel, int maxLevel)
    : AbstractLinkedTreeIterator<T>(start, rootSlot, tree)
    , m_MinimumLevel(minLevel)
    , m_MaximumLevel(maxLevel)
  {
    if (*rootSlot)
    {
      m_Queue.emplace_back(*rootSlot, 0);
    }
    this->m_Lookahead = findNext();
  }

  int
  getType() const override
  {
    return TIK_Levelorder;
  }

  TreeIterator<T> *
  clone() const override
  {
    return new LevelorderTreeIterator(*this);
  }

  int
  levelLimit() const override
  {
    return m_MaximumLevel;
  }

protected:
  NodeType *
  findNext() override
  {
    // Levels travel with the queued nodes, so that no level is recounted up the tree.
    while (!m_Queue.empty())
    {
      const auto [n, level] = m_Queue.front();
      m_Queue.pop_front();
      for (int i = 0, slots = n->countChildren(); i < slots; ++i)
      {
        if (NodeType * child = n->getChild(i))
        {
          m_Queue.emplace_back(child, level + 1);
        }
      }
      if (level > m_MaximumLevel)
      {
        m_Queue.clear();
        return nullptr;
      }
      if (level >= m_MinimumLevel)
      {
        return n;
      }
    }
    return nullptr;
  }

private:
  int m_MinimumLevel;
  int m_MaximumLevel;
  std::deque<std::pair<NodeType *, int>> m_Queue;
};
} // namespace vemo

#endif
