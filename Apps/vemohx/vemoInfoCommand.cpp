/*
 * Implements the info subcommand: Run reads one image, or one segment of a segmentation when
 * --segment is given, into an ImageSummary and prints it either as text or, with --json, as a JSON
 * object. Summary and PrintHelp give the one-line description and the usage text, which ends with
 * the shared mask help.
 */
#include "vemoInfoCommand.h"

#include <ostream>

#include "vemoCommandLine.h"
#include "vemoImageSummary.h"

namespace vemo
{
const char *
InfoCommand::Summary()
{
  return "print the size, spacing, origin, direction and value range of an image";
}

void
InfoCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx info IMAGE [--segment NAME] [--json]\n"
         "\n"
         "Reads IMAGE as every command does (any image format, a DICOM series folder\n"
         "or one of its files, a segment of a segmentation) and prints its voxel type,\n"
         "size, spacing (mm), origin (mm), direction (3x3, row by row; the columns are\n"
         "the axes) and value range. A segmentation's segments are listed with their\n"
         "label value, layer and colour.\n"
         "\n"
         "The value range covers the finite voxels only: NaN and infinite voxels are\n"
         "counted apart (lines \"NaN voxels: N\" and \"infinite voxels: N\", shown when\n"
         "N > 0); without a finite voxel the range is \"none\".\n"
         "\n"
         "--json   the same fields as one JSON object: voxelType, size, spacing,\n"
         "         origin, direction, valueRange ([min, max] or null), nanCount,\n"
         "         infiniteCount, segments (name, labelValue, layer, color) and\n"
         "         skippedFiles (file, reason: files of a DICOM folder not read)\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
InfoCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // --json takes no value; the segment option takes one.
  CommandLine line(arguments, { CommandLine::SegmentOption, { "--json", 0 } });
  line.ExpectPositional(1, "one image file");
  // The segment name is passed on as Get returns it, given or not.
  const ImageSummary summary = ImageSummary::OfFile(line.Positional()[0], line.Get(CommandLine::SegmentOption.name));
  // Exactly one of the two formats is printed, and no newline is added here.
  out << (line.Has("--json") ? summary.ToJson() : summary.ToText());
  return 0;
}
} // namespace vemo
