#ifndef vemoLinkedNode_h
#define vemoLinkedNode_h

#include <algorithm>
#include <istream>
#include <ostream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vemoNode.h"
#include "vemoStreamScanner.h"

namespace vemo
{
/** Reads one node value of the tree stream. Value types with a record format of
 * their own overload this (found by argument-dependent lookup) to report what
 * was wrong with a malformed record. */
template<class V>
bool
readTreeValue(std::istream & is, V & value, std::string & error)
{
  if (is >> value)
  {
    return true;
  }
  error = "unreadable node value";
  return false;
}

/** Indent of the nodes at nesting level 32 and deeper (the root, level 0, is
 * written at indent 1, each level adds 2, and a node's lines start with three
 * spaces per indent). Deeper levels are written at this indent, so that the
 * size of a tree stream stays linear in the number of nodes however deeply
 * they nest; the indentation carries no information. */
constexpr long long MaximumTreeStreamIndent = 65;

/** Writes n spaces of tree stream indentation. */
inline void
writeTreeIndent(std::ostream & os, long long n)
{
  static const std::string spaces(4096, ' ');
  while (n > 0 && os)
  {
    const long long chunk = std::min<long long>(n, static_cast<long long>(spaces.size()));
    os.write(spaces.data(), static_cast<std::streamsize>(chunk));
    n -= chunk;
  }
}

/** Tree node with a value, a parent pointer and an ordered list of child slots.
 *
 * Deleting a node takes it out of its parent's child list and deletes its whole
 * subtree. Depth comes from data (a file may nest vessels arbitrarily deep), so
 * deleting, writing and reading never recurse: they walk with explicit stacks.
 * Width comes from data as well: a node remembers its slot in the child list it
 * was put into, so that finding a child's position (and so every sibling step
 * of the iterators) takes constant time instead of a scan of the list. */
template<class T>
class LinkedNode : public Node<T>
{
public:
  using NodeType = Node<T>;

  LinkedNode(T value, NodeType * parent)
    : m_Value(std::move(value))
    , m_Parent(parent)
  {
  }

  ~LinkedNode() override
  {
    if (m_Parent)
    {
      m_Parent->remove(this);
      m_Parent = nullptr;
    }
    // Last child first, each subtree bottom-up: a node is deleted only after
    // its children have been taken out of it, so no destructor recurses.
    std::vector<LinkedNode *> path{ this };
    while (!path.empty())
    {
      LinkedNode * n = path.back();
      if (n->m_Children.empty())
      {
        path.pop_back();
        if (n != this)
        {
          delete n;
        }
        continue;
      }
      NodeType * child = n->m_Children.back();
      n->m_Children.pop_back();
      if (!child)
      {
        continue;
      }
      child->setParent(nullptr);
      if (LinkedNode * linked = asLinked(child))
      {
        path.push_back(linked);
      }
      else
      {
        delete child;
      }
    }
  }

  /** n as a LinkedNode when it is exactly one (a type test much cheaper than
   * dynamic_cast, which matters when whole trees are walked); null otherwise. */
  static LinkedNode *
  asLinked(NodeType * n)
  {
    return n && typeid(*n) == typeid(LinkedNode) ? static_cast<LinkedNode *>(n) : nullptr;
  }
  static const LinkedNode *
  asLinked(const NodeType * n)
  {
    return n && typeid(*n) == typeid(LinkedNode) ? static_cast<const LinkedNode *>(n) : nullptr;
  }

  /** The value without copying the handle. */
  const T &
  value() const
  {
    return m_Value;
  }

  T
  get() const override
  {
    return m_Value;
  }

  T
  set(T v) override
  {
    std::swap(m_Value, v);
    return v;
  }

  NodeType *
  getChild(int i) const override
  {
    if (i < 0 || i >= countChildren())
    {
      return nullptr;
    }
    return m_Children[static_cast<std::size_t>(i)];
  }

  NodeType *
  getParent() const override
  {
    return m_Parent;
  }

  void
  setParent(NodeType * parent) override
  {
    m_Parent = parent;
  }

  bool
  hasChildren() const override
  {
    return !m_Children.empty();
  }

  bool
  hasParent() const override
  {
    return m_Parent != nullptr;
  }

  int
  countChildren() const override
  {
    return static_cast<int>(m_Children.size());
  }

  bool
  remove(NodeType * c) override
  {
    const int position = childPosition(c);
    if (position < 0)
    {
      return false;
    }
    m_Children.erase(m_Children.begin() + position);
    for (std::size_t i = static_cast<std::size_t>(position); i < m_Children.size(); ++i)
    {
      noteSlot(m_Children[i], i);
    }
    return true;
  }

  bool
  replaceChild(NodeType * oldChild, NodeType * newChild) override
  {
    auto it = std::find(m_Children.begin(), m_Children.end(), oldChild);
    if (it == m_Children.end())
    {
      return false;
    }
    *it = newChild;
    noteSlot(newChild, static_cast<std::size_t>(it - m_Children.begin()));
    return true;
  }

  int
  childPosition(const NodeType * c) const override
  {
    // The slot the child remembers, when it still holds the child; otherwise
    // (a child that is no LinkedNode, or was moved by hand) a scan.
    if (const LinkedNode * linked = asLinked(c))
    {
      const std::size_t slot = linked->m_Slot;
      if (slot < m_Children.size() && m_Children[slot] == c)
      {
        return static_cast<int>(slot);
      }
    }
    auto it = std::find(m_Children.begin(), m_Children.end(), c);
    return it == m_Children.end() ? -1 : static_cast<int>(it - m_Children.begin());
  }

  int
  childPosition(const T & v) const override
  {
    for (std::size_t i = 0; i < m_Children.size(); ++i)
    {
      if (m_Children[i] && valueOf(m_Children[i]) == v)
      {
        return static_cast<int>(i);
      }
    }
    return -1;
  }

  /** Makes room for n child slots (no slots are added). */
  void
  reserveChildren(int n)
  {
    m_Children.reserve(static_cast<std::size_t>(std::max(n, 0)));
  }

  void
  addChild(NodeType * c) override
  {
    noteSlot(c, m_Children.size());
    m_Children.push_back(c);
  }

  /** A negative index is refused: c is not taken and stays the caller's. */
  void
  addChild(int i, NodeType * c) override
  {
    if (i < 0)
    {
      return;
    }
    const auto index = static_cast<std::size_t>(i);
    noteSlot(c, index);
    if (index > m_Children.size())
    {
      m_Children.resize(index, nullptr);
      m_Children.push_back(c);
    }
    else if (index == m_Children.size())
    {
      m_Children.push_back(c);
    }
    else
    {
      // c takes the slot first, so that the old child, when deleted, does not
      // shift the other children (it is no longer in the list).
      NodeType * old = m_Children[index];
      m_Children[index] = c;
      if (old)
      {
        old->setParent(nullptr);
        delete old;
      }
    }
  }

  std::ostream &
  writeStream(std::ostream & os, int indent) const override
  {
    struct Frame
    {
      const NodeType * node;
      long long indent;
      int nextSlot;
      bool first;
    };
    std::vector<Frame> stack;
    if (beginNode(os, this, indent))
    {
      stack.push_back({ this, indent, 0, true });
    }
    while (!stack.empty() && os)
    {
      Frame & top = stack.back();
      const NodeType * child = nullptr;
      const int slots = top.node->countChildren();
      while (top.nextSlot < slots && !(child = top.node->getChild(top.nextSlot)))
      {
        ++top.nextSlot;
      }
      if (!child)
      {
        os.put('\n');
        writeTreeIndent(os, 3 * top.indent + 3);
        os.write(">\n", 2);
        writeTreeIndent(os, 3 * top.indent);
        stack.pop_back();
        continue;
      }
      ++top.nextSlot;
      if (!top.first)
      {
        os.write("|\n", 2);
      }
      top.first = false;
      const long long childIndent = std::max(top.indent, std::min(top.indent + 2, MaximumTreeStreamIndent));
      if (beginNode(os, child, childIndent))
      {
        stack.push_back({ child, childIndent, 0, true });
      }
    }
    return os;
  }

  std::istream &
  readStream(std::istream & is) override
  {
    std::string error;
    readSubtree(is, this, error);
    return is;
  }

  /** Reads the value and the subtree of node from the tree stream. On a
   * malformed or truncated stream: false with a description in error; the
   * stream is marked failed and the nodes read so far stay below node. */
  static bool
  readSubtree(std::istream & is, LinkedNode * node, std::string & error)
  {
    StreamScanner scanner(is);
    std::vector<LinkedNode *> open;
    LinkedNode * current = node;
    while (true)
    {
      if (!readTreeValue(is, current->m_Value, error))
      {
        return failed(scanner, error);
      }
      int c = scanner.nextNonSpace();
      if (c == '<')
      {
        open.push_back(current);
      }
      else if (c == StreamScanner::traits::eof())
      {
        error = "the stream ends after a node value; expected \"-\" or \"<\"";
        return failed(scanner, error);
      }
      // Anything else ends the node as a leaf (the writer's "-").

      // After a finished node: read separators until another child follows.
      while (!open.empty())
      {
        if (current != open.back())
        {
          c = scanner.nextNonSpace();
          if (c == StreamScanner::traits::eof())
          {
            error = "the stream ends inside a child list; expected \"|\" or \">\"";
            return failed(scanner, error);
          }
          if (c == '>')
          {
            current = open.back();
            open.pop_back();
            continue;
          }
        }
        break;
      }
      if (open.empty())
      {
        scanner.finish();
        return true;
      }
      LinkedNode * parent = open.back();
      current = new LinkedNode(T(), parent);
      parent->addChild(current);
    }
  }

protected:
  static T
  valueOf(const NodeType * n)
  {
    if (const LinkedNode * linked = asLinked(n))
    {
      return linked->m_Value;
    }
    return n->get();
  }

  /** Writes the start of a node; true when child lines follow. */
  static bool
  beginNode(std::ostream & os, const NodeType * n, long long indent)
  {
    writeTreeIndent(os, 3 * indent);
    if (const LinkedNode * linked = asLinked(n))
    {
      os << linked->m_Value;
    }
    else
    {
      os << n->get();
    }
    os.put(' ');
    bool hasChild = false;
    for (int i = 0, slots = n->countChildren(); i < slots && !hasChild; ++i)
    {
      hasChild = n->getChild(i) != nullptr;
    }
    if (!hasChild)
    {
      os.put('-');
      return false;
    }
    os.put('\n');
    writeTreeIndent(os, 3 * indent + 3);
    os.write("<\n", 2);
    return true;
  }

  /** Lets c remember that it sits in slot i of a child list. */
  static void
  noteSlot(NodeType * c, std::size_t i)
  {
    if (LinkedNode * linked = asLinked(c))
    {
      linked->m_Slot = i;
    }
  }

  static bool
  failed(StreamScanner & scanner, std::string & error)
  {
    if (error.empty())
    {
      error = "unreadable tree stream";
    }
    scanner.setFailed();
    return false;
  }

  T m_Value;
  NodeType * m_Parent;
  std::vector<NodeType *> m_Children;
  /** Slot of this node in the child list it was last put into; a hint that
   * childPosition() checks before it trusts it. */
  std::size_t m_Slot = 0;
};
} // namespace vemo

#endif
