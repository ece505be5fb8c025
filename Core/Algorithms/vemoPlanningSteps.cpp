#include "vemoPlanningSteps.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "vemoExceptionText.h"
#include "vemoImageAccess.h"
#include "vemoMedianFilterAlgorithm.h"
#include "vemoResectionProposalFolder.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoSafetyMarginImageFilter.h"
#include "vemoSkeletonizationBasedImageToVesselTreeFilter.h"

namespace vemo
{
namespace
{
/** The mask as unsigned 8-bit 0/1 with its geometry; `vesselVoxels` counts the 1s.
 * A mask that is already 0/1 in unsigned 8 bit is used as it is. */
Image::ConstPointer
BinaryMask(const Image * mask, std::size_t & vesselVoxels)
{
  Image::ConstPointer result;
  vesselVoxels = 0;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(mask, [&](auto * image) {
    using PixelType = typename std::remove_pointer_t<decltype(image)>::PixelType;
    const PixelType * voxels = image->GetBufferPointer();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    bool binary = std::is_same_v<PixelType, unsigned char>;
    for (std::size_t i = 0; i < count; ++i)
    {
      vesselVoxels += voxels[i] > 0 ? 1 : 0;
      binary = binary && (voxels[i] == 0 || voxels[i] == 1);
    }
    if (binary)
    {
      result = mask;
      return;
    }
    auto converted = Image::New();
    converted->Initialize(MakePixelType<unsigned char>(), 3, mask->GetDimensions());
    converted->SetClonedGeometry(mask->GetGeometry(0));
    auto * out = static_cast<unsigned char *>(converted->GetData());
    for (std::size_t i = 0; i < count; ++i)
    {
      out[i] = voxels[i] > 0 ? 1 : 0;
    }
    result = converted;
  });
  return result;
}
} // namespace

VesselTreeData::Pointer
PlanningSteps::TreeFromMask(const Image * mask, const SkeletonizationOptions & options)
{
  if (!mask || !mask->IsInitialized())
  {
    throw std::runtime_error("no vessel mask");
  }
  if (mask->GetDimension() != 3)
  {
    throw std::runtime_error("the vessel mask must be a 3D image, not " + std::to_string(mask->GetDimension()) + "D");
  }
  std::size_t vesselVoxels = 0;
  const Image::ConstPointer binary = BinaryMask(mask, vesselVoxels);
  if (vesselVoxels == 0)
  {
    throw std::runtime_error("the vessel mask has no vessel voxel (none above 0)");
  }

  const Geometry3D * geometry = binary->GetGeometry(0);
  auto filter = SkeletonizationBasedImageToVesselTreeFilter::New();
  filter->SetInput(binary);
  SkeletonizationBasedImageToVesselTreeFilter::SpacingType spacing;
  for (unsigned int a = 0; a < 3; ++a)
  {
    spacing[a] = static_cast<float>(geometry->GetSpacing()[a]);
  }
  filter->SetSpacing(spacing);
  if (options.startPoint)
  {
    const Point3D & world = *options.startPoint;
    ContinuousIndex3D continuous;
    geometry->WorldToIndex(world, continuous);
    SkeletonizationBasedImageToVesselTreeFilter::StartpointType start;
    bool inside = true;
    for (unsigned int a = 0; a < 3; ++a)
    {
      const double rounded = std::floor(continuous[a] + 0.5);
      inside = inside && rounded >= 0.0 && rounded < binary->GetDimension(a);
      start[a] = inside ? static_cast<unsigned int>(rounded) : 0u;
    }
    const auto * voxels = static_cast<const unsigned char *>(binary->GetData());
    const std::size_t nx = binary->GetDimension(0), ny = binary->GetDimension(1);
    if (!inside || voxels[start[0] + nx * (start[1] + ny * static_cast<std::size_t>(start[2]))] == 0)
    {
      std::ostringstream message;
      message << "the start point (" << world[0] << ", " << world[1] << ", " << world[2]
              << ") mm lies outside the vessel mask";
      throw std::runtime_error(message.str());
    }
    filter->SetStartpoint(start);
  }
  else
  {
    filter->AutomaticStartpointOn();
  }
  filter->SetEndpointSuppression(!options.keepEndpoints);
  filter->SetNumberOfCleanedIterations(options.cleaningIterations);
  filter->SetDefaultBloodVesselType(options.type);
  try
  {
    filter->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error("no vessel tree: " + ExceptionText(e));
  }
  VesselTreeData * extracted = filter->GetOutput();
  const VesselTreeHandle tree = extracted ? extracted->GetVesselTreeData(0) : VesselTreeHandle();
  if (tree.isNull() || tree->count() == 0)
  {
    throw std::runtime_error("the vessel mask gave no vessel tree");
  }
  VesselTreeIteratorHandle vessels(tree->preorderIterator());
  while (vessels->hasNext())
  {
    const VesselHandle vessel = vessels->next();
    if (vessel)
    {
      VesselClassification::SetBloodVesselTypeOfVessel(vessel->getProperties(), options.type);
    }
  }
  auto result = VesselTreeData::New();
  result->SetVesselTreeData(tree, 0);
  return result;
}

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

Image::Pointer
PlanningSteps::Median(const Image * segmentation)
{
  try
  {
    return MedianFilterAlgorithm::Smooth(segmentation);
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error("no median: " + ExceptionText(e));
  }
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
