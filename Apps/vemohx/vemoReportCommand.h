/*
 * Declares the static entry points of `vemohx report`: the summary, the help text and Run over its
 * arguments.
 */
#ifndef vemoReportCommand_h
#define vemoReportCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx report`: see PrintHelp. */
class ReportCommand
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
