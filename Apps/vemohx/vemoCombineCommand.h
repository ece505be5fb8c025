/*
 * Declares the static entry points of `vemohx combine`: its one-line summary, its help text, and
 * Run, which returns the exit status.
 */
#ifndef vemoCombineCommand_h
#define vemoCombineCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx combine`: see PrintHelp. */
class CombineCommand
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
