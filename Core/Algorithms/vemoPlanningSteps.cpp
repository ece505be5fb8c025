#include "vemoPlanningSteps.h"

#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoResectionProposalFolder.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoSafetyMarginImageFilter.h"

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
    calculator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
  Image::Pointer result = calculator->GetOutput();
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
    throw std::runtime_error("no safety margin: " + ExceptionText(e));
  }
  Image::Pointer result = margin->GetOutput();
  result->DisconnectPipeline();
  return result;
}

SupplyAreaBasedRPG::Pointer
PlanningSteps::Propose(const std::string & generatorName,
                       const Image * organ,
                       const VesselTreeData * tree,
                       const Image * margin)
{
  const auto & entry = ResectionProposalGeneratorRegistry::Require(generatorName);
  if (!organ || !tree)
  {
    throw std::runtime_error("a proposal needs an organ segmentation and a vessel tree");
  }
  if (entry.needsSafetyMargin && !margin)
  {
    throw std::runtime_error("the proposal '" + generatorName + "' needs a safety margin");
  }
  SupplyAreaBasedRPG::Pointer generator = entry.create();
  generator->SetOrganSegmentation(organ);
  generator->SetVesselTree(tree);
  if (margin)
  {
    generator->SetSafetyMargin(margin);
  }
  try
  {
    generator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
  auto * descriptor = generator->GetRPDescriptor();
  auto * labels = generator->GetResectionImage();
  if (!descriptor || !labels || !labels->IsInitialized() || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the proposal holds no labelled region");
  }
  if (descriptor->GetResectionProposalName().empty())
  {
    descriptor->SetResectionProposalName(entry.proposalName);
  }
  return generator;
}

void
PlanningSteps::WriteProposal(ResectionProposalSource * generator, const std::string & directory)
{
  auto * descriptor = generator->GetRPDescriptor();
  if (!descriptor)
  {
    throw std::runtime_error(directory + ": the generator holds no proposal");
  }
  std::vector<const Surface *> surfaces;
  for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
  {
    surfaces.push_back(generator->GetResectionSurface(i));
  }
  ResectionProposalFolder::Write(generator->GetResectionImage(), surfaces, *descriptor, directory);
}
} // namespace vemo
