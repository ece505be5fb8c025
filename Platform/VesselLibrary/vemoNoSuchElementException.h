#ifndef vemoNoSuchElementException_h
#define vemoNoSuchElementException_h

namespace vemo
{
/** Thrown (by value) when an iterator is asked to move past its last element
 * or a walk iterator is steered while invalid. */
class NoSuchElementException
{
};
} // namespace vemo

#endif
