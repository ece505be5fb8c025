/*
 * Implements the margin subcommand: Run checks the options, reads the segmentation mask, grows it
 * by the given millimetres with PlanningSteps::SafetyMargin and writes the resulting 8-bit image.
 * Summary and PrintHelp give the description and usage.
 */
#include "vemoMarginCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPlanningSteps.h"

namespace vemo
{
const char *
MarginCommand::Summary()
{
  return "grow a safety margin around a segmentation";
}

void
MarginCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx margin --seg MASK --mm M --out IMG [--segment NAME]\n"
         "\n"
         "Writes an unsigned 8-bit image that is 1 wherever a voxel centre lies within M\n"
         "millimetres of the segmentation (voxels > 0), the segmentation included.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
MarginCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--seg", 1 }, { "--mm", 1 }, { "--out", 1 }, CommandLine::SegmentOption });
  line.ExpectPositional(0, "no positional arguments");
  // All options are checked before RequireMask reads the mask, so a usage error is reported before
  // any file is read.
  const std::string input = line.Require("--seg");
  const std::string output = line.RequireImageOutput("--out");
  const double millimetres = CommandLine::ToReal("--mm", line.Require("--mm"));
  // Zero is accepted; with it, per the help, the image covers the segmentation alone.
  if (millimetres < 0.0)
  {
    throw UsageError("option '--mm' needs a margin of 0 or more millimetres");
  }
  const auto segmentation = line.RequireMask("--seg");

  Image::Pointer margin;
  try
  {
    margin = PlanningSteps::SafetyMargin(segmentation, millimetres);
  }
  catch (const std::runtime_error & e)
  {
    // The input path is put in front of the margin's own message, e.g. "tumor.nii.gz: ..." for a
    // failure on that file.
    throw std::runtime_error(input + ": " + e.what());
  }
  IOUtil::WriteImage(margin, output);
  out << "safety margin of " << millimetres << " mm written to " << output << "\n";
  return 0;
}
} // namespace vemo
