/*
 * Declares the info subcommand's three static entry points, Summary, PrintHelp and Run, in the
 * same shape as the other vemohx commands.
 */
#ifndef vemoInfoCommand_h
#define vemoInfoCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx info`: see PrintHelp. */
class InfoCommand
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
