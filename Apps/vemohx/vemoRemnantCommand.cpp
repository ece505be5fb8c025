/*
 * Implements `vemohx remnant`. It reads a proposal folder and one or both vessel trees, has
 * RemnantStep compute which remnant voxels lose inflow or outflow, writes the result files into
 * the output folder and prints either JSON or a text summary. Run only parses and checks options.
 * All the computing lives in RemnantStep, called in the order Compute, Write, then ToJson or
 * ToText.
 */
#include "vemoRemnantCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoRemnantStep.h"
#include "vemoVesselTreeFiles.h"

namespace vemo
{
const char *
RemnantCommand::Summary()
{
  return "the parts of a proposal's remnant that lose their inflow or outflow";
}

void
RemnantCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx remnant --proposal DIR [--portal TREE] [--hepatic TREE] --out DIR\n"
         "         [--min-remnant-percent P] [--min-remnant-bw-percent Q] [--json]\n"
         "\n"
         "The functional remnant of a proposal folder (`vemohx propose`). A centre-line\n"
         "sample of a tree is cut off when it or a sample on its path from the root lies\n"
         "on the resected side: for a plane proposal the side of its cut (cut.json),\n"
         "carried beyond the organ; for the others a resected voxel, samples outside the\n"
         "organ being kept. Every remnant voxel loses its inflow (portal tree) or its\n"
         "outflow (hepatic tree) when its nearest sample of that tree is cut off. Either\n"
         "tree alone works; trees in any tree format.\n"
         "\n"
         "Writes into DIR: remnant.nii.gz (0 outside the remnant, 1 functional, 2 no\n"
         "inflow, 3 no outflow, 4 neither), remnant.seg.nrrd (the same with names and\n"
         "colours) and remnant.json (volumes in ml and % of the organ, the largest body\n"
         "weight the functional remnant supports at Q % of it with both correction\n"
         "factors, and per severed vessel the remnant volume lost through it). A remnant\n"
         "below P % of the organ is marked. Defaults: P 30, Q 0.5. --json prints\n"
         "remnant.json.\n";
}

int
RemnantCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // Every option takes one value except --json, which is a flag.
  CommandLine line(arguments,
                   { { "--proposal", 1 },
                     { "--portal", 1 },
                     { "--hepatic", 1 },
                     { "--out", 1 },
                     { "--min-remnant-percent", 1 },
                     { "--min-remnant-bw-percent", 1 },
                     { "--json", 0 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string proposal = line.Require("--proposal");
  const std::string directory = line.Require("--out");
  // At least one tree is needed. Either alone is accepted, so the check fails only when neither is
  // given.
  if (!line.Has("--portal") && !line.Has("--hepatic"))
  {
    throw UsageError("give a portal tree (--portal), a hepatic tree (--hepatic) or both");
  }
  // Starts from the thresholds' own defaults; each option below overrides only its own field.
  VolumetryReport::RemnantThresholds thresholds;
  if (line.Has("--min-remnant-percent"))
  {
    thresholds.minimumRemnantPercent = CommandLine::ToReal("--min-remnant-percent", line.Get("--min-remnant-percent"));
    // Both 0 and 100 are allowed. The negated test also refuses NaN.
    if (!(thresholds.minimumRemnantPercent >= 0.0 && thresholds.minimumRemnantPercent <= 100.0))
    {
      throw UsageError("option '--min-remnant-percent' needs a percentage from 0 to 100");
    }
  }
  if (line.Has("--min-remnant-bw-percent"))
  {
    thresholds.minimumRemnantBodyWeightPercent =
      CommandLine::ToReal("--min-remnant-bw-percent", line.Get("--min-remnant-bw-percent"));
    // Unlike the remnant percent, 0 is refused here, so this threshold always ends up above zero.
    if (!(thresholds.minimumRemnantBodyWeightPercent > 0.0 && thresholds.minimumRemnantBodyWeightPercent <= 100.0))
    {
      throw UsageError("option '--min-remnant-bw-percent' needs a percentage above 0 and at most 100");
    }
  }
  // An absent tree becomes a default-constructed handle, which is passed to RemnantStep as it is.
  const VesselTreeHandle portal =
    line.Has("--portal") ? VesselTreeFiles::Read(line.Get("--portal")) : VesselTreeHandle();
  const VesselTreeHandle hepatic =
    line.Has("--hepatic") ? VesselTreeFiles::Read(line.Get("--hepatic")) : VesselTreeHandle();
  const RemnantStep::Result result = RemnantStep::Compute(proposal, portal, hepatic, thresholds);
  // The files are written before anything is printed, so the --json output describes files already
  // on disk.
  RemnantStep::Write(result, directory);
  if (line.Has("--json"))
  {
    out << RemnantStep::ToJson(result);
  }
  else
  {
    // Only the text form names the output folder; the JSON form prints the document alone.
    out << RemnantStep::ToText(result) << "functional remnant written to " << directory << "\n";
  }
  return 0;
}
} // namespace vemo
