/*
 * Declares the margin subcommand's three static entry points, Summary, PrintHelp and Run, in the
 * same shape as the other vemohx commands.
 */
#ifndef vemoMarginCommand_h
#define vemoMarginCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx margin`: see PrintHelp. */
class MarginCommand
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
