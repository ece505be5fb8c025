#ifndef vemoArbitraryTreeIterator_h
#define vemoArbitraryTreeIterator_h

#include "vemoTreeIterator.h"

namespace vemo
{
/** A tree iterator that can also be steered down to a child and up to the parent. */
template<class T>
class ArbitraryTreeIterator : public virtual TreeIterator<T>
{
public:
  /** Moves to child slot i; false for an empty slot. Throws
   * NoSuchElementException when the iterator is invalid. */
  virtual bool
  gotoChild(int i) = 0;
  /** Moves to the parent; false at a root. Throws NoSuchElementException when
   * the iterator is invalid. */
  virtual bool
  gotoParent() = 0;
};
} // namespace vemo

#endif
