/*
 * Declares the `vemohx scene` command as three static functions: its one-line summary, its help
 * text and Run on an argument list.
 */
#ifndef vemoSceneCommand_h
#define vemoSceneCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx scene`: see PrintHelp. */
class SceneCommand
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
