#include "vemoRemnantStep.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "vemoCutFile.h"
#include "vemoExceptionText.h"
#include "vemoIOUtil.h"
#include "vemoProposalFile.h"
#include "vemoSegmentationNrrdWriter.h"

namespace vemo
{
namespace
{
bool
FileExists(const std::string & fileName)
{
  struct stat info;
  return ::stat(fileName.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/** The body-weight figures of a volume; 0 where volumetry refuses it. */
double
Figure(const ResectionVolumetry & volumetry, double (ResectionVolumetry::*figure)(double) const, double volume)
{
  try
  {
    return (volumetry.*figure)(volume);
  }
  catch (const itk::ExceptionObject &)
  {
    return 0.0;
  }
}
} // namespace

bool
RemnantStep::Result::RemnantBelow() const
{
  return Figures().Percent(Figures().remnantMl) < thresholds.minimumRemnantPercent;
}

bool
RemnantStep::Result::FunctionalBelow() const
{
  return Figures().Percent(Figures().functionalMl) < thresholds.minimumRemnantPercent;
}

RemnantStep::Result
RemnantStep::Compute(const std::string & proposalDirectory,
                     const VesselTreeHandle & portal,
                     const VesselTreeHandle & hepatic,
                     const VolumetryReport::RemnantThresholds & thresholds,
                     const ResectionVolumetry * volumetry,
                     unsigned int threads)
{
  if (!portal && !hepatic)
  {
    throw std::runtime_error("the functional remnant needs a portal or a hepatic vessel tree");
  }
  const std::string base = proposalDirectory + "/";
  const Image::Pointer labels = IOUtil::ReadImage(base + "labels.nii.gz");
  const ResectionProposalDescriptorProperty::Pointer descriptor = ProposalFile::Read(base + "proposal.json");

  Result result;
  result.proposalName = descriptor->GetResectionProposalName();
  result.thresholds = thresholds;
  result.remnant = FunctionalRemnant::New();
  result.remnant->SetProposal(labels, descriptor);
  result.remnant->SetTree(FunctionalRemnant::Tree::Portal, portal);
  result.remnant->SetTree(FunctionalRemnant::Tree::Hepatic, hepatic);
  result.remnant->SetNumberOfThreads(threads);
  CuttingSurface::Pointer cut;
  if (FileExists(base + "cut.json"))
  {
    const CutFile::Cut points = CutFile::Read(base + "cut.json");
    cut = CuttingSurface::New();
    try
    {
      cut->Fit(labels, points.points);
    }
    catch (const std::runtime_error & e)
    {
      throw std::runtime_error(base + "cut.json: " + e.what());
    }
    result.remnant->SetCut(cut, points.resectAbove);
    result.byCut = true;
  }
  result.remnant->Compute();

  ResectionVolumetry::Pointer defaults;
  if (!volumetry)
  {
    defaults = ResectionVolumetry::New();
    defaults->SetMinimumLivermass(thresholds.MinimumLivermass());
    volumetry = defaults;
  }
  const auto & figures = result.Figures();
  result.remnantMaxBodyWeightCorrected1 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected1, figures.remnantMl);
  result.remnantMaxBodyWeightCorrected2 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected2, figures.remnantMl);
  result.functionalMaxBodyWeightCorrected1 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected1, figures.functionalMl);
  result.functionalMaxBodyWeightCorrected2 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected2, figures.functionalMl);
  return result;
}

std::string
RemnantStep::ToJson(const Result & result)
{
  using Json = nlohmann::json;
  const auto & f = result.Figures();
  Json byVessel = Json::array();
  for (const auto & v : f.byVessel)
  {
    byVessel.push_back({ { "tree", FunctionalRemnant::TreeName(v.tree) },
                         { "vesselId", v.vesselId },
                         { "loses", v.tree == FunctionalRemnant::Tree::Portal ? "inflow" : "outflow" },
                         { "volumeMl", v.millilitres },
                         { "percent", f.Percent(v.millilitres) } });
  }
  Json trees = Json::object();
  if (f.hasPortal)
  {
    trees["portal"] = { { "samples", f.portalSamples }, { "cutOffSamples", f.portalCutOffSamples } };
  }
  if (f.hasHepatic)
  {
    trees["hepatic"] = { { "samples", f.hepaticSamples }, { "cutOffSamples", f.hepaticCutOffSamples } };
  }
  const Json json = {
    { "proposal", result.proposalName },
    { "sidesBy", result.byCut ? "cut" : "labels" },
    { "organMl", f.organMl },
    { "remnantMl", f.remnantMl },
    { "functionalRemnantMl", f.functionalMl },
    { "noInflowMl", f.noInflowMl },
    { "noOutflowMl", f.noOutflowMl },
    { "remnantPercent", f.Percent(f.remnantMl) },
    { "functionalRemnantPercent", f.Percent(f.functionalMl) },
    { "noInflowPercent", f.Percent(f.noInflowMl) },
    { "noOutflowPercent", f.Percent(f.noOutflowMl) },
    { "minimumRemnantPercent", result.thresholds.minimumRemnantPercent },
    { "remnantBelowMinimum", result.RemnantBelow() },
    { "functionalRemnantBelowMinimum", result.FunctionalBelow() },
    { "minimumRemnantBodyWeightPercent", result.thresholds.minimumRemnantBodyWeightPercent },
    { "remnantMaxBodyWeightCorrected1Kg", result.remnantMaxBodyWeightCorrected1 },
    { "remnantMaxBodyWeightCorrected2Kg", result.remnantMaxBodyWeightCorrected2 },
    { "functionalRemnantMaxBodyWeightCorrected1Kg", result.functionalMaxBodyWeightCorrected1 },
    { "functionalRemnantMaxBodyWeightCorrected2Kg", result.functionalMaxBodyWeightCorrected2 },
    { "trees", trees },
    { "byVessel", byVessel }
  };
  return json.dump(2) + "\n";
}

std::string
RemnantStep::ToText(const Result & result)
{
  const auto & f = result.Figures();
  std::ostringstream out;
  out << std::fixed << std::setprecision(1);
  out << "remnant " << f.remnantMl << " ml (" << f.Percent(f.remnantMl) << " %), functional " << f.functionalMl
      << " ml (" << f.Percent(f.functionalMl) << " %)" << (result.FunctionalBelow() ? " BELOW MINIMUM" : "")
      << ", no inflow " << f.noInflowMl << " ml, no outflow " << f.noOutflowMl << " ml\n";
  out << "largest body weight of the functional remnant: " << result.functionalMaxBodyWeightCorrected1 << " kg / "
      << result.functionalMaxBodyWeightCorrected2 << " kg (remnant " << result.remnantMaxBodyWeightCorrected1
      << " kg / " << result.remnantMaxBodyWeightCorrected2 << " kg)\n";
  std::size_t shown = 0;
  for (const auto & v : f.byVessel)
  {
    if (shown++ == 5)
    {
      out << "  ... " << f.byVessel.size() - 5 << " more severed vessels\n";
      break;
    }
    out << "  " << FunctionalRemnant::TreeName(v.tree) << " vessel " << v.vesselId << ": " << v.millilitres
        << " ml lose " << (v.tree == FunctionalRemnant::Tree::Portal ? "inflow" : "outflow") << "\n";
  }
  return out.str();
}

void
RemnantStep::Write(const Result & result, const std::string & directory)
{
  if (!result.remnant || !result.remnant->GetLabels())
  {
    throw std::runtime_error(directory + ": no functional remnant to write");
  }
  IOUtil::MakeDirectory(directory);
  const std::string base = directory + "/";
  const Image * labels = result.remnant->GetLabels();
  IOUtil::WriteImage(labels, base + "remnant.nii.gz");
  auto descriptor = ResectionProposalDescriptorProperty::New();
  descriptor->SetResectionProposalName("Functional remnant");
  for (int label = FunctionalRemnant::Functional; label <= FunctionalRemnant::NoInflowNoOutflow; ++label)
  {
    ResectionProposalDescriptorProperty::LabelDescriptor d;
    d.label = label;
    d.name = FunctionalRemnant::LabelName(label);
    d.resectionType = ResectionProposalDescriptorProperty::RemainingPart;
    const auto color = FunctionalRemnant::LabelColor(label);
    d.r = color[0];
    d.g = color[1];
    d.b = color[2];
    d.surfaceIndex = label - 1;
    descriptor->AddLabelDescriptor(d);
  }
  SegmentationNrrdWriter::Write(labels, *descriptor, base + "remnant.seg.nrrd");
  IOUtil::WriteText(base + "remnant.json", ToJson(result));
}
} // namespace vemo
