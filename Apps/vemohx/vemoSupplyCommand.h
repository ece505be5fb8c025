/*
 * Declares `vemohx supply` as three static functions: its one-line summary, its help text and Run
 * on the command's arguments.
 */
#ifndef vemoSupplyCommand_h
#define vemoSupplyCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx supply`: see PrintHelp. */
class SupplyCommand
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
