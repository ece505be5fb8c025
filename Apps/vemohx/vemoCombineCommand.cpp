/*
 * Implements `vemohx combine`. It reads the organ mask and passes it with the proposal folders to
 * CombineSteps::CombineFolders. The combined proposal is written with
 * PlanningSteps::WriteProposal. The volumetry of the combined descriptor is then printed, followed
 * by one volume line per label.
 */
#include "vemoCombineCommand.h"

#include <cstdio>
#include <ostream>

#include "vemoCombineSteps.h"
#include "vemoCommandLine.h"
#include "vemoPlanningSteps.h"
#include "vemoResectionVolumetry.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
const char *
CombineCommand::Summary()
{
  return "several resections as one proposal: the organ minus every resected part";
}

void
CombineCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx combine --organ MASK --out DIR PROPOSAL_DIR... [--segment NAME]\n"
         "\n"
         "Combines the proposals in the folders PROPOSAL_DIR (written by 'vemohx propose'\n"
         "or 'vemohx combine') into one: the remnant is the organ minus every voxel any of\n"
         "them resects. Each proposal's resection keeps a label of its own (\"Resection 1:\n"
         "NAME\", ...), so its own volume shows; a voxel that several proposals resect\n"
         "takes the label of the first of them, in the order given. Every proposal's\n"
         "labels must lie on the organ's grid.\n"
         "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd, surface_<index>_<label>.vtp per\n"
         "label and proposal.json; the volumetry table goes to standard output.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
CombineCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--organ", 1 }, { "--out", 1 }, CommandLine::SegmentOption });
  if (line.Positional().empty())
  {
    throw UsageError("expected one or more proposal folders");
  }
  // --organ is checked for presence before --out is checked and before any file is read, so a
  // missing --organ is reported first.
  line.Require("--organ");
  const std::string directory = line.Require("--out");
  const auto organ = line.RequireMask("--organ");
  const auto generator = CombineSteps::CombineFolders(organ, line.Positional());
  // The proposal is written before any table is printed, so a failing write prints no volumetry.
  PlanningSteps::WriteProposal(generator, directory);

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(generator->GetRPDescriptor());
  out << VolumetryReport::Of(*volumetry).ToText();
  // Each resection's own volume.
  for (const auto & d : generator->GetRPDescriptor()->GetLabelDesriptorSet())
  {
    char line[64];
    // The volume is right-aligned in 9 columns with one decimal: 1234.56 gives "   1234.6 ml  ".
    std::snprintf(line, sizeof(line), "%9.1f ml  ", d.volume);
    out << line << d.name << "\n";
  }
  out << "proposal written to " << directory << "\n";
  return 0;
}
} // namespace vemo
