/*
 * Implements `vemohx supply`. Run parses the organ mask, the tree file, the calculation mode and
 * the output. It reads the tree on a second thread while the mask is read, then wraps the tree in
 * a VesselTreeData at index 0. PlanningSteps::SupplyAreas labels the organ, and the label image is
 * written. ModeNames serves both the parsing of --mode and the mode list in the help.
 */
#include "vemoSupplyCommand.h"

#include <array>
#include <future>
#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPlanningSteps.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
namespace
{
using Calculator = VascularSupplyAreasCalculator;

// Index i is cast to CalculationMode i, so this list must stay in the calculator's enum order.
// Otherwise parsing, the help and the printed mode name would disagree with the mode that is
// computed.
const std::array<const char *, 10> ModeNames = { "OnlyDefinedPortaBySegment", "PortaBySegment",
                                                 "OnlyDefinedHepaBySegment",  "HepaBySegment",
                                                 "EntireTreeBySegment",       "EntireTreeByType",
                                                 "ResectionStatusPorta",      "ResectionStatusPortaFlagged",
                                                 "ResectionStatusHepa",       "ResectionStatusHepaFlagged" };

Calculator::CalculationMode
ParseMode(const std::string & text)
{
  // Accepts the exact name or the index as std::to_string writes it. "3" and "HepaBySegment" both
  // give mode 3, while "03" or a lower-case name is refused.
  for (std::size_t i = 0; i < ModeNames.size(); ++i)
  {
    if (text == ModeNames[i] || text == std::to_string(i))
    {
      return static_cast<Calculator::CalculationMode>(i);
    }
  }
  throw UsageError("option '--mode' needs a mode from 0 to 9 or its name, not '" + text + "'");
}
} // namespace

const char *
SupplyCommand::Summary()
{
  return "divide an organ into the supply areas of a vessel tree";
}

void
SupplyCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx supply --organ MASK --tree FILE --mode MODE --out IMG [--segment NAME]\n"
         "\n"
         "Gives every organ voxel (unsigned 8-bit mask, voxels > 0) the label of the\n"
         "vessel nearest to it: its segment, its vessel type or its resection status.\n"
         "MODE, by number or name:\n";
  for (std::size_t i = 0; i < ModeNames.size(); ++i)
  {
    out << "  " << i << "  " << ModeNames[i] << "\n";
  }
  out << "\n" << CommandLine::MaskHelp;
}

int
SupplyCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--organ", 1 }, { "--tree", 1 }, { "--mode", 1 }, { "--out", 1 }, CommandLine::SegmentOption });
  line.ExpectPositional(0, "no positional arguments");
  const std::string organFile = line.Require("--organ");
  const std::string treeFile = line.Require("--tree");
  const auto mode = ParseMode(line.Require("--mode"));
  const std::string output = line.RequireImageOutput("--out");
  // The tree is read on a second thread while the mask is read; the mask's
  // errors still come first.
  auto treeReading = std::async(std::launch::async, [&treeFile] { return VesselTreeFiles::Read(treeFile); });
  // If this throws, the future's destructor waits for the tree reading to finish before the error
  // propagates, because a future from std::async blocks when it is destroyed.
  const auto organ = line.RequireMask("--organ");
  auto tree = VesselTreeData::New();
  // get() rethrows here any exception from the tree reading, so those errors come only after the
  // mask has been read.
  tree->SetVesselTreeData(treeReading.get(), 0);

  Image::Pointer areas;
  try
  {
    areas = PlanningSteps::SupplyAreas(organ, tree, mode);
  }
  catch (const std::runtime_error & e)
  {
    // The planning step's message gets the organ file's path in front of it.
    throw std::runtime_error(organFile + ": " + e.what());
  }
  IOUtil::WriteImage(areas, output);
  // mode comes from ParseMode, so it always indexes one of the ten names.
  out << "supply areas (" << ModeNames[mode] << ") written to " << output << "\n";
  return 0;
}
} // namespace vemo
