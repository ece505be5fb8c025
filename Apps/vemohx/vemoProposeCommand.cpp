#include "vemoProposeCommand.h"

#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoLandmarkFile.h"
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
  return "resection proposal by Couinaud segments, by resection status or by a cutting plane";
}

void
ProposeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx propose GENERATOR --organ MASK --tree FILE [--margin MASK] --out DIR\n"
         "       vemohx propose plane --organ MASK --landmarks POINTS [--flip] --out DIR\n"
         "       (each with [--segment NAME])\n"
         "\n"
         "GENERATOR:\n";
  for (const auto & entry : ResectionProposalGeneratorRegistry::GetEntries())
  {
    std::string name = entry.name;
    name.resize(10, ' ');
    out << "  " << name << entry.description << (entry.needsSafetyMargin ? " (needs --margin)" : "") << "\n";
  }
  out << "  plane     the organ cut by a curved surface through the points of POINTS\n"
         "\n"
         "POINTS is a point set (.mps) or a text file with one point x, y, z (world mm)\n"
         "per line, separated by commas, semicolons or spaces; at least 3 points (3 give\n"
         "a flat plane). The part towards the larger world coordinate along the axis\n"
         "nearest to the surface's normal is resected; --flip resects the other part.\n"
         "The plane proposal also writes cutting_surface.vtp, the surface clipped to\n"
         "the organ's bounds.\n"
         "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd (the labels with their names, values\n"
         "and colours), surface_<index>_<label>.vtp per label and proposal.json; the\n"
         "volumetry table goes to standard output.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
ProposeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--organ", 1 },
                     { "--tree", 1 },
                     { "--margin", 1 },
                     { "--out", 1 },
                     { "--landmarks", 1 },
                     { "--flip", 0 },
                     CommandLine::SegmentOption });
  line.ExpectPositional(1, "the name of a proposal generator");
  const std::string name = line.Positional()[0];
  if (name == "plane")
  {
    return RunPlane(line, out);
  }
  const auto * entry = ResectionProposalGeneratorRegistry::Find(name);
  if (!entry)
  {
    std::string known;
    for (const auto & e : ResectionProposalGeneratorRegistry::GetEntries())
    {
      known += (known.empty() ? "'propose " : "', 'propose ") + e.name;
    }
    throw UsageError("expected " + known + "' or 'propose plane'");
  }
  for (const char * option : { "--landmarks", "--flip" })
  {
    if (line.Has(option))
    {
      throw UsageError("'propose " + name + "' takes no '" + option + "'");
    }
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

  const auto organ = line.RequireMask("--organ");
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(VesselTreeFiles::Read(treeFile), 0);
  const Image::Pointer margin = line.GetMask("--margin");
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

int
ProposeCommand::RunPlane(const CommandLine & line, std::ostream & out)
{
  const std::string organFile = line.Require("--organ");
  const std::string landmarkFile = line.Require("--landmarks");
  const std::string directory = line.Require("--out");
  for (const char * option : { "--tree", "--margin" })
  {
    if (line.Has(option))
    {
      throw UsageError(std::string("'propose plane' takes no '") + option + "'");
    }
  }
  const auto organ = line.RequireMask("--organ");
  const std::vector<Point3D> landmarks = LandmarkFile::Read(landmarkFile);
  PlanningSteps::PlaneProposal proposal;
  try
  {
    proposal = PlanningSteps::ProposeByPlane(organ, landmarks, line.Has("--flip"));
  }
  catch (const std::runtime_error & e)
  {
    throw std::runtime_error(landmarkFile + ": " + e.what());
  }
  PlanningSteps::WriteProposal(proposal.generator, directory);
  PlanningSteps::WriteCuttingSurface(proposal.surface, organ, directory + "/cutting_surface.vtp");

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(proposal.generator->GetRPDescriptor());
  out << VolumetryReport::Of(*volumetry).ToText();
  out << "proposal written to " << directory << "\n";
  return 0;
}
} // namespace vemo
