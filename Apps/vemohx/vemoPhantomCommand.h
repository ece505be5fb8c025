#ifndef vemoPhantomCommand_h
#define vemoPhantomCommand_h

#include <iosfwd>
#include <string>
#include <vector>

#include "vemoPhantomCase.h"

namespace vemo
{
class CommandLine;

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

  /** The phantom settings of "--seed N" and "--size small|medium|large". */
  static PhantomParameters
  ParametersFrom(const CommandLine & line);

  /** Writes liver.nii.gz, tumor.nii.gz, portal.ves, hepatic.ves,
   * portal_mask.nii.gz, hepatic_mask.nii.gz and case.json into the folder
   * (created when missing). */
  static void
  WriteCase(const PhantomCase & phantom, const std::string & directory);
};
} // namespace vemo

#endif
