#ifndef vemoValidateCommand_h
#define vemoValidateCommand_h

#include <iosfwd>
#include <string>
#include <vector>

namespace vemo
{
/** `vemohx validate --reference DIR [--input DIR] [--rectified] [--save-surfaces]`:
 * the reconstruction validation run on a data storage of its own. Warnings
 * that the workbench shows in message boxes are printed as
 * "vemohx: warning: ..." lines. Exit status 0 when the run completed (also
 * when datasets were skipped), 1 when no criterion folder was found. */
class ValidateCommand
{
public:
  static const char *
  Summary();
  static void
  PrintHelp(std::ostream & out);
  /** Warnings go to standard error. */
  static int
  Run(const std::vector<std::string> & arguments, std::ostream & out);
};
} // namespace vemo

#endif
