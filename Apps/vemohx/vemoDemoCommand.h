#ifndef vemoDemoCommand_h
#define vemoDemoCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx demo [--out DIR] [--size small|medium|large] [--seed N]`: a whole
 * planning case from a synthetic liver, end to end. */
class DemoCommand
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
