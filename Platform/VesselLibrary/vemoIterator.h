#ifndef vemoIterator_h
#define vemoIterator_h

namespace vemo
{
/** A walk over values of type T. */
template<class T>
class Iterator
{
public:
  virtual ~Iterator() = default;
  virtual bool
  hasNext() = 0;
  /** Moves on and returns the new current value; throws NoSuchElementException
   * at the end. */
  virtual T
  next() = 0;
  virtual bool
  remove() = 0;
};
} // namespace vemo

#endif
