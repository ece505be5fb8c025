/*
 * Declares the convert subcommand's three static entry points, Summary, PrintHelp and Run, in the
 * same shape as the other vemohx commands.
 */
#ifndef vemoConvertCommand_h
#define vemoConvertCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx convert`: see PrintHelp. */
class ConvertCommand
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
