#ifndef vemoTreeCommand_h
#define vemoTreeCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx tree ACTION ...`: info, convert, transform, prune, clip and points
 * (see PrintHelp). */
class TreeCommand
{
public:
  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  /** Returns the exit status; throws UsageError or std::exception on failure. */
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
