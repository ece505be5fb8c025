/*
 * Runs a whole planning case on a synthetic liver: the phantom is generated, its case files are
 * written on a second thread while the portal tree is rebuilt from its vessel mask and compared
 * with the true tree, and CasePlan then plans on the phantom's images before a text summary is
 * printed. Progress lines, numbered out of 14, go to a copy of standard error taken at the start.
 * The demo numbers its own steps 1 and 2, and PlanStep continues that count through the int whose
 * address is passed to CasePlan::Run. Pictures and the report are drawn only when a display is
 * available; any other display failure only turns them off.
 */
#include "vemoDemoCommand.h"

#include <cstdio>
#include <exception>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "vemoCasePlan.h"
#include "vemoCommandLine.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoDataStorage.h"
#include "vemoFrameworkIOFactory.h"
#include "vemoHostScene.h"
#include "vemoIOUtil.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomCommand.h"
#include "vemoPhantomData.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningSteps.h"
#include "vemoRemnantStep.h"
#include "vemoRenderCommand.h"
#include "vemoResectionVolumetry.h"
#include "vemoVesselTreeComparison.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVolumetryReport.h"

namespace vemo
{
namespace
{
/** Standard error as it was when the demo started, kept aside: the image
 * writers point the standard streams into the log while they write, and the
 * plan writes some files on a thread of its own while the next step runs. */
int
ProgressStream()
{
  // F_DUPFD_CLOEXEC copies standard error to the lowest free descriptor of 3 or more and keeps it
  // from child processes; the static makes that copy on the first call only, so later calls return
  // the same descriptor, or -1 when copying failed.
  static const int stream = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  return stream;
}

/** Progress of the demo's steps on standard error, while it is a terminal. */
void
Step(int number, const char * text)
{
  const int stream = ProgressStream();
  // Nothing is written when the copy failed or is not a terminal, so a run with standard error
  // piped or redirected prints no progress.
  if (stream >= 0 && isatty(stream))
  {
    // For example Step(3, "supply areas") writes "[3/14] supply areas".
    const std::string line = "[" + std::to_string(number) + "/14] " + text + "\n";
    if (::write(stream, line.data(), line.size()) < 0)
    {
      // Progress is only shown; a terminal that went away is no failure.
    }
  }
}

std::string
Millilitres(double value)
{
  char text[32];
  // One decimal and the unit: 1534.27 gives "1534.3 ml"; snprintf truncates rather than overflows
  // the 32-byte buffer.
  std::snprintf(text, sizeof(text), "%.1f ml", value);
  return text;
}

/** Progress of the plan's steps, numbered after the demo's own two. */
void
PlanStep(const std::string & step, void * context)
{
  // The context is the address of Run's stepNumber, which starts at 2, so the plan's first step is
  // shown as 3.
  int & number = *static_cast<int *>(context);
  Step(++number, step.c_str());
}
} // namespace

const char *
DemoCommand::Summary()
{
  return "plan a synthetic case end to end and summarise it";
}

void
DemoCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx demo [--out DIR] [--size small|medium|large] [--seed N] [--no-pictures]\n"
         "\n"
         "Makes a synthetic liver with a tumour and its portal and hepatic vein trees,\n"
         "rebuilds the portal tree from its vessel mask and measures how close it comes\n"
         "to the true tree, computes the supply areas by segment, a 10 mm safety margin around the tumour,\n"
         "the Couinaud and the resection-status proposals and a proposal by a curved\n"
         "cutting surface 15 mm beyond the tumour, with their volumetry and their\n"
         "functional remnants (the parts that lose portal inflow or hepatic outflow), and\n"
         "prints a summary. Everything is written to DIR (default demo-case; size\n"
         "medium, seed 1), with the anatomical screenshots (DIR/screenshots) and the\n"
         "planning report (DIR/report.html) unless --no-pictures is given; these need\n"
         "a display or xvfb-run.\n";
}

int
DemoCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  // --no-pictures takes no value; the other three options take one each.
  CommandLine line(arguments, { { "--out", 1 }, { "--size", 1 }, { "--seed", 1 }, { "--no-pictures", 0 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string directory = line.Get("--out", "demo-case");
  PhantomParameters parameters = PhantomCommand::ParametersFrom(line);
  if (!line.Has("--size"))
  {
    // The demo's default size is medium; the size from ParametersFrom is overridden only when
    // --size was not given.
    parameters.size = PhantomSize::Medium;
  }
  const std::string base = directory + "/";
  bool drawing = !line.Has("--no-pictures");
  try
  {
    if (drawing)
    {
      // The display is checked only when pictures are wanted.
      RenderCommand::RequireDisplay();
    }
  }
  catch (const RenderCommand::VirtualDisplayNeeded &)
  {
    // VirtualDisplayNeeded is caught first and passed on unchanged, so the runtime_error handler
    // below cannot swallow it if it derives from that type.
    throw;
  }
  catch (const std::runtime_error &)
  {
    // Any other display failure only drops the pictures; the closing lines of the summary say why
    // they are missing.
    drawing = false;
  }

  // Takes the copy of standard error now, before any image writer redirects the standard streams
  // into the log.
  ProgressStream();
  Step(1, "synthetic liver, tumour and vessel trees");
  PhantomCase phantom = LiverPhantom::Generate(parameters);
  const auto liver = PhantomData::ToImage(phantom.volume, phantom.volume.liver);
  const auto tumor = PhantomData::ToImage(phantom.volume, phantom.volume.tumor);
  auto portal = VesselTreeData::New();
  // Each true tree goes into its own VesselTreeData at time step 0; together with the liver and
  // tumour images these become the plan's inputs.
  portal->SetVesselTreeData(PhantomData::ToVesselTree(phantom.portal), 0);
  auto hepatic = VesselTreeData::New();
  hepatic->SetVesselTreeData(PhantomData::ToVesselTree(phantom.hepatic), 0);

  Step(2, "portal vein tree rebuilt from its mask");
  // The case's files are written on the other core while the portal tree is
  // rebuilt; both only read the phantom. (Started after the step's line: the
  // image writers capture the standard streams while they write.)
  IOUtil::MakeDirectory(directory);
  // The image file formats join ITK's factories here, not on the writing
  // thread while this one creates ITK objects from them.
  RegisterFrameworkIOFactories();
  // An exception escaping a std::thread's function would call std::terminate, so the writer stores
  // any exception here for this thread to rethrow after joining.
  std::exception_ptr caseWriteFailure;
  std::thread caseWriter(
    [&phantom, &directory, &caseWriteFailure]
    {
      try
      {
        PhantomCommand::WriteCase(phantom, directory);
      }
      catch (...)
      {
        caseWriteFailure = std::current_exception();
      }
    });
  // Joins the writer if anything below throws before the explicit join, since destroying a
  // joinable std::thread calls std::terminate.
  struct JoinAtExit
  {
    std::thread & thread;
    ~JoinAtExit()
    {
      if (thread.joinable())
      {
        thread.join();
      }
    }
  } joinCaseWriter{ caseWriter };
  std::string comparisonFigures;
  {
    const auto portalMask = PhantomData::ToImage(phantom.volume, phantom.volume.portalMask);
    const auto rebuilt = PlanningSteps::TreeFromMask(portalMask, PlanningSteps::SkeletonizationOptions{});
    VesselTreeFiles::Write(rebuilt->GetVesselTreeData(0), base + "portal_from_mask.ves");
    auto comparison = VesselTreeComparison::New();
    comparison->SetTree(rebuilt->GetVesselTreeData(0));
    comparison->SetReference(portal->GetVesselTreeData(0));
    comparison->SetMask(portalMask);
    comparison->Compute();
    comparisonFigures = comparison->GetFigures().ToText();
  }

  CasePlan::Inputs inputs;
  inputs.liver = liver;
  inputs.tumour = tumor;
  inputs.portal = portal;
  inputs.hepatic = hepatic;
  inputs.landmarks = PhantomCommand::CuttingLandmarks(phantom);
  // The join must come before phantom.volume is cleared below, since the writer thread still reads
  // it; a writer failure is rethrown only after the portal rebuild has finished.
  caseWriter.join();
  if (caseWriteFailure)
  {
    std::rethrow_exception(caseWriteFailure);
  }
  // The plan works on the images made above; the phantom's own voxel masks
  // (four volumes) are not needed any more.
  phantom.volume = PhantomVolume();
  CasePlan::Options options;
  options.draw = drawing;
  // Starting at 2 makes PlanStep number the plan's steps from 3 onward.
  int stepNumber = 2;
  const CasePlan::Result plan = CasePlan::Run(inputs, options, directory, PlanStep, &stepNumber);
  // Every step runs on the phantom; one that did not is a failure of the demo.
  if (!plan.skipped.empty())
  {
    // Only the first skipped step is reported, as "step: reason".
    throw std::runtime_error(plan.skipped.front().step + ": " + plan.skipped.front().reason);
  }
  const auto & couinaud = plan.couinaud;
  const auto & combined = plan.combined;
  // The first volumetry entry supplies the organ volume shown in the header line.
  const VolumetryReport & byCouinaud = plan.volumetry.front().second;
  const auto & remnants = plan.remnants;
  const auto & pictures = plan.pictures;
  const std::string & report = plan.reportFile;

  // The tumour's diameter is rounded to the nearest millimetre: a radius of 12.3 gives 24.6 + 0.5
  // = 25.1, printed as 25.
  out << "Synthetic liver (seed " << phantom.seed << ", " << LiverPhantom::GetSizeName(phantom.size) << "): liver "
      << Millilitres(byCouinaud.organVolume) << ", tumour of " << static_cast<int>(phantom.tumorRadius * 2.0 + 0.5)
      << " mm\n\n";
  out << "Couinaud segments (resected: touched by the 10 mm margin)\n";
  for (const auto & d : couinaud->GetRPDescriptor()->GetLabelDesriptorSet())
  {
    char row[128];
    // The name is left-aligned in 6 columns and the volume right-aligned in 9 with one decimal;
    // only ResectedPart prints "resected", every other status "remaining".
    std::snprintf(row,
                  sizeof(row),
                  "  %-6s %9.1f ml  %s\n",
                  d.name.c_str(),
                  d.volume,
                  d.resectionType == ResectionProposalDescriptorProperty::ResectedPart ? "resected" : "remaining");
    out << row;
  }
  for (const auto & volumetry : plan.volumetry)
  {
    out << "\n" << volumetry.second.ToText();
  }
  out << "\nFunctional remnant (portal and hepatic trees; below "
      << VolumetryReport::RemnantThresholds{}.minimumRemnantPercent << " % of the organ is marked)\n";
  for (const auto & [name, remnant] : remnants)
  {
    out << "  " << name << ": ";
    // A remnant's text may span several lines: the first follows the name, each further one is
    // indented by four spaces.
    std::istringstream lines(RemnantStep::ToText(remnant));
    bool first = true;
    for (std::string text; std::getline(lines, text);)
    {
      out << (first ? "" : "    ") << text << "\n";
      first = false;
    }
  }
  out << "\nThe cut (cutting-plane proposal, safety margin " << CutFeedbackSteps::DefaultMarginMm << " mm)\n";
  std::istringstream cutLines(
    CutFeedbackSteps::Describe(*plan.plane->generator->GetRPDescriptor(), CutFeedbackSteps::DefaultMarginMm, 8));
  for (std::string line; std::getline(cutLines, line);)
  {
    out << "  " << line << "\n";
  }
  out << "  (every crossing in plane/proposal.json, \"cutVessels\")\n";
  out << "\nCutting-plane and resection-status proposals combined\n";
  for (const auto & d : combined->GetRPDescriptor()->GetLabelDesriptorSet())
  {
    out << "  " << d.name << ": " << Millilitres(d.volume) << "\n";
  }
  out << "\nPortal vein tree rebuilt from its mask, against the true tree\n";
  // Each line of the comparison text kept above is indented by two spaces.
  std::istringstream figures(comparisonFigures);
  for (std::string figure; std::getline(figures, figure);)
  {
    out << "  " << figure << "\n";
  }
  out
    << "\nWritten to " << directory << ":\n"
    << "  liver.nii.gz, tumor.nii.gz, portal.ves, hepatic.ves, case.json   the synthetic case\n"
    << "  landmarks.csv                                                   the points of the curved cut\n"
    << "  portal_mask.nii.gz, hepatic_mask.nii.gz                         the trees' vessel masks\n"
    << "  portal_from_mask.ves                                            the portal tree rebuilt from its mask\n"
    << "  supply_segments.nii.gz, margin.nii.gz                           supply areas, safety margin\n"
    << "  couinaud/, status/, plane/                                      proposals: labels, surfaces, proposal.json\n"
    << "                                                                  (plane/cutting_surface.vtp: the cut)\n"
    << "  couinaud/remnant/, status/remnant/, plane/remnant/              functional remnants: remnant.nii.gz,\n"
    << "                                                                  remnant.seg.nrrd, remnant.json\n"
    << "                                                                  (plane/cutting_surface.vtp: the cut, with\n"
    << "                                                                  its point array TumourDistance in mm)\n"
    << "  combined/                                                       the cut and the status proposal as one plan\n"
    << "  scene/case.rs                                                   the whole case as a scene with its data "
       "files\n";
  if (drawing)
  {
    out << "\nScreenshots (the proposals' views are in the report):\n";
    for (const auto & picture : pictures)
    {
      out << "  " << picture << "\n";
    }
    out << "Report: " << report << "\n";
  }
  else
  {
    // The display hint is added only when pictures were not refused by --no-pictures, that is when
    // the display check turned them off.
    out << "\nNo screenshots or report.html"
        << (line.Has("--no-pictures") ? "" : " (no X display; install xvfb to have them)") << ".\n";
  }
  return 0;
}
} // namespace vemo
