/*
 * Implements the convert subcommand: Summary gives its one-line description, PrintHelp its usage
 * text, and Run turns IN, OUT, --segment and --reference into FileConversion::Options and hands
 * them to FileConversion::Convert. Run then prints a single line: either the conversion's note or
 * what kind of data was written where. Failures of the std::invalid_argument kind become usage
 * errors prefixed "convert: "; any other exception leaves Run unchanged.
 */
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
  out << "Usage: vemohx convert IN OUT [--segment NAME] [--reference CT]\n"
         "\n"
         "Reads IN as every command does (any image format, a DICOM series folder or\n"
         "one of its files, a segmentation, a vessel tree, a surface or a point set)\n"
         "and writes it to OUT in the format of OUT's extension.\n"
         "\n"
         "A segmentation (.seg.nrrd, DICOM SEG) into a DICOM segmentation (.dcm)\n"
         "keeps every segment's mask, name and colour (numbered 1, 2, ...). Into\n"
         "any other format it becomes one label image (each segment's label value\n"
         "when they are distinct and from 1 to 255, else 1, 2, ... in file order):\n"
         "a segmentation format keeps the names and colours, an image format only\n"
         "the label values, which one line says. Overlapping segments, or segments\n"
         "on different grids, are refused there: convert them one at a time with\n"
         "--segment. An image of whole numbers from 0 to 255 goes into a\n"
         "segmentation format as labels named \"Label N\". What OUT's format cannot\n"
         "hold is refused: a 3D image into .png, a vessel tree into an image\n"
         "format, ...\n"
         "\n"
         "--segment NAME   only this segment of a segmentation (or IN as FILE#NAME),\n"
         "                 as a mask of 0 and 1 with the segment's name and colour\n"
         "--reference CT   a DICOM CT series (folder or file) that a DICOM\n"
         "                 segmentation OUT refers to; the labels must lie on its grid\n"
         "\n"
         "Prints one line: what was written, or what OUT does not keep.\n";
}

int
ConvertCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // Only the segment option and --reference, which takes one value, are accepted; ExpectPositional
  // then demands exactly the two positional arguments IN and OUT.
  CommandLine line(arguments, { CommandLine::SegmentOption, { "--reference", 1 } });
  line.ExpectPositional(2, "convert IN OUT");
  FileConversion::Options options;
  // Both options are copied into the conversion options as Get returns them, whether or not they
  // were given.
  options.segment = line.Get(CommandLine::SegmentOption.name);
  options.referenceSeries = line.Get("--reference");
  const std::string & input = line.Positional()[0];
  const std::string & output = line.Positional()[1];
  FileConversion::Result result;
  try
  {
    result = FileConversion::Convert(input, output, options);
  }
  catch (const std::invalid_argument & e)
  {
    // The conversion's invalid_argument is rethrown as a UsageError carrying the subcommand name,
    // so it reaches the caller as a command-line mistake rather than a failure.
    throw UsageError(std::string("convert: ") + e.what());
  }
  // A non-empty note (for instance what OUT does not keep) replaces the usual line; otherwise a
  // result of kind "image" written to "a.png" prints "image written to a.png".
  out << (result.note.empty() ? result.kind + " written to " + output : result.note) << "\n";
  return 0;
}
} // namespace vemo
