#ifndef vemoLinkedTree_h
#define vemoLinkedTree_h

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "vemoAr.h"
#include "vemoChildTreeIterator.h"
#include "vemoIllegalArgumentException.h"
#include "vemoInorderTreeIterator.h"
#include "vemoLeafTreeIterator.h"
#include "vemoLevelorderTreeIterator.h"
#include "vemoLinkedNode.h"
#include "vemoPostorderTreeIterator.h"
#include "vemoPreorderTreeIterator.h"
#include "vemoRootTreeIterator.h"
#include "vemoTree.h"
#include "vemoWalkTreeIterator.h"

namespace vemo
{
/** The tree of linked nodes.
 *
 * A tree owns its nodes, except a view: a tree made by an iterator's
 * getSubTree() shares the nodes of the tree it was taken from and deletes none
 * of them when it goes (clear() on a view still deletes the viewed subtree).
 * Listeners are not owned. */
template<class T>
class LinkedTree : public Tree<T>
{
public:
  using NodeType = Node<T>;
  using TreeChangeListener = typename Tree<T>::TreeChangeListener;

  LinkedTree() = default;

  /** A tree over existing nodes: a view shares them, any other tree takes
   * ownership of root and its subtree. */
  LinkedTree(NodeType * root, bool isView)
    : m_Root(root)
    , m_IsView(isView)
  {
  }

  ~LinkedTree() override
  {
    if (!m_IsView)
    {
      delete m_Root;
    }
  }

  bool
  setRoot(T v) override;
  bool
  contains(const T & v) override;
  int
  count() override;
  bool
  operator==(Tree<T> & other) override;
  bool
  isLeaf(const T & v) override;
  bool
  isRoot(const T & v) override;
  void
  clear() override;
  bool
  setRoot(TreeIterator<T> & it) override;
  bool
  swap(TreeIterator<T> & a, TreeIterator<T> & b) override;

  TreeIterator<T> *
  preorderIterator(TreeIterator<T> & it) override
  {
    return new PreorderTreeIterator<T>(it.node(), &it.root(), it.getTree());
  }
  TreeIterator<T> *
  preorderIterator() override
  {
    return new PreorderTreeIterator<T>(m_Root, &m_Root, this);
  }
  TreeIterator<T> *
  postorderIterator(TreeIterator<T> & it) override
  {
    return new PostorderTreeIterator<T>(it.node(), &it.root(), it.getTree());
  }
  TreeIterator<T> *
  postorderIterator() override
  {
    return new PostorderTreeIterator<T>(m_Root, &m_Root, this);
  }
  TreeIterator<T> *
  inorderIterator(TreeIterator<T> & it) override
  {
    return new InorderTreeIterator<T>(it.node(), &it.root(), it.getTree());
  }
  TreeIterator<T> *
  inorderIterator() override
  {
    return new InorderTreeIterator<T>(m_Root, &m_Root, this);
  }
  TreeIterator<T> *
  leafIterator() override
  {
    return new LeafTreeIterator<T>(m_Root, &m_Root, this);
  }
  TreeIterator<T> *
  leafIterator(TreeIterator<T> & it) override
  {
    return new LeafTreeIterator<T>(it.node(), &it.root(), it.getTree());
  }
  TreeIterator<T> *
  levelorderIterator(TreeIterator<T> & it, int maxLevel) override
  {
    return new LevelorderTreeIterator<T>(it.node(), &it.root(), it.getTree(), -1, maxLevel);
  }
  TreeIterator<T> *
  levelorderIterator(int maxLevel) override
  {
    return new LevelorderTreeIterator<T>(m_Root, &m_Root, this, -1, maxLevel);
  }
  TreeIterator<T> *
  levelorderIterator(TreeIterator<T> & it, int minLevel, int maxLevel) override
  {
    return new LevelorderTreeIterator<T>(it.node(), &it.root(), it.getTree(), minLevel, maxLevel);
  }
  TreeIterator<T> *
  levelorderIterator(int minLevel, int maxLevel) override
  {
    return new LevelorderTreeIterator<T>(m_Root, &m_Root, this, minLevel, maxLevel);
  }
  /** Throws a new IllegalArgumentException for an inorder, leaf or unknown kind. */
  ArbitraryTreeIterator<T> *
  getArbitraryTreeIterator(TreeIterator<T> & it) override
  {
    return new WalkTreeIterator<T>(it);
  }
  ArbitraryTreeIterator<T> *
  getArbitraryTreeIterator() override
  {
    return new WalkTreeIterator<T>(m_Root, &m_Root, this, TIK_Preorder, 0);
  }

  std::ostream &
  writeStream(std::ostream & os) const override;
  std::istream &
  readStream(std::istream & is) override;

  bool
  addTreeChangeListener(TreeChangeListener * listener) override
  {
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end())
    {
      return false;
    }
    m_Listeners.push_back(listener);
    return true;
  }

  bool
  removeTreeChangeListener(TreeChangeListener * listener) override
  {
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it == m_Listeners.end())
    {
      return false;
    }
    m_Listeners.erase(it);
    return true;
  }

  void
  informTreeChangeListener(TreeIterator<T> & it) override
  {
    // A listener may register or remove listeners while it is told.
    const std::vector<TreeChangeListener *> listeners = m_Listeners;
    for (TreeChangeListener * listener : listeners)
    {
      listener->treeChanged(it);
    }
  }

  bool
  isView() const
  {
    return m_IsView;
  }

  /** What was wrong with the stream when the last readStream failed; empty
   * after a successful read. */
  const std::string &
  getStreamError() const
  {
    return m_StreamError;
  }

private:
  /** Walks the tree in preorder and calls visit(node) until it returns true;
   * the node it stopped at, or null. */
  template<class Visit>
  NodeType *
  findInPreorder(Visit visit) const
  {
    for (NodeType * n = m_Root; n; n = PreorderTreeIterator<T>::following(n, m_Root, true))
    {
      if (visit(n))
      {
        return n;
      }
    }
    return nullptr;
  }

  static bool
  isAncestor(const NodeType * ancestor, const NodeType * n);

  NodeType * m_Root = nullptr;
  std::vector<TreeChangeListener *> m_Listeners;
  bool m_IsView = false;
  std::string m_StreamError;
};
} // namespace vemo

#include "vemoAbstractLinkedTreeIterator.txx"
#include "vemoLinkedTree.txx"

#endif
