#ifndef vemoTreeStreamError_h
#define vemoTreeStreamError_h

#include <stdexcept>
#include <string>

namespace vemo
{
/** Thrown by the tree input operator when the stream does not hold a readable
 * tree; the message says what was wrong and where. */
class TreeStreamError : public std::runtime_error
{
public:
  explicit TreeStreamError(const std::string & message)
    : std::runtime_error(message)
  {
  }
};
} // namespace vemo

#endif
