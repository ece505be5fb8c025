#ifndef vemoProposeCommand_h
#define vemoProposeCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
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
};
} // namespace vemo

#endif
