/*
 * Declares `vemohx smooth` as three static functions: its one-line summary, its help text and Run
 * on the command's arguments.
 */
#ifndef vemoSmoothCommand_h
#define vemoSmoothCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx smooth`: see PrintHelp. */
class SmoothCommand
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
