#include "vemoProposeCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoHostFiles.h"
#include "vemoPlanningSteps.h"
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
  out << "Usage: vemohx propose couinaud --organ IMG --tree FILE --margin IMG --out DIR\n"
         "       vemohx propose status --organ IMG --tree FILE --out DIR\n"
         "\n"
         "couinaud  labels the organ by the Couinaud segments of the portal vein branches\n"
         "          that supply it; every segment the safety margin touches is resected\n"
         "status    labels the organ by the resection status of the hepatic vein branches\n"
         "          that drain it (a status set on a branch holds for its whole subtree)\n"
         "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd (the labels with their names, values\n"
         "and colours), surface_<index>_<label>.vtp per label and proposal.json; the\n"
         "volumetry table goes to standard output.\n";
}

int
ProposeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--organ", 1 }, { "--tree", 1 }, { "--margin", 1 }, { "--out", 1 } });
  if (line.Positional().size() != 1 || (line.Positional()[0] != "couinaud" && line.Positional()[0] != "status"))
  {
    throw UsageError("expected 'propose couinaud' or 'propose status'");
  }
  const bool couinaud = line.Positional()[0] == "couinaud";
  const std::string organFile = line.Require("--organ");
  const std::string treeFile = line.Require("--tree");
  const std::string directory = line.Require("--out");
  if (couinaud && !line.Has("--margin"))
  {
    throw UsageError("'propose couinaud' needs '--margin IMG' (the safety margin around the tumour)");
  }
  if (!couinaud && line.Has("--margin"))
  {
    throw UsageError("'propose status' takes no '--margin'");
  }

  const auto organ = HostFiles::ReadImage(organFile);
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(VesselTreeFiles::Read(treeFile), 0);
  const Image::Pointer margin = couinaud ? HostFiles::ReadImage(line.Get("--margin")) : nullptr;
  SupplyAreaBasedRPG::Pointer generator;
  try
  {
    generator = PlanningSteps::Propose(
      couinaud ? PlanningSteps::ProposalKind::Couinaud : PlanningSteps::ProposalKind::ResectionStatus, organ, tree, margin);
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
