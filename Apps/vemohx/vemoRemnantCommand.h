/*
 * Declares the static entry points of `vemohx remnant`: the summary, the help text and Run over
 * its arguments.
 */
#ifndef vemoRemnantCommand_h
#define vemoRemnantCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx remnant`: see PrintHelp. */
class RemnantCommand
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
