/*
 * Computes the functional remnant of a resection proposal, given either as a folder on disk or as
 * an image and descriptor in memory, and writes it out or renders it as JSON and text. Both
 * Compute overloads build a FunctionalRemnant, optionally fit a cutting surface and tell the
 * remnant which side is resected, run it, and then call Finish to fill in the body-weight limits.
 * ToJson, ToText and Write only read a finished Result, so they must follow a Compute. Result's
 * figures come from the remnant object, so a Result without a remnant cannot be read.
 */
#include "vemoRemnantStep.h"

#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "vemoCutFile.h"
#include "vemoExceptionText.h"
#include "vemoIOUtil.h"
#include "vemoImageAccess.h"
#include "vemoProposalFile.h"
#include "vemoSegmentationNrrdWriter.h"

namespace vemo
{
namespace
{
// True only for an existing regular file, so a directory that happens to be named "cut.json" does
// not count as a cut.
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
  // Called through a pointer to member so that one wrapper serves both correction factors; an
  // itk::ExceptionObject from volumetry becomes 0.0 instead of aborting the whole step.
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
  // Example: if Percent gives 25 for the remnant volume and the threshold is 30, the remnant is
  // reported below the minimum.
  return Figures().Percent(Figures().remnantMl) < thresholds.minimumRemnantPercent;
}

bool
RemnantStep::Result::FunctionalBelow() const
{
  // The same test on the functional volume, so a remnant can pass while its functional part fails.
  return Figures().Percent(Figures().functionalMl) < thresholds.minimumRemnantPercent;
}

namespace
{
/** The largest body weights and the thresholds, once the remnant is computed. */
void
Finish(RemnantStep::Result & result,
       const VolumetryReport::RemnantThresholds & thresholds,
       const ResectionVolumetry * volumetry)
{
  // The thresholds are stored first so that RemnantBelow and FunctionalBelow can be answered from
  // the Result alone.
  result.thresholds = thresholds;
  // Declared outside the branch: the raw pointer `volumetry` points into this object, which must
  // stay alive until the last Figure call.
  ResectionVolumetry::Pointer defaults;
  if (!volumetry)
  {
    defaults = ResectionVolumetry::New();
    defaults->SetMinimumLivermass(thresholds.MinimumLivermass());
    volumetry = defaults;
  }
  // Reads the remnant's figures, so Finish must run after the remnant's Compute.
  const auto & figures = result.Figures();
  result.remnantMaxBodyWeightCorrected1 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected1, figures.remnantMl);
  result.remnantMaxBodyWeightCorrected2 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected2, figures.remnantMl);
  result.functionalMaxBodyWeightCorrected1 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected1, figures.functionalMl);
  result.functionalMaxBodyWeightCorrected2 =
    Figure(*volumetry, &ResectionVolumetry::GetMaxBodyWeightCorrected2, figures.functionalMl);
}

FunctionalRemnant::Pointer
MakeRemnant(const Image * labels,
            const ResectionProposalDescriptorProperty * descriptor,
            const VesselTreeHandle & portal,
            const VesselTreeHandle & hepatic,
            unsigned int threads)
{
  // One tree may be missing but not both; the null tree is still passed to SetTree below.
  if (!portal && !hepatic)
  {
    throw std::runtime_error("the functional remnant needs a portal or a hepatic vessel tree");
  }
  auto remnant = FunctionalRemnant::New();
  remnant->SetProposal(labels, descriptor);
  remnant->SetTree(FunctionalRemnant::Tree::Portal, portal);
  remnant->SetTree(FunctionalRemnant::Tree::Hepatic, hepatic);
  remnant->SetNumberOfThreads(threads);
  return remnant;
}

/** Whether the proposal's resected voxels lie above the cut: the side most
 * of them (every 61st is asked) lie on. */
bool
ResectedAbove(const CuttingSurface & cut, const Image * labels, const ResectionProposalDescriptorProperty & descriptor)
{
  std::size_t above = 0;
  std::size_t below = 0;
  const Geometry3D * geometry = labels->GetGeometry(0);
  const std::size_t nx = labels->GetDimension(0);
  const std::size_t ny = labels->GetDimension(1);
  std::size_t seen = 0;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    labels,
    [&](auto * image)
    {
      const auto * voxels = image->GetBufferPointer();
      const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
      for (std::size_t i = 0; i < count; ++i)
      {
        // Background voxels (0) are skipped, as is every voxel when the descriptor has no labels;
        // with no sample the function then answers "above".
        if (voxels[i] == 0 || descriptor.GetLabelDesriptorSet().empty())
        {
          continue;
        }
        bool resected = false;
        // The last descriptor matching the voxel's label decides whether it is resected.
        for (const auto & d : descriptor.GetLabelDesriptorSet())
        {
          if (d.label == static_cast<int>(voxels[i]))
          {
            resected = d.resectionType == ResectionProposalDescriptorProperty::ResectedPart;
          }
        }
        // `seen` counts only resected voxels, so the 1st, 62nd, 123rd and so on of them are
        // tested, in buffer order.
        if (!resected || seen++ % 61 != 0)
        {
          continue;
        }
        Index3D index;
        // The linear buffer index is split into x, y and z. Example with nx = 100, ny = 50, i =
        // 12345: x = 45, y = 123 % 50 = 23, z = 2.
        index[0] = static_cast<itk::IndexValueType>(i % nx);
        index[1] = static_cast<itk::IndexValueType>(i / nx % ny);
        index[2] = static_cast<itk::IndexValueType>(i / nx / ny);
        Point3D world;
        geometry->IndexToWorld(index, world);
        (cut.SideOf(world) > 0.0 ? above : below) += 1;
      }
    });
  // A sample exactly on the surface counts as below, and a tie, including no samples, counts as
  // above.
  return above >= below;
}
} // namespace

RemnantStep::Result
RemnantStep::Compute(const Image * labels,
                     const ResectionProposalDescriptorProperty * descriptor,
                     const std::vector<Point3D> & cutPoints,
                     const VesselTreeHandle & portal,
                     const VesselTreeHandle & hepatic,
                     const VolumetryReport::RemnantThresholds & thresholds,
                     const ResectionVolumetry * volumetry,
                     unsigned int threads)
{
  Result result;
  result.remnant = MakeRemnant(labels, descriptor, portal, hepatic, threads);
  // A null descriptor leaves the name empty and also prevents the cut below.
  result.proposalName = descriptor ? descriptor->GetResectionProposalName() : std::string();
  CuttingSurface::Pointer cut;
  // A cut is fitted only when points, labels and a descriptor are all present; otherwise the
  // labels alone decide the sides and byCut stays false.
  if (!cutPoints.empty() && labels && descriptor)
  {
    cut = CuttingSurface::New();
    cut->Fit(labels, cutPoints);
    // The resected side is found from the proposal's own resected voxels, because points in memory
    // carry no side.
    result.remnant->SetCut(cut, ResectedAbove(*cut, labels, *descriptor));
    result.byCut = true;
  }
  result.remnant->Compute();
  Finish(result, thresholds, volumetry);
  return result;
}

RemnantStep::Result
RemnantStep::Compute(const std::string & proposalDirectory,
                     const VesselTreeHandle & portal,
                     const VesselTreeHandle & hepatic,
                     const VolumetryReport::RemnantThresholds & thresholds,
                     const ResectionVolumetry * volumetry,
                     unsigned int threads)
{
  // Checked before any file is read, so a call without trees fails without touching the folder.
  if (!portal && !hepatic)
  {
    throw std::runtime_error("the functional remnant needs a portal or a hepatic vessel tree");
  }
  const std::string base = proposalDirectory + "/";
  const Image::Pointer labels = IOUtil::ReadImage(base + "labels.nii.gz");
  const ResectionProposalDescriptorProperty::Pointer descriptor = ProposalFile::Read(base + "proposal.json");

  Result result;
  result.remnant = MakeRemnant(labels, descriptor, portal, hepatic, threads);
  result.proposalName = descriptor->GetResectionProposalName();
  CuttingSurface::Pointer cut;
  // The cut is optional: without "cut.json" the labels decide the sides.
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
      // The fitting error is rethrown with the file's path so that the user sees which folder's
      // cut failed.
      throw std::runtime_error(base + "cut.json: " + e.what());
    }
    // Here the resected side comes from the file rather than from counting voxels.
    result.remnant->SetCut(cut, points.resectAbove);
    result.byCut = true;
  }
  result.remnant->Compute();
  Finish(result, thresholds, volumetry);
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
    // Named as a proposal's "cutVessels" name the vessels a cut crosses:
    // blood vessel type (1 hepatic, 2 portal) and vessel id.
    byVessel.push_back({ { "type", v.tree == FunctionalRemnant::Tree::Portal ? 2 : 1 },
                         { "vessel", v.vesselId },
                         { "tree", FunctionalRemnant::TreeName(v.tree) },
                         { "loses", v.tree == FunctionalRemnant::Tree::Portal ? "inflow" : "outflow" },
                         { "volumeMl", v.millilitres },
                         { "percent", f.Percent(v.millilitres) } });
  }
  // Only the trees that were given appear, so "trees" may hold one key or two.
  Json trees = Json::object();
  if (f.hasPortal)
  {
    trees["portal"] = { { "samples", f.portalSamples }, { "cutOffSamples", f.portalCutOffSamples } };
  }
  if (f.hasHepatic)
  {
    trees["hepatic"] = { { "samples", f.hepaticSamples }, { "cutOffSamples", f.hepaticCutOffSamples } };
  }
  const Json json = { { "proposal", result.proposalName },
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
                      { "byVessel", byVessel } };
  // Indented by two spaces with a trailing newline, ready to be written as a file.
  return json.dump(2) + "\n";
}

std::string
RemnantStep::ToText(const Result & result)
{
  const auto & f = result.Figures();
  std::ostringstream out;
  // Every volume and percentage is shown with one decimal.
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
    // At most five vessels are listed. Example: with 8 vessels, five lines are followed by "... 3
    // more severed vessels"; with exactly 5, no summary line appears.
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
  // Fails before creating the directory, so nothing is written without labels.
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
  // Every label from Functional to NoInflowNoOutflow is described as a remaining part, with its
  // name and colour from FunctionalRemnant and a surface index one below the label.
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
  // The JSON is written last, after both images.
  IOUtil::WriteText(base + "remnant.json", ToJson(result));
}
} // namespace vemo
