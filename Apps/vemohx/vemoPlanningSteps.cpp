/*
 * Wraps the planning filters into plain calls that run at once and return their results. Each step
 * builds a filter, sets its inputs and updates it, and turns any itk::ExceptionObject into
 * std::runtime_error with a readable message. Propose picks and runs a proposal generator and
 * checks that it produced labels. WriteProposal then saves that generator's label image, labelled
 * surfaces and descriptor into one folder.
 */
#include "vemoPlanningSteps.h"

#include <stdexcept>

#include "vemoCouinaudBasedRPG.h"
#include "vemoHostFiles.h"
#include "vemoProposalFile.h"
#include "vemoResectionStatusRPG.h"
#include "vemoSafetyMarginImageFilter.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoSurfaceVtkWriter.h"

namespace vemo
{
Image::Pointer
PlanningSteps::SupplyAreas(const Image * organ,
                           const VesselTreeData * tree,
                           VascularSupplyAreasCalculator::CalculationMode mode)
{
  auto calculator = VascularSupplyAreasCalculator::New();
  calculator->SetOrganSegmentation(organ);
  calculator->SetVesselTree(tree);
  calculator->SetCalculationMode(mode);
  try
  {
    // Runs the whole calculation here, so failures surface now as runtime_error rather than at a
    // later read of the output.
    calculator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(HostFiles::DescribeError(e));
  }
  Image::Pointer result = calculator->GetOutput();
  // Detaches the image from the calculator's pipeline. The calculator is released when this
  // function returns, and the returned image stands on its own.
  result->DisconnectPipeline();
  return result;
}

Image::Pointer
PlanningSteps::SafetyMargin(const Image * segmentation, double millimetres)
{
  auto margin = SafetyMarginImageFilter::New();
  margin->SetInput(segmentation);
  margin->SetMargin(millimetres);
  try
  {
    margin->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // The prefix tells a margin failure apart from the other steps' errors, which carry only the
    // described exception.
    throw std::runtime_error("no safety margin: " + HostFiles::DescribeError(e));
  }
  Image::Pointer result = margin->GetOutput();
  result->DisconnectPipeline();
  return result;
}

SupplyAreaBasedRPG::Pointer
PlanningSteps::Propose(ProposalKind kind, const Image * organ, const VesselTreeData * tree, const Image * margin)
{
  SupplyAreaBasedRPG::Pointer generator;
  // Only the Couinaud generator takes a safety margin. Every other kind goes to
  // ResectionStatusRPG, and a margin passed with it is not used.
  if (kind == ProposalKind::Couinaud)
  {
    if (!margin)
    {
      throw std::runtime_error("the Couinaud proposal needs a safety margin");
    }
    auto couinaud = CouinaudBasedRPG::New();
    couinaud->SetSafetyMargin(margin);
    // Stored through the common base, so the shared inputs below are set once for either
    // generator.
    generator = couinaud.GetPointer();
  }
  else
  {
    generator = ResectionStatusRPG::New().GetPointer();
  }
  generator->SetOrganSegmentation(organ);
  generator->SetVesselTree(tree);
  try
  {
    generator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(HostFiles::DescribeError(e));
  }
  auto * descriptor = generator->GetRPDescriptor();
  auto * labels = generator->GetResectionImage();
  // A generator can finish without an exception yet give no descriptor, an uninitialised label
  // image or zero labels. All of these count as failure, so a caller never gets an empty proposal.
  if (!descriptor || !labels || !labels->IsInitialized() || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the proposal holds no labelled region");
  }
  if (descriptor->GetResectionProposalName().empty())
  {
    // Sets a name only when the generator left it blank, so a name the generator set is kept.
    descriptor->SetResectionProposalName(kind == ProposalKind::Couinaud ? "Couinaud segments" : "Resection status");
  }
  return generator;
}

void
PlanningSteps::WriteProposal(SupplyAreaBasedRPG * generator, const std::string & directory)
{
  auto * descriptor = generator->GetRPDescriptor();
  HostFiles::MakeDirectory(directory);
  const std::string base = directory + "/";
  HostFiles::WriteImage(generator->GetResectionImage(), base + "labels.nii.gz");
  SegmentationNrrdWriter::Write(generator->GetResectionImage(), *descriptor, base + "labels.seg.nrrd");
  // Surface index i and its label both go into the file name. For example, index 2 with label 5
  // gives surface_2_5.vtp.
  for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
  {
    auto * surface = generator->GetResectionSurface(i);
    const int label = descriptor->GetLabelForSurfaceIndex(i);
    if (!surface || label < 0)
    {
      continue; // an output left over from an earlier run, described by no label
    }
    const std::string file = base + "surface_" + std::to_string(i) + "_" + std::to_string(label) + ".vtp";
    auto writer = SurfaceVtkWriter::New();
    writer->SetInput(surface);
    writer->SetFileName(file);
    try
    {
      writer->Update();
    }
    catch (const itk::ExceptionObject & e)
    {
      throw std::runtime_error(file + ": " + HostFiles::DescribeError(e));
    }
  }
  // proposal.json is written last, from the descriptor as it stands. Any values recorded on the
  // descriptor before this call are therefore included.
  HostFiles::WriteText(base + "proposal.json", ProposalFile::ToJson(*descriptor));
}
} // namespace vemo
