#include "vemoDemoCommand.h"

#include <cstdio>
#include <iostream>
#include <sstream>

#include <unistd.h>

#include "vemoCombineSteps.h"
#include "vemoCommandLine.h"
#include "vemoCutFeedbackSteps.h"
#include "vemoDataStorage.h"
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
/** Progress of the demo's steps on standard error, while it is a terminal. */
void
Step(int number, const char * text)
{
  if (isatty(STDERR_FILENO))
  {
    std::cerr << "[" << number << "/11] " << text << "\n";
  }
}

std::string
Millilitres(double value)
{
  char text[32];
  std::snprintf(text, sizeof(text), "%.1f ml", value);
  return text;
}

/** Landmarks of a curved cut that takes the tumour with a wide margin: five
 * points on a surface across the liver, normal to x, 15 mm beyond the tumour
 * on the side of the liver's centre, bulging 6 mm further in the middle. */
std::vector<Point3D>
CuttingLandmarks(const PhantomCase & phantom)
{
  const PhantomVolume & v = phantom.volume;
  std::array<double, 3> lower{ { 0.0, 0.0, 0.0 } };
  std::array<double, 3> upper{ { 0.0, 0.0, 0.0 } };
  double sumX = 0.0;
  std::size_t count = 0;
  for (int k = 0; k < v.size[2]; ++k)
  {
    for (int j = 0; j < v.size[1]; ++j)
    {
      for (int i = 0; i < v.size[0]; ++i)
      {
        if (!v.liver[v.Index(i, j, k)])
        {
          continue;
        }
        const std::array<double, 3> p{
          { v.origin[0] + i * v.spacing[0], v.origin[1] + j * v.spacing[1], v.origin[2] + k * v.spacing[2] }
        };
        for (int a = 0; a < 3; ++a)
        {
          lower[a] = count == 0 ? p[a] : std::min(lower[a], p[a]);
          upper[a] = count == 0 ? p[a] : std::max(upper[a], p[a]);
        }
        sumX += p[0];
        ++count;
      }
    }
  }
  const double side = count > 0 && sumX / count < phantom.tumorCenter[0] ? -1.0 : 1.0;
  const double x = phantom.tumorCenter[0] + side * (phantom.tumorRadius + 15.0);
  auto at = [](double px, double py, double pz)
  {
    Point3D p;
    p[0] = px;
    p[1] = py;
    p[2] = pz;
    return p;
  };
  const double y0 = lower[1] + 0.15 * (upper[1] - lower[1]);
  const double y1 = upper[1] - 0.15 * (upper[1] - lower[1]);
  const double z0 = lower[2] + 0.15 * (upper[2] - lower[2]);
  const double z1 = upper[2] - 0.15 * (upper[2] - lower[2]);
  return {
    at(x, y0, z0), at(x, y1, z0), at(x, y0, z1), at(x, y1, z1), at(x + side * 6.0, 0.5 * (y0 + y1), 0.5 * (z0 + z1))
  };
}

/** The whole case as a scene: masks, trees with their colours, supply areas,
 * margin and the proposals with their surfaces, with their source relations. */
void
SaveScene(Image * liver,
          Image * tumor,
          VesselTreeData * portal,
          VesselTreeData * hepatic,
          Image * areas,
          Image * margin,
          SupplyAreaBasedRPG * couinaud,
          SupplyAreaBasedRPG * status,
          const PlanningSteps::PlaneProposal & plane,
          const CutFeedbackSteps::Feedback & cutFeedback,
          const std::vector<Point3D> & landmarks,
          const std::string & sceneFile)
{
  auto storage = DataStorage::New();
  auto binary = [](DataNode * node, float r, float g, float b)
  {
    node->SetBoolProperty("binary", true);
    node->SetBoolProperty("segmentation", true);
    node->SetColor(r, g, b);
  };
  auto liverNode = HostScene::Add(storage, liver, "liver");
  binary(liverNode, 0.8f, 0.4f, 0.3f);
  auto tumorNode = HostScene::Add(storage, tumor, "tumor");
  binary(tumorNode, 1.0f, 1.0f, 0.0f);
  auto portalNode = HostScene::Add(storage, portal, "portal vein");
  auto hepaticNode = HostScene::Add(storage, hepatic, "hepatic veins");
  // The supply areas as a coloured label overlay, shown on request.
  auto areasNode = HostScene::AddSupplyAreas(storage,
                                             areas,
                                             "supply areas by segment",
                                             portal,
                                             portalNode,
                                             VascularSupplyAreasCalculator::OnlyDefinedPortaBySegment);
  areasNode->SetVisibility(false);
  auto marginNode = HostScene::AddMargin(storage, margin, "safety margin (10 mm)", tumorNode);
  HostScene::AddProposal(storage, couinaud, "Couinaud proposal", marginNode);
  HostScene::AddProposal(storage, status, "resection-status proposal", hepaticNode);
  auto planeNode = HostScene::AddPlaneProposal(storage, plane, liver, landmarks, "cutting-plane proposal", liverNode);
  // The cut in the bands of its distance to the tumour, and where vessels cross it.
  CutFeedbackSteps::AddToStorage(
    storage, planeNode, "cutting-plane proposal", cutFeedback, CutFeedbackSteps::DefaultMarginMm);
  HostScene::Save(storage, sceneFile);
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
  CommandLine line(arguments, { { "--out", 1 }, { "--size", 1 }, { "--seed", 1 }, { "--no-pictures", 0 } });
  line.ExpectPositional(0, "no positional arguments");
  const std::string directory = line.Get("--out", "demo-case");
  PhantomParameters parameters = PhantomCommand::ParametersFrom(line);
  if (!line.Has("--size"))
  {
    parameters.size = PhantomSize::Medium;
  }
  const std::string base = directory + "/";
  bool drawing = !line.Has("--no-pictures");
  try
  {
    if (drawing)
    {
      RenderCommand::RequireDisplay();
    }
  }
  catch (const RenderCommand::VirtualDisplayNeeded &)
  {
    throw;
  }
  catch (const std::runtime_error &)
  {
    drawing = false;
  }

  Step(1, "synthetic liver, tumour and vessel trees");
  const PhantomCase phantom = LiverPhantom::Generate(parameters);
  PhantomCommand::WriteCase(phantom, directory);
  const auto liver = PhantomData::ToImage(phantom.volume, phantom.volume.liver);
  const auto tumor = PhantomData::ToImage(phantom.volume, phantom.volume.tumor);
  auto portal = VesselTreeData::New();
  portal->SetVesselTreeData(PhantomData::ToVesselTree(phantom.portal), 0);
  auto hepatic = VesselTreeData::New();
  hepatic->SetVesselTreeData(PhantomData::ToVesselTree(phantom.hepatic), 0);

  Step(2, "portal vein tree rebuilt from its mask");
  const auto portalMask = PhantomData::ToImage(phantom.volume, phantom.volume.portalMask);
  const auto rebuilt = PlanningSteps::TreeFromMask(portalMask, PlanningSteps::SkeletonizationOptions{});
  VesselTreeFiles::Write(rebuilt->GetVesselTreeData(0), base + "portal_from_mask.ves");
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(rebuilt->GetVesselTreeData(0));
  comparison->SetReference(portal->GetVesselTreeData(0));
  comparison->SetMask(portalMask);
  comparison->Compute();

  Step(3, "supply areas of the portal vein by segment");
  const auto areas =
    PlanningSteps::SupplyAreas(liver, portal, VascularSupplyAreasCalculator::OnlyDefinedPortaBySegment);
  IOUtil::WriteImage(areas, base + "supply_segments.nii.gz");

  Step(4, "10 mm safety margin around the tumour");
  const auto margin = PlanningSteps::SafetyMargin(tumor, 10.0);
  IOUtil::WriteImage(margin, base + "margin.nii.gz");

  Step(5, "Couinaud proposal");
  const auto couinaud = PlanningSteps::Propose("couinaud", liver, portal, margin, { tumor.GetPointer() });
  PlanningSteps::WriteProposal(couinaud, base + "couinaud");

  Step(6, "resection-status proposal");
  const auto status = PlanningSteps::Propose("status", liver, hepatic, nullptr, { tumor.GetPointer() });
  PlanningSteps::WriteProposal(status, base + "status");

  Step(7, "proposal by a curved cutting surface");
  const std::vector<Point3D> landmarks = CuttingLandmarks(phantom);
  // The side holding the tumour is resected.
  const auto plane = PlanningSteps::ProposeByPlane(liver, landmarks, false, { tumor.GetPointer() }, margin);
  // What the cut passes: its distance to the tumour and the vessels it severs.
  const auto cutFeedback = CutFeedbackSteps::Measure(
    plane.cut, liver, { tumor.GetPointer() }, { portal->GetVesselTreeData(0), hepatic->GetVesselTreeData(0) });
  CutFeedbackSteps::Record(cutFeedback, plane.generator->GetRPDescriptor());
  PlanningSteps::WriteProposal(plane.generator, base + "plane");
  CutFeedbackSteps::WriteMesh(cutFeedback, base + "plane/cutting_surface.vtp");
  PlanningSteps::WriteCut(plane, base + "plane");

  // The cut and the resection-status proposal as one plan.
  const auto combined = CombineSteps::Combine(
    liver,
    { { plane.generator->GetResectionImage(), plane.generator->GetRPDescriptor(), "cutting-plane proposal" },
      { status->GetResectionImage(), status->GetRPDescriptor(), "resection-status proposal" } });
  PlanningSteps::WriteProposal(combined, base + "combined");

  Step(8, "volumetry");
  auto volumetry = ResectionVolumetry::New();
  // The largest body weights at the report's remnant-to-body-weight threshold.
  volumetry->SetMinimumLivermass(VolumetryReport::RemnantThresholds{}.MinimumLivermass());
  volumetry->SetRPDescriptor(couinaud->GetRPDescriptor());
  const VolumetryReport byCouinaud = VolumetryReport::Of(*volumetry);
  volumetry->SetRPDescriptor(status->GetRPDescriptor());
  const VolumetryReport byStatus = VolumetryReport::Of(*volumetry);
  volumetry->SetRPDescriptor(plane.generator->GetRPDescriptor());
  const VolumetryReport byPlane = VolumetryReport::Of(*volumetry);

  Step(9, "functional remnant of each proposal");
  // Which parts of each remnant lose their portal inflow or hepatic outflow,
  // written beside each proposal (remnant/).
  std::vector<std::pair<std::string, RemnantStep::Result>> remnants;
  for (const char * name : { "couinaud", "status", "plane" })
  {
    remnants.emplace_back(
      name, RemnantStep::Compute(base + name, portal->GetVesselTreeData(0), hepatic->GetVesselTreeData(0)));
    RemnantStep::Write(remnants.back().second, base + name + "/remnant");
  }

  Step(10, "scene");
  IOUtil::MakeDirectory(base + "scene");
  const std::string scene = base + "scene/case.rs";
  SaveScene(liver, tumor, portal, hepatic, areas, margin, couinaud, status, plane, cutFeedback, landmarks, scene);

  // Pictures need a display; without one (and without xvfb-run) the case is
  // complete without them.
  std::vector<std::string> pictures;
  std::string report;
  if (drawing)
  {
    Step(11, "screenshots and report");
    auto storage = DataStorage::New();
    const auto loaded = HostScene::Load(storage, scene);
    const auto parts = PlanningSceneParts::Find(storage);
    pictures = PlanningScreenshots::Write(storage, parts, base + "screenshots", {}, {});
    report = base + "report.html";
    PlanningReport::Write(storage, parts, { scene, loaded.dataFiles }, report, {});
  }

  out << "Synthetic liver (seed " << phantom.seed << ", " << LiverPhantom::GetSizeName(phantom.size) << "): liver "
      << Millilitres(byCouinaud.organVolume) << ", tumour of " << static_cast<int>(phantom.tumorRadius * 2.0 + 0.5)
      << " mm\n\n";
  out << "Couinaud segments (resected: touched by the 10 mm margin)\n";
  for (const auto & d : couinaud->GetRPDescriptor()->GetLabelDesriptorSet())
  {
    char row[128];
    std::snprintf(row,
                  sizeof(row),
                  "  %-6s %9.1f ml  %s\n",
                  d.name.c_str(),
                  d.volume,
                  d.resectionType == ResectionProposalDescriptorProperty::ResectedPart ? "resected" : "remaining");
    out << row;
  }
  for (const auto * report : { &byCouinaud, &byStatus, &byPlane })
  {
    out << "\n" << report->ToText();
  }
  out << "\nFunctional remnant (portal and hepatic trees; below "
      << VolumetryReport::RemnantThresholds{}.minimumRemnantPercent << " % of the organ is marked)\n";
  for (const auto & [name, remnant] : remnants)
  {
    out << "  " << name << ": ";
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
    CutFeedbackSteps::Describe(*plane.generator->GetRPDescriptor(), CutFeedbackSteps::DefaultMarginMm, 8));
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
  std::istringstream figures(comparison->GetFigures().ToText());
  for (std::string figure; std::getline(figures, figure);)
  {
    out << "  " << figure << "\n";
  }
  out
    << "\nWritten to " << directory << ":\n"
    << "  liver.nii.gz, tumor.nii.gz, portal.ves, hepatic.ves, case.json   the synthetic case\n"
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
    out << "\nNo screenshots or report.html"
        << (line.Has("--no-pictures") ? "" : " (no X display; install xvfb to have them)") << ".\n";
  }
  return 0;
}
} // namespace vemo
