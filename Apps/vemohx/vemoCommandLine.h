#ifndef vemoCommandLine_h
#define vemoCommandLine_h

#include <string>
#include <vector>

#include "vemoCommandLineParser.h"
#include "vemoImage.h"

namespace vemo
{
/** The command line of one of the host's commands: the framework's
 * CommandLineParser (options anywhere among the positional arguments,
 * "--name=value" for one-value options; unknown options, missing values and
 * repeated options are usage errors), with the host's file arguments:
 * outputs checked against the registered writers, and masks read from an
 * image or one segment of a segmentation. */
class CommandLine : public CommandLineParser
{
public:
  using CommandLineParser::CommandLineParser;

  /** The value of a required option naming an image file to write; a usage
   * error when no registered writer writes images to that name. */
  std::string
  RequireImageOutput(const std::string & name) const;
  /** The same for a vessel tree file (VesselTreeFiles' writers). */
  std::string
  RequireTreeOutput(const std::string & name) const;

  /** The option of every command that reads masks: the segment to use of a
   * segmentation (".seg.nrrd") given as a mask without "#NAME". */
  static const Option SegmentOption;
  /** Lines for a command's help about how masks are named. */
  static const char * const MaskHelp;

  /** The mask named by a required option (MaskFile: "FILE.seg.nrrd#NAME", a
   * segmentation with --segment NAME, or any image file). */
  Image::Pointer
  RequireMask(const std::string & name) const;
  /** The same for an optional mask option; null when it is absent. */
  Image::Pointer
  GetMask(const std::string & name) const;
  /** Every mask of a repeatable one-value option, in the order given. */
  std::vector<Image::Pointer>
  GetMasks(const std::string & name) const;
};
} // namespace vemo

#endif
