#ifndef vemoUsageError_h
#define vemoUsageError_h

#include <stdexcept>
#include <string>
#include <utility>

namespace vemo
{
/** A wrong command line: the program prints the message and exits with 2.
 *
 * Takes the message and what kind of mistake it is, with the argument at
 * fault for the parser's own errors (an unknown option, a missing value),
 * so that a program can word those in its own way. */
class UsageError : public std::runtime_error
{
public:
  enum class Kind
  {
    /** A value that does not fit, a missing or conflicting option. */
    Other,
    UnknownOption,
    MissingValue,
    RepeatedOption,
    InlineValue
  };

  explicit UsageError(const std::string & message, Kind kind = Kind::Other, std::string argument = std::string())
    : std::runtime_error(message)
    , m_Kind(kind)
    , m_Argument(std::move(argument))
  {
  }

  Kind
  GetKind() const
  {
    return m_Kind;
  }
  /** The option at fault as it was written; empty for Kind::Other. */
  const std::string &
  GetArgument() const
  {
    return m_Argument;
  }

private:
  Kind m_Kind;
  std::string m_Argument;
};
} // namespace vemo

#endif
