/*
 * Implements `vemohx propose`. It parses the options, loads the organ mask, vessel tree, margin
 * and tumour masks, asks PlanningSteps for a proposal, writes the proposal into the output folder
 * and prints a volumetry table. Named generators come from ResectionProposalGeneratorRegistry and
 * take exactly one tree. The name plane branches to RunPlane, which builds the cut from landmark
 * points and records cut feedback (tumour distance, crossed vessels) before writing. Wrong option
 * combinations throw UsageError. Failures of the planning steps are rethrown with the input file
 * name in front.
 */
#include "vemoProposeCommand.h"

#include <cstdio>
#include <ostream>
#include <stdexcept>

#include "vemoCommandLine.h"
#include "vemoCutFeedbackSteps.h"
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
namespace
{
// Borrows raw pointers from the smart pointers for the planning steps. The images stay owned by
// `images`, so the returned vector must not outlive it.
std::vector<const Image *>
Raw(const std::vector<Image::Pointer> & images)
{
  std::vector<const Image *> raw;
  for (const auto & image : images)
  {
    raw.push_back(image);
  }
  return raw;
}

// Prints only when the descriptor carries a tumour-in-remnant measurement and that value is above
// zero. No tumour, or exactly 0 ml, prints nothing.
void
WarnAboutTumour(const ResectionProposalDescriptorProperty & descriptor, std::ostream & out)
{
  if (descriptor.HasTumourInRemnant() && descriptor.GetTumourInRemnantMl() > 0.0)
  {
    // snprintf truncates a line longer than this buffer instead of writing past it.
    char line[160];
    std::snprintf(
      line, sizeof(line), "WARNING: %.1f ml of tumour lies in the remaining part\n", descriptor.GetTumourInRemnantMl());
    out << line;
  }
}
} // namespace

const char *
ProposeCommand::Summary()
{
  return "resection proposal by Couinaud segments, by resection status or by a cutting plane";
}

void
ProposeCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx propose GENERATOR --organ MASK --tree FILE [--margin MASK] [--tumor MASK]... --out DIR\n"
         "       vemohx propose plane --organ MASK --landmarks POINTS [--tumor MASK]... [--margin MASK]\n"
         "                            [--tree FILE]... [--margin-mm N] [--flip] --out DIR\n"
         "       (each with [--segment NAME])\n"
         "\n"
         "GENERATOR:\n";
  for (const auto & entry : ResectionProposalGeneratorRegistry::GetEntries())
  {
    std::string name = entry.name;
    // Pads or cuts the name to 10 characters so the descriptions line up in one column. A 6-letter
    // name gets 4 trailing spaces; a 12-letter one loses its last 2.
    name.resize(10, ' ');
    out << "  " << name << entry.description << (entry.needsSafetyMargin ? " (needs --margin)" : "") << "\n";
  }
  out << "  plane     the organ cut by a curved surface through the points of POINTS\n"
         "\n"
         "POINTS is a point set (.mps) or a text file with one point x, y, z (world mm)\n"
         "per line, separated by commas, semicolons or spaces; at least 3 points (3 give\n"
         "a flat plane). The surface is a thin-plate spline over the plane that fits\n"
         "the points best (over a plane across the organ when the points lie along the\n"
         "organ's surface). The side holding more tumour voxels (--tumor) is resected;\n"
         "without a tumour the side holding more safety-margin voxels (--margin);\n"
         "without either the smaller part. --flip resects the other side. The plane\n"
         "proposal also writes cutting_surface.vtp, the surface clipped to the organ's\n"
         "bounds, and cut.json, the points and the resected side (for `vemohx remnant`).\n"
         "\n"
         "With --tumor the cutting surface carries the point array \"TumourDistance\":\n"
         "the signed distance (mm) of each vertex from the tumour (negative where the\n"
         "cut runs through it); its smallest value is printed, judged against the\n"
         "safety margin --margin-mm N (default 10), and goes into proposal.json as\n"
         "\"tumourDistanceMm\". With --tree FILE (repeatable) every crossing of a\n"
         "vessel's centre line with the cut inside the organ is listed, largest first,\n"
         "and goes into proposal.json as \"cutVessels\" (type, vessel id, diameter in\n"
         "mm, point).\n"
         "\n"
         "--tumor (repeatable) measures the tumour each proposal leaves in the remnant;\n"
         "above 0 ml a warning is printed.\n"
         "\n"
         "DIR receives labels.nii.gz, labels.seg.nrrd (the labels with their names, values\n"
         "and colours), surface_<index>_<label>.vtp per label and proposal.json (with\n"
         "\"tumourInRemnantMl\" when a tumour is given); the volumetry table goes to\n"
         "standard output.\n"
         "\n"
      << CommandLine::MaskHelp;
}

int
ProposeCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // Each entry gives an option and how many values it takes (0 for a flag). A third field true
  // marks the options the help calls repeatable.
  CommandLine line(arguments,
                   { { "--organ", 1 },
                     { "--tree", 1 },
                     { "--margin", 1 },
                     { "--out", 1 },
                     { "--landmarks", 1 },
                     { "--flip", 0 },
                     { "--tumor", 1, true },
                     { "--tree", 1, true },
                     { "--margin-mm", 1 },
                     CommandLine::SegmentOption });
  // Requires exactly one positional argument: a generator name or plane.
  line.ExpectPositional(1, "the name of a proposal generator");
  const std::string name = line.Positional()[0];
  // plane is handled before the registry lookup, so it needs no registry entry, and RunPlane reads
  // its own options.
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
      // For two entries a and b this builds "'propose a', 'propose b". The closing quote is added
      // in the message below.
      known += (known.empty() ? "'propose " : "', 'propose ") + e.name;
    }
    throw UsageError("expected " + known + "' or 'propose plane'");
  }
  // These options belong to the plane proposal only. They are refused here instead of being
  // ignored.
  for (const char * option : { "--landmarks", "--flip", "--margin-mm" })
  {
    if (line.Has(option))
    {
      throw UsageError("'propose " + name + "' takes no '" + option + "'");
    }
  }
  const std::string organFile = line.Require("--organ");
  const std::string treeFile = line.Require("--tree");
  // --tree is declared repeatable for the plane proposal, but a named generator reads one tree, so
  // a second one is refused.
  if (line.Values("--tree").size() > 1)
  {
    throw UsageError("'propose " + name + "' takes one '--tree'");
  }
  const std::string directory = line.Require("--out");
  // The registry entry decides whether --margin is required or forbidden, so the option must match
  // the generator exactly.
  if (entry->needsSafetyMargin && !line.Has("--margin"))
  {
    throw UsageError("'propose " + name + "' needs '--margin IMG' (the safety margin around the tumour)");
  }
  if (!entry->needsSafetyMargin && line.Has("--margin"))
  {
    throw UsageError("'propose " + name + "' takes no '--margin'");
  }

  // Mask and tree files are read only after every usage check, so a bad option fails before any
  // file is opened.
  const auto organ = line.RequireMask("--organ");
  auto tree = VesselTreeData::New();
  tree->SetVesselTreeData(VesselTreeFiles::Read(treeFile), 0);
  const Image::Pointer margin = line.GetMask("--margin");
  const std::vector<Image::Pointer> tumours = line.GetMasks("--tumor");
  SupplyAreaBasedRPG::Pointer generator;
  try
  {
    generator = PlanningSteps::Propose(name, organ, tree, margin, Raw(tumours));
  }
  catch (const std::runtime_error & e)
  {
    // Planning errors get the organ file name in front, so the user sees which input the failure
    // concerns.
    throw std::runtime_error(organFile + ": " + e.what());
  }
  // The volumetry below reads the same descriptor that proposal.json was just written from.
  PlanningSteps::WriteProposal(generator, directory);

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(generator->GetRPDescriptor());
  out << VolumetryReport::Of(*volumetry).ToText();
  WarnAboutTumour(*generator->GetRPDescriptor(), out);
  out << "proposal written to " << directory << "\n";
  return 0;
}

int
ProposeCommand::RunPlane(const CommandLine & line, std::ostream & out)
{
  const std::string organFile = line.Require("--organ");
  const std::string landmarkFile = line.Require("--landmarks");
  const std::string directory = line.Require("--out");
  // marginMm is used only by Describe below, to judge the tumour distance. It does not change the
  // cut.
  double marginMm = CutFeedbackSteps::DefaultMarginMm;
  if (line.Has("--margin-mm"))
  {
    marginMm = CommandLine::ToReal("--margin-mm", line.Values("--margin-mm").front());
    // The test is negated so that NaN, which fails every comparison, is refused along with
    // negative values.
    if (!(marginMm >= 0.0))
    {
      throw UsageError("option '--margin-mm' needs a margin of 0 or more millimetres");
    }
  }
  std::vector<VesselTreeHandle> trees;
  // Any number of trees, including none, is accepted here. They feed only the vessel crossings
  // that Measure reports.
  if (line.Has("--tree"))
  {
    for (const std::string & file : line.Values("--tree"))
    {
      trees.push_back(VesselTreeFiles::Read(file));
    }
  }
  const auto organ = line.RequireMask("--organ");
  const std::vector<Image::Pointer> tumours = line.GetMasks("--tumor");
  const Image::Pointer margin = line.GetMask("--margin");
  const std::vector<Point3D> landmarks = LandmarkFile::Read(landmarkFile);
  PlanningSteps::PlaneProposal proposal;
  try
  {
    // Whether --flip is present goes in as a bool. The tumours and margin decide the resected side
    // as the help text describes.
    proposal = PlanningSteps::ProposeByPlane(organ, landmarks, line.Has("--flip"), Raw(tumours), margin);
  }
  catch (const std::runtime_error & e)
  {
    // Errors get the landmark file in front because those points define the cut.
    throw std::runtime_error(landmarkFile + ": " + e.what());
  }
  // The cut is measured and the feedback recorded on the descriptor before WriteProposal, so
  // proposal.json carries the tumour distance and cut vessels. The mesh and cut.json follow, into
  // the folder WriteProposal created.
  const CutFeedbackSteps::Feedback feedback = CutFeedbackSteps::Measure(proposal.cut, organ, Raw(tumours), trees);
  CutFeedbackSteps::Record(feedback, proposal.generator->GetRPDescriptor());
  PlanningSteps::WriteProposal(proposal.generator, directory);
  CutFeedbackSteps::WriteMesh(feedback, directory + "/cutting_surface.vtp");
  PlanningSteps::WriteCut(proposal, directory);

  auto volumetry = ResectionVolumetry::New();
  volumetry->SetRPDescriptor(proposal.generator->GetRPDescriptor());
  out << VolumetryReport::Of(*volumetry).ToText();
  out << "cut: " << proposal.sideText << "\n";
  // Describe reads the values Record stored and judges them against marginMm, so it depends on
  // Record having run above.
  out << CutFeedbackSteps::Describe(*proposal.generator->GetRPDescriptor(), marginMm);
  WarnAboutTumour(*proposal.generator->GetRPDescriptor(), out);
  out << "proposal written to " << directory << "\n";
  return 0;
}
} // namespace vemo
