/*
 * Declares the three entry points that the command table in vemohx.cpp wires into the dispatcher.
 */
#ifndef vemoVolumetryCommand_h
#define vemoVolumetryCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx volumetry`: see PrintHelp. */
class VolumetryCommand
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
