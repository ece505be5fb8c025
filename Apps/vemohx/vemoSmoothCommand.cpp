/*
 * Implements `vemohx smooth`. Run takes the segmentation and the output path, reads the mask,
 * filters it with PlanningSteps::Median and writes the result with IOUtil::WriteImage.
 */
#include "vemoSmoothCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPlanningSteps.h"

namespace vemo
{
const char *
SmoothCommand::Summary()
{
  return "smooth a segmentation with a 3x3x3 median";
}

void
SmoothCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx smooth --seg MASK --out IMG [--segment NAME]\n"
         "\n"
         "Writes the segmentation with every voxel replaced by the median of its 3x3x3\n"
         "neighbourhood (the border extended by its nearest voxels), in the same voxel type.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
SmoothCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--seg", 1 }, { "--out", 1 }, CommandLine::SegmentOption });
  line.ExpectPositional(0, "no positional arguments");
  const std::string input = line.Require("--seg");
  // The output's image format is checked before the segmentation is read, so a bad output name
  // fails first.
  const std::string output = line.RequireImageOutput("--out");
  const auto segmentation = line.RequireMask("--seg");

  Image::Pointer smoothed;
  try
  {
    smoothed = PlanningSteps::Median(segmentation);
  }
  catch (const std::runtime_error & e)
  {
    // A failure of the filter is reported with the input's path in front of the message.
    throw std::runtime_error(input + ": " + e.what());
  }
  IOUtil::WriteImage(smoothed, output);
  out << "median-smoothed segmentation written to " << output << "\n";
  return 0;
}
} // namespace vemo
