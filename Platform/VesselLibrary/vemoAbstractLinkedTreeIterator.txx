#ifndef vemoAbstractLinkedTreeIterator_txx
#define vemoAbstractLinkedTreeIterator_txx

#include <utility>
#include <vector>

#include "vemoAbstractLinkedTreeIterator.h"
#include "vemoLinkedTree.h"

namespace vemo
{
template<class T>
Node<T> *
AbstractLinkedTreeIterator<T>::firstChild(const NodeType * n)
{
  for (int i = 0, slots = n->countChildren(); i < slots; ++i)
  {
    if (NodeType * child = n->getChild(i))
    {
      return child;
    }
  }
  return nullptr;
}

template<class T>
Node<T> *
AbstractLinkedTreeIterator<T>::leftmostLeaf(NodeType * n)
{
  if (!n)
  {
    return nullptr;
  }
  while (NodeType * child = firstChild(n))
  {
    n = child;
  }
  return n;
}

template<class T>
Node<T> *
AbstractLinkedTreeIterator<T>::nextSibling(const NodeType * n)
{
  const NodeType * parent = n->getParent();
  if (!parent)
  {
    return nullptr;
  }
  const int position = parent->childPosition(n);
  if (position < 0)
  {
    return nullptr;
  }
  for (int i = position + 1, slots = parent->countChildren(); i < slots; ++i)
  {
    if (NodeType * sibling = parent->getChild(i))
    {
      return sibling;
    }
  }
  return nullptr;
}

template<class T>
AbstractLinkedTreeIterator<T> *
AbstractLinkedTreeIterator<T>::make(int kind, NodeType * start, NodeType ** rootSlot, Tree<T> * tree, int levelLimit)
{
  switch (kind)
  {
    case TIK_Preorder:
      return new PreorderTreeIterator<T>(start, rootSlot, tree);
    case TIK_Postorder:
      return new PostorderTreeIterator<T>(start, rootSlot, tree);
    case TIK_Levelorder:
      return new LevelorderTreeIterator<T>(start, rootSlot, tree, -1, levelLimit);
    case TIK_Child:
      return new ChildTreeIterator<T>(start, rootSlot, tree);
    case TIK_Root:
      // Like parents(): the walk up starts at the parent.
      return new RootTreeIterator<T>(start ? start->getParent() : nullptr, rootSlot, tree);
    default:
      throw new IllegalArgumentException();
  }
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::hasNext()
{
  if (!m_Lookahead)
  {
    m_Lookahead = findNext();
  }
  return m_Lookahead != nullptr;
}

template<class T>
Node<T> *
AbstractLinkedTreeIterator<T>::advance()
{
  if (!hasNext())
  {
    return nullptr;
  }
  m_Current = m_Lookahead;
  m_Lookahead = findNext();
  return m_Current;
}

template<class T>
T
AbstractLinkedTreeIterator<T>::next()
{
  if (!advance())
  {
    throw NoSuchElementException();
  }
  return m_Current->get();
}

template<class T>
void
AbstractLinkedTreeIterator<T>::notify()
{
  if (m_Tree)
  {
    m_Tree->informTreeChangeListener(*this);
  }
}

template<class T>
void
AbstractLinkedTreeIterator<T>::notifyAt(NodeType * n)
{
  if (m_Tree)
  {
    ar<TreeIterator<T>> at(new PreorderTreeIterator<T>(n, m_RootSlot, m_Tree));
    m_Tree->informTreeChangeListener(*at);
  }
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::remove()
{
  NodeType * n = m_Current;
  if (!n)
  {
    return false;
  }
  m_Current = nullptr;
  m_Lookahead = nullptr;
  if (NodeType * parent = n->getParent())
  {
    parent->remove(n);
    n->setParent(nullptr);
    notifyAt(parent);
  }
  if (n == *m_RootSlot)
  {
    *m_RootSlot = nullptr;
  }
  delete n;
  return true;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::add(T v)
{
  if (m_Current)
  {
    m_Current->addChild(new LinkedNode<T>(std::move(v), m_Current));
    notify();
    return true;
  }
  if (*m_RootSlot || !m_Tree)
  {
    return false;
  }
  const bool added = m_Tree->setRoot(std::move(v));
  m_Current = *m_RootSlot;
  return added;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::add(int i, T v)
{
  if (!m_Current || i < 0)
  {
    return false;
  }
  m_Current->addChild(i, new LinkedNode<T>(std::move(v), m_Current));
  notify();
  return true;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::add(Tree<T> & t)
{
  ar<ArbitraryTreeIterator<T>> source(t.getArbitraryTreeIterator());
  NodeType * sourceRoot = source->node();
  if (!sourceRoot)
  {
    return false;
  }
  const bool treeEmpty = !*m_RootSlot;
  if (!treeEmpty && !m_Current)
  {
    return false;
  }
  // Take the source's shape first: grafting a tree into itself must not walk
  // the nodes it is adding. Entries are in preorder with their parent's index.
  struct Entry
  {
    T value;
    int parent;
  };
  std::vector<Entry> shape;
  {
    std::vector<std::pair<NodeType *, int>> pending{ { sourceRoot, -1 } };
    while (!pending.empty())
    {
      auto [n, parent] = pending.back();
      pending.pop_back();
      const int index = static_cast<int>(shape.size());
      shape.push_back({ n->get(), parent });
      for (int i = n->countChildren() - 1; i >= 0; --i)
      {
        if (NodeType * child = n->getChild(i))
        {
          pending.emplace_back(child, index);
        }
      }
    }
  }

  // Build the copy; each copied node is announced once its subtree is complete.
  std::vector<NodeType *> copies(shape.size(), nullptr);
  std::vector<int> open;
  for (std::size_t i = 0; i < shape.size(); ++i)
  {
    const int parent = shape[i].parent;
    while (!open.empty() && open.back() != parent)
    {
      open.pop_back();
      notify();
    }
    if (parent < 0)
    {
      NodeType * graftParent = treeEmpty ? nullptr : m_Current;
      copies[i] = new LinkedNode<T>(shape[i].value, graftParent);
      if (graftParent)
      {
        graftParent->addChild(copies[i]);
      }
      else
      {
        *m_RootSlot = copies[i];
        m_Current = copies[i];
      }
    }
    else
    {
      NodeType * parentCopy = copies[static_cast<std::size_t>(parent)];
      copies[i] = new LinkedNode<T>(shape[i].value, parentCopy);
      parentCopy->addChild(copies[i]);
    }
    open.push_back(static_cast<int>(i));
  }
  while (!open.empty())
  {
    open.pop_back();
    notify();
  }
  if (treeEmpty)
  {
    notify();
  }
  return true;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::isValid() const
{
  return m_Current != nullptr;
}

template<class T>
T
AbstractLinkedTreeIterator<T>::get() const
{
  return m_Current ? m_Current->get() : T();
}

template<class T>
Tree<T> *
AbstractLinkedTreeIterator<T>::getSubTree()
{
  return new LinkedTree<T>(m_Current, true);
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::isLeaf() const
{
  return m_Current && !m_Current->hasChildren();
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::isRoot() const
{
  return *m_RootSlot && m_Current == *m_RootSlot;
}

template<class T>
T
AbstractLinkedTreeIterator<T>::set(T v)
{
  return m_Current ? m_Current->set(std::move(v)) : T();
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::removeChild(int i)
{
  NodeType * child = hasChild(i) ? m_Current->getChild(i) : nullptr;
  if (!child)
  {
    return false;
  }
  m_Current->remove(child);
  child->setParent(nullptr);
  delete child;
  notify();
  return true;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::hasChild(int i) const
{
  return m_Current && m_Current->getChild(i) != nullptr;
}

template<class T>
int
AbstractLinkedTreeIterator<T>::childPosition(const T & v) const
{
  return m_Current ? m_Current->childPosition(v) : -1;
}

template<class T>
int
AbstractLinkedTreeIterator<T>::countChildren() const
{
  return m_Current ? m_Current->countChildren() : -1;
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::hasParent() const
{
  return m_Current && m_Current->hasParent();
}

template<class T>
bool
AbstractLinkedTreeIterator<T>::disconnect()
{
  NodeType * n = m_Current;
  NodeType * parent = n ? n->getParent() : nullptr;
  if (!parent)
  {
    return false;
  }
  parent->remove(n);
  std::vector<NodeType *> children;
  for (int i = 0, slots = n->countChildren(); i < slots; ++i)
  {
    if (NodeType * child = n->getChild(i))
    {
      children.push_back(child);
    }
  }
  for (NodeType * child : children)
  {
    n->remove(child);
    parent->addChild(child);
    child->setParent(parent);
  }
  // The node left the tree without children; nothing else refers to it.
  n->setParent(nullptr);
  delete n;
  m_Current = nullptr;
  m_Lookahead = nullptr;
  notify();
  return true;
}

template<class T>
TreeIterator<T> *
AbstractLinkedTreeIterator<T>::children()
{
  return new ChildTreeIterator<T>(m_Current, m_RootSlot, m_Tree);
}

template<class T>
TreeIterator<T> *
AbstractLinkedTreeIterator<T>::parents()
{
  return new RootTreeIterator<T>(m_Current ? m_Current->getParent() : nullptr, m_RootSlot, m_Tree);
}

template<class T>
ArbitraryTreeIterator<T> *
AbstractLinkedTreeIterator<T>::getChild(int i)
{
  NodeType * child = m_Current ? m_Current->getChild(i) : nullptr;
  if (!child)
  {
    return nullptr;
  }
  return new WalkTreeIterator<T>(child, m_RootSlot, m_Tree, this->getType(), levelLimit());
}

template<class T>
int
AbstractLinkedTreeIterator<T>::count()
{
  if (!m_Current || !m_Current->hasChildren())
  {
    return 0;
  }
  PreorderTreeIterator<T> walk(m_Current, m_RootSlot, m_Tree);
  int nodes = 0;
  while (walk.advance())
  {
    ++nodes;
  }
  return nodes;
}

template<class T>
Node<T> *
AbstractLinkedTreeIterator<T>::node() const
{
  return m_Current;
}

template<class T>
Node<T> *&
AbstractLinkedTreeIterator<T>::root() const
{
  return *m_RootSlot;
}

template<class T>
Tree<T> *
AbstractLinkedTreeIterator<T>::getTree() const
{
  return m_Tree;
}

template<class T>
TreeIterator<T> &
AbstractLinkedTreeIterator<T>::operator=(const TreeIterator<T> & other)
{
  if (&other != this)
  {
    m_Current = other.node();
    m_RootSlot = &other.root();
    m_Tree = other.getTree();
    auto * linked = dynamic_cast<const AbstractLinkedTreeIterator *>(&other);
    m_Lookahead = linked ? linked->m_Lookahead : nullptr;
  }
  return *this;
}
} // namespace vemo

#endif
