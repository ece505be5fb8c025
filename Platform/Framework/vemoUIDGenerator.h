#ifndef vemoUIDGenerator_h
#define vemoUIDGenerator_h

#include <string>

namespace vemo
{
/** Makes identifiers: the prefix followed by a random part of the given
 * length, made of digits and lower-case letters.
 *
 * Every identifier is unique within the process: the identifiers given out
 * so far are remembered (process-wide, thread-safe) and a repeated draw is
 * drawn again. */
class UIDGenerator
{
public:
  /** Throws std::invalid_argument for a length of 0. */
  explicit UIDGenerator(const std::string & prefix = "UID_", unsigned int length = 8);

  /** A new identifier. Throws std::runtime_error when no unused identifier
   * of this prefix and length can be found. */
  std::string
  GetUID();

private:
  std::string m_Prefix;
  unsigned int m_Length;
};
} // namespace vemo

#endif
