#ifndef vemoLinkedTree_txx
#define vemoLinkedTree_txx

#include <memory>

#include "vemoLinkedTree.h"

namespace vemo
{
namespace detail
{
/** Whether n holds v, without copying the handle where the node type allows. */
template<class T>
bool
nodeHolds(const Node<T> * n, const T & v)
{
  if (const LinkedNode<T> * linked = LinkedNode<T>::asLinked(n))
  {
    return linked->value() == v;
  }
  return n->get() == v;
}
} // namespace detail

template<class T>
bool
LinkedTree<T>::setRoot(T v)
{
  if (m_Root)
  {
    return false;
  }
  m_Root = new LinkedNode<T>(std::move(v), nullptr);
  ar<TreeIterator<T>> it(preorderIterator());
  informTreeChangeListener(*it);
  return true;
}

template<class T>
bool
LinkedTree<T>::contains(const T & v)
{
  return findInPreorder([&v](const NodeType * n) { return detail::nodeHolds(n, v); }) != nullptr;
}

template<class T>
int
LinkedTree<T>::count()
{
  int nodes = 0;
  findInPreorder(
    [&nodes](const NodeType *)
    {
      ++nodes;
      return false;
    });
  return nodes;
}

template<class T>
bool
LinkedTree<T>::operator==(Tree<T> & other)
{
  ar<TreeIterator<T>> a(preorderIterator());
  ar<TreeIterator<T>> b(other.preorderIterator());
  while (a->hasNext() && b->hasNext())
  {
    if (!(a->next() == b->next()))
    {
      return false;
    }
  }
  return !a->hasNext() && !b->hasNext();
}

template<class T>
bool
LinkedTree<T>::isLeaf(const T & v)
{
  if (m_Root && !m_Root->hasChildren())
  {
    return true;
  }
  const NodeType * found = findInPreorder([&v](const NodeType * n) { return detail::nodeHolds(n, v); });
  return found && !found->hasChildren();
}

template<class T>
bool
LinkedTree<T>::isRoot(const T & v)
{
  return m_Root && detail::nodeHolds<T>(m_Root, v);
}

template<class T>
void
LinkedTree<T>::clear()
{
  NodeType * root = m_Root;
  m_Root = nullptr;
  delete root;
}

template<class T>
bool
LinkedTree<T>::isAncestor(const NodeType * ancestor, const NodeType * n)
{
  for (const NodeType * p = n->getParent(); p; p = p->getParent())
  {
    if (p == ancestor)
    {
      return true;
    }
  }
  return false;
}

template<class T>
bool
LinkedTree<T>::setRoot(TreeIterator<T> & it)
{
  NodeType * n = it.node();
  if (m_IsView || !n || n == m_Root || !m_Root || !isAncestor(m_Root, n))
  {
    return false;
  }
  // Turn every edge on the path from n up to the old root round, bottom-up.
  NodeType * child = n;
  NodeType * parent = n->getParent();
  while (parent)
  {
    NodeType * grandParent = parent->getParent();
    child->addChild(parent);
    parent->remove(child);
    parent->setParent(child);
    child = parent;
    parent = grandParent;
  }
  n->setParent(nullptr);
  m_Root = n;
  return true;
}

template<class T>
bool
LinkedTree<T>::swap(TreeIterator<T> & itA, TreeIterator<T> & itB)
{
  NodeType * a = itA.node();
  NodeType * b = itB.node();
  if (!a || !b)
  {
    return false;
  }
  NodeType * pa = a->getParent();
  NodeType * pb = b->getParent();
  if (!pa && !pb)
  {
    return false;
  }
  if (a == b)
  {
    return true;
  }
  // Exchanging a node with one of its ancestors would make a cycle.
  if (isAncestor(a, b) || isAncestor(b, a))
  {
    return false;
  }
  if (!pb)
  {
    if (b != m_Root)
    {
      return false;
    }
    pa->replaceChild(a, b);
    m_Root = a;
  }
  else if (!pa)
  {
    if (a != m_Root)
    {
      return false;
    }
    pb->replaceChild(b, a);
    m_Root = b;
  }
  else if (pa == pb)
  {
    // Replace the later of the two first, so that each replacement hits the
    // intended (first) occurrence.
    if (pa->childPosition(a) < pa->childPosition(b))
    {
      pa->replaceChild(b, a);
      pa->replaceChild(a, b);
    }
    else
    {
      pa->replaceChild(a, b);
      pa->replaceChild(b, a);
    }
  }
  else
  {
    pa->replaceChild(a, b);
    pb->replaceChild(b, a);
  }
  a->setParent(pb);
  b->setParent(pa);
  return true;
}

template<class T>
std::ostream &
LinkedTree<T>::writeStream(std::ostream & os) const
{
  os.write("KORB-ORN 2000 Tree\n", 19);
  os.write("{ ", 2);
  if (m_Root)
  {
    os.put('\n');
    m_Root->writeStream(os, 1);
  }
  os.write("\n}", 2);
  os.put('\n');
  os.flush();
  return os;
}

template<class T>
std::istream &
LinkedTree<T>::readStream(std::istream & is)
{
  if (m_Root)
  {
    return is;
  }
  m_StreamError.clear();
  std::string error;
  // Owned here until the whole tree is read, also when the stream throws.
  std::unique_ptr<LinkedNode<T>> root;
  StreamScanner scanner(is);
  const auto fail = [&](const std::string & what)
  {
    const long long at = scanner.position();
    m_StreamError = "malformed tree stream";
    if (at >= 0)
    {
      m_StreamError += " (at byte " + std::to_string(at) + ")";
    }
    m_StreamError += ": " + what;
    root.reset();
    scanner.setFailed();
  };

  const std::istream::sentry sentry(is, true);
  if (!sentry)
  {
    fail("the stream is not readable");
    return is;
  }
  // Header: three words and the opening brace, none of them checked.
  constexpr int maxWordLength = 64;
  char word[maxWordLength];
  for (int i = 0; i < 3; ++i)
  {
    const int length = scanner.readWord(word, maxWordLength);
    if (length <= 0)
    {
      fail(length == 0 ? "the stream ends in the header" : "a header word is longer than 64 characters");
      return is;
    }
  }
  if (scanner.nextNonSpace() == StreamScanner::traits::eof())
  {
    fail("the stream ends before the opening brace");
    return is;
  }
  root = std::make_unique<LinkedNode<T>>(T(), nullptr);
  if (!LinkedNode<T>::readSubtree(is, root.get(), error))
  {
    fail(error);
    return is;
  }
  const int length = scanner.readWord(word, maxWordLength);
  if (length <= 0)
  {
    fail(length == 0 ? "the stream ends before the closing brace" : "the closing word is longer than 64 characters");
    return is;
  }
  m_Root = root.release();
  scanner.finish();
  return is;
}
} // namespace vemo

#endif
