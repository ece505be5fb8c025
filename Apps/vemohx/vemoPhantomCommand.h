#ifndef vemoPhantomCommand_h
#define vemoPhantomCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx phantom --out DIR [--seed N] [--size small|medium|large]`. */
class PhantomCommand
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
