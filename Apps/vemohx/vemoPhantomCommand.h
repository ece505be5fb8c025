#ifndef vemoPhantomCommand_h
#define vemoPhantomCommand_h

#include <iosfwd>
#include <string>
#include <vector>

#include "vemoPhantomCase.h"
#include "vemoTypes.h"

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
   * portal_mask.nii.gz, hepatic_mask.nii.gz, landmarks.csv (CuttingLandmarks)
   * and case.json into the folder (created when missing). */
  /** Landmarks of a curved cut that takes the tumour with a wide margin: five
   * points on a surface across the liver, normal to x, 15 mm beyond the tumour
   * on the side of the liver's centre, bulging 6 mm further in the middle. */
  static std::vector<Point3D>
  CuttingLandmarks(const PhantomCase & phantom);

  static void
  WriteCase(const PhantomCase & phantom, const std::string & directory);
};
} // namespace vemo

#endif
