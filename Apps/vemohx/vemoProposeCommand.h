/*
 * Declares `vemohx propose`, whose Run hands the plane case to the private RunPlane.
 */
#ifndef vemoProposeCommand_h
#define vemoProposeCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
class CommandLine;

/** `vemohx propose`: see PrintHelp. */
class ProposeCommand
{
public:
  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);

private:
  // Receives the command line that Run has already parsed.
  static int
  RunPlane(const CommandLine & line, std::ostream & out);
};
} // namespace vemo

#endif
