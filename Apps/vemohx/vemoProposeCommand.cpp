#include "vemoProposeCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoPlanningSteps.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoResectionVolumetry.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
const char *
ProposeCommand::Summary()
{
  return "resection proposal by Couinaud segments or by resection status";
}

void
ProposeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx propose GENERATOR --organ IMG --tree FILE [--margin IMG] --out DIR\n"
         "\n"
         "GENERATOR:\n";
  for (const auto & entry : ResectionProposalGeneratorRegistry::GetEntries())
  {
    std::string name = entry.name;
    name.resize(10, ' ');
    out << "  " << name << entry.description << (entry.needsSafetyMargin ? " (needs --margin)" : "") << "\n";
  }
  out << "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd (the labels with their names, values\n"
         "and colours), surface_<index>_<label>.vtp per label and proposal.json; the\n"
         "volumetry table goes to standard output.\n";
}

int
ProposeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--organ", 1 }, { "--tree", 1 }, { "--margin", 1 }, { "--out", 1 } });
  line.ExpectPositional(1, "the name of a proposal generator");
  const std::string name = line.Positional()[0];
  const auto * entry = ResectionProposalGeneratorRegistry::Find(name);
  if (!entry)
  {
    std::string known;
    for (const auto & e : ResectionProposalGeneratorRegistry::GetEntries())
    {
      known += (known.empty() ? "'propose " : "' or 'propose ") + e.name;
    }
    throw UsageError("expected " + known + "'");
  }
  const std::string organFile = line.Require("--organ");
  const std::string treeFile = line.Require("--tree");
  const std::string directory = line.Require("--out");
  if (entry->needsSafetyMargin && !line.Has("--margin"))
  {
    throw UsageError("'propose " + name + "' needs '--margin IMG' (the safety margin around the tumour)");
  }
  if (!entry->needsSafetyMargin && line.Has("--margin"))
  {
    throw UsageError("'propose " + name + "' takes no '--margin'");
  }

  const auto organ = IOUtil::ReadImage(organFile);
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(VesselTreeFiles::Read(treeFile), 0);
  const Image::Pointer margin = line.Has("--margin") ? IOUtil::ReadImage(line.Get("--margin")) : nullptr;
  SupplyAreaBasedRPG::Pointer generator;
  try
  {
    generator = PlanningSteps::Propose(name, organ, tree, margin);
  }
  catch (const std::runtime_error & e)
  {
    throw std::runtime_error(organFile + ": " + e.what());
  }
  PlanningSteps::WriteProposal(generator, directory);

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(generator->GetRPDescriptor());
  out << VolumetryReport::Of(*volumetry).ToText();
  out << "proposal written to " << directory << "\n";
  return 0;
}
} // namespace vemo
