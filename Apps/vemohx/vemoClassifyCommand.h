/*
 * Declares the static entry points of `vemohx classify`: its one-line summary, its help text, and
 * Run, which returns the exit status.
 */
#ifndef vemoClassifyCommand_h
#define vemoClassifyCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx classify`: see PrintHelp. */
class ClassifyCommand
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
