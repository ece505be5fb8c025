#ifndef vemoIllegalArgumentException_h
#define vemoIllegalArgumentException_h

namespace vemo
{
/** Thrown as a pointer to a new object (the catcher deletes it) when a walk
 * iterator is asked for with an iterator kind it cannot walk. */
class IllegalArgumentException
{
};
} // namespace vemo

#endif
