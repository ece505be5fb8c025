/*
 * Declares the static entry points of `vemohx pick`: a one-line summary, the help text, and Run
 * over its arguments and an output stream.
 */
#ifndef vemoPickCommand_h
#define vemoPickCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx pick`: see PrintHelp. */
class PickCommand
{
public:
  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
