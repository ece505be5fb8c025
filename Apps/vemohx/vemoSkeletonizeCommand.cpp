/*
 * Implements `vemohx skeletonize`. Run collects the options into
 * PlanningSteps::SkeletonizationOptions, reads the mask and builds a tree with
 * PlanningSteps::TreeFromMask. It writes the tree at index 0 by the output's extension, then
 * prints a summary of that same tree. ParseType matches --type against the library's own names of
 * the blood vessel types.
 */
#include "vemoSkeletonizeCommand.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPlanningSteps.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeSummary.h"

namespace vemo
{
namespace
{
/** A blood vessel type by number or name ("portal", "Hepatic vein", "bile-duct" ...). */
VesselClassification::BloodVesselType
ParseType(const std::string & text)
{
  // The names are collected in enum order, so the index that ToChoice returns casts straight back
  // to the matching type value.
  std::vector<std::string> names;
  for (int type = 0; type < VesselClassification::NumberOfBloodVesselTypes; ++type)
  {
    names.push_back(
      VesselClassification::GetNameOfBloodVesselType(static_cast<VesselClassification::BloodVesselType>(type)));
  }
  return static_cast<VesselClassification::BloodVesselType>(CommandLine::ToChoice("--type", text, names));
}
} // namespace

const char *
SkeletonizeCommand::Summary()
{
  return "build the vessel tree of a vessel mask";
}

void
SkeletonizeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx skeletonize --mask MASK --out TREE [--start X,Y,Z]\n"
         "                          [--type TYPE] [--clean N] [--keep-endpoints]\n"
         "                          [--segment NAME]\n"
         "\n"
         "Thins a vessel mask (a 3D image; voxels above 0 are vessel) to its centre\n"
         "lines, takes the diameters from its exact distance map and walks the centre\n"
         "lines into a vessel tree in world millimetres. TREE is written by its\n"
         "extension (.ves, .vtp, .swc).\n"
         "\n"
         "  --start X,Y,Z     where the tree starts (world mm, inside the mask); by\n"
         "                    default the thickest free end of the largest piece\n"
         "  --type TYPE       the vessels' type: portal (default), hepatic, artery,\n"
         "                    bile-duct or undefined, or its number 0 to 4\n"
         "  --clean N         rounds of removal of short terminal branches (default 0)\n"
         "  --keep-endpoints  keep every end point of the thinning (no suppression of\n"
         "                    the short spurs that a rough surface causes)\n"
         "\n"
         "Prints the vessels, samples, depth and total length of the tree.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
SkeletonizeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--mask", 1 },
                     { "--out", 1 },
                     { "--start", 1 },
                     { "--type", 1 },
                     { "--clean", 1 },
                     { "--keep-endpoints", 0 },
                     CommandLine::SegmentOption });
  line.ExpectPositional(0, "no positional arguments");
  const std::string input = line.Require("--mask");
  // The output format is checked before the mask is read or skeletonized, so a bad extension fails
  // at once.
  const std::string output = line.RequireTreeOutput("--out");
  PlanningSteps::SkeletonizationOptions options;
  if (line.Has("--start"))
  {
    // ToReals is asked for three numbers, and the loop copies indices 0 to 2 into the world point.
    const std::vector<double> start = CommandLine::ToReals("--start", line.Get("--start"), 3);
    Point3D point;
    for (unsigned int a = 0; a < 3; ++a)
    {
      point[a] = start[a];
    }
    options.startPoint = point;
  }
  // Without --type, the default "portal" goes through the same parsing as text typed by the user.
  options.type = ParseType(line.Get("--type", "portal"));
  // The default is 0 rounds; ToInteger limits the value to 0 to 1000.
  options.cleaningIterations =
    static_cast<unsigned int>(CommandLine::ToInteger("--clean", line.Get("--clean", "0"), 0, 1000));
  options.keepEndpoints = line.Has("--keep-endpoints");

  // The mask is read only after every option has been parsed, so option errors come before any
  // file is opened.
  const auto mask = line.RequireMask("--mask");
  VesselTreeData::Pointer tree;
  try
  {
    tree = PlanningSteps::TreeFromMask(mask, options);
  }
  catch (const std::runtime_error & e)
  {
    // The planning step's message gets the mask's path in front of it; exception types other than
    // std::runtime_error pass through unchanged.
    throw std::runtime_error(input + ": " + e.what());
  }
  // The result holds its tree at index 0; the same tree is written here and summarised below.
  VesselTreeFiles::Write(tree->GetVesselTreeData(0), output);

  const VesselTreeSummary summary = VesselTreeSummary::Of(tree->GetVesselTreeData(0));
  char length[32];
  // The length is printed with one decimal; for example, 1234.56 prints as "1234.6 mm".
  std::snprintf(length, sizeof(length), "%.1f", summary.length);
  out << "vessels: " << summary.vessels << "\n"
      << "samples: " << summary.elements << "\n"
      << "depth: " << summary.depth << "\n"
      << "length: " << length << " mm\n"
      << "tree written to " << output << "\n";
  return 0;
}
} // namespace vemo
