#ifndef vemoNode_h
#define vemoNode_h

#include <iosfwd>

namespace vemo
{
/** A node of an n-ary tree holding one value of type T (normally a handle).
 *
 * Children sit in ordered slots; a slot may be empty (null) after a child was
 * placed beyond the end of the list. Parent pointers are set by whoever creates
 * a child, never by adding it. */
template<class T>
class Node
{
public:
  virtual ~Node() = default;

  /** Copy of the node's value. */
  virtual T
  get() const = 0;
  /** Stores v and returns the previous value. */
  virtual T
  set(T v) = 0;
  /** Child in slot i; null for an empty slot or an index out of range. */
  virtual Node *
  getChild(int i) const = 0;
  virtual Node *
  getParent() const = 0;
  /** Sets the parent pointer only; the parent's child list is not touched. */
  virtual void
  setParent(Node * parent) = 0;
  virtual bool
  hasChildren() const = 0;
  virtual bool
  hasParent() const = 0;
  /** Number of child slots, empty ones included. */
  virtual int
  countChildren() const = 0;
  /** Takes the first occurrence of c out of the child list (later children move
   * forward); c is neither deleted nor given a new parent. */
  virtual bool
  remove(Node * c) = 0;
  /** Puts newChild into the slot of the first occurrence of oldChild. */
  virtual bool
  replaceChild(Node * oldChild, Node * newChild) = 0;
  virtual int
  childPosition(const Node * c) const = 0;
  /** Slot of the first child whose value is identical to v; -1 when absent. */
  virtual int
  childPosition(const T & v) const = 0;
  virtual void
  addChild(Node * c) = 0;
  /** Places c at slot i: pads with empty slots beyond the end, appends at the
   * end, and otherwise deletes the child in slot i (with its subtree). */
  virtual void
  addChild(int i, Node * c) = 0;
  /** Writes the node and its subtree in the tree stream form at the given indent. */
  virtual std::ostream &
  writeStream(std::ostream & os, int indent) const = 0;
  /** Reads the node and its subtree from the tree stream. */
  virtual std::istream &
  readStream(std::istream & is) = 0;

protected:
  Node() = default;
  Node(const Node &) = delete;
  Node &
  operator=(const Node &) = delete;
};
} // namespace vemo

#endif
