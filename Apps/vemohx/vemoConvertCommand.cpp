#include "vemoConvertCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoFileConversion.h"

namespace vemo
{
const char *
ConvertCommand::Summary()
{
  return "convert an image, segmentation, vessel tree, surface or point set into another format";
}

void
ConvertCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx convert IN OUT [--segment NAME]\n"
         "\n"
         "Reads IN as every command does (any image format, a DICOM series folder or\n"
         "one of its files, a segmentation, a vessel tree, a surface or a point set)\n"
         "and writes it to OUT in the format of OUT's extension.\n"
         "\n"
         "A segmentation becomes one label image (each segment's label value when\n"
         "they are distinct and from 1 to 255, else 1, 2, ... in file order): a\n"
         "segmentation format keeps the names and colours, an image format only the\n"
         "label values, which one line says. Overlapping segments, or segments on\n"
         "different grids, are refused: convert them one at a time with --segment.\n"
         "An image of whole numbers from 0 to 255 goes into a segmentation format as\n"
         "labels named \"Label N\". What OUT's format cannot hold is refused: a 3D\n"
         "image into .png, a vessel tree into an image format, ...\n"
         "\n"
         "--segment NAME   only this segment of a segmentation (or IN as FILE#NAME),\n"
         "                 as a mask of 0 and 1 with the segment's name and colour\n"
         "\n"
         "Prints one line: what was written, or what OUT does not keep.\n";
}

int
ConvertCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { CommandLine::SegmentOption });
  line.ExpectPositional(2, "convert IN OUT");
  FileConversion::Options options;
  options.segment = line.Get(CommandLine::SegmentOption.name);
  const std::string & input = line.Positional()[0];
  const std::string & output = line.Positional()[1];
  FileConversion::Result result;
  try
  {
    result = FileConversion::Convert(input, output, options);
  }
  catch (const std::invalid_argument & e)
  {
    throw UsageError(std::string("convert: ") + e.what());
  }
  out << (result.note.empty() ? result.kind + " written to " + output : result.note) << "\n";
  return 0;
}
} // namespace vemo
