/*
 * Declares `vemohx screenshots` as three static functions: its one-line summary, its help text and
 * Run on the command's arguments.
 */
#ifndef vemoScreenshotsCommand_h
#define vemoScreenshotsCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx screenshots`: see PrintHelp. */
class ScreenshotsCommand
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
