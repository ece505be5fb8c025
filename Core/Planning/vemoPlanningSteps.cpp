/*
 * Runs each planning step as one static call on framework images and vessel trees, wrapping the
 * underlying filters and generators and turning their itk::ExceptionObject errors into
 * std::runtime_error messages. Vessel masks are made 0/1 before skeletonization. Supply areas and
 * margins come back disconnected from their pipelines. Proposals come from the registry or from a
 * fitted cutting surface, and their descriptor then gets the tumour volume left in the remnant.
 * The write calls put a proposal, its cut or a cutting-surface mesh into files.
 */
#include "vemoPlanningSteps.h"

#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMetaDataObject.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>

#include "vemoCutFile.h"
#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
#include "vemoIOUtil.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoImageAccess.h"
#include "vemoMedianFilterAlgorithm.h"
#include "vemoResectionProposalFolder.h"
#include "vemoResectionProposalGeneratorRegistry.h"
#include "vemoSafetyMarginImageFilter.h"
#include "vemoSkeletonizationBasedImageToVesselTreeFilter.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeToImageLookupTableFilter.h"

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
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    mask,
    [&](auto * image)
    {
      using PixelType = typename std::remove_pointer_t<decltype(image)>::PixelType;
      const PixelType * voxels = image->GetBufferPointer();
      const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
      // Only an unsigned char image can be kept as it is: a short image holding just 0 and 1 is
      // still converted.
      bool binary = std::is_same_v<PixelType, unsigned char>;
      for (std::size_t i = 0; i < count; ++i)
      {
        vesselVoxels += voxels[i] > 0 ? 1 : 0;
        // The count and the 0/1 test share one pass. Any value above 0 is vessel, so an unsigned
        // char mask holding a 2 counts that voxel and is converted to 1.
        binary = binary && (voxels[i] == 0 || voxels[i] == 1);
      }
      if (binary)
      {
        result = mask;
        return;
      }
      auto converted = Image::New();
      converted->Initialize(MakePixelType<unsigned char>(), 3, mask->GetDimensions());
      // The cloned geometry keeps spacing, origin and orientation, so world points map to the same
      // voxels in the converted mask.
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
/** The table with label value v mapped to entry v of its 256 entries. */
LookupTable::Pointer
WithLabelRange(LookupTable::Pointer table)
{
  if (vtkLookupTable * vtkTable = table->GetVtkLookupTable())
  {
    // With 256 entries over 0 to 255, value v lands on entry v; label 3, for example, uses entry
    // 3.
    vtkTable->SetTableRange(0.0, 255.0);
  }
  return table;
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
  // vesselVoxels counts the voxels above 0 in the input as given, so the empty-mask check needs no
  // second pass.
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
    // The filter gets the voxel size in its own float spacing type, so the tree comes out in mm.
    spacing[a] = static_cast<float>(geometry->GetSpacing()[a]);
  }
  filter->SetSpacing(spacing);
  if (options.startPoint)
  {
    const Point3D & world = *options.startPoint;
    ContinuousIndex3D continuous;
    // WorldToIndex gives a continuous index, and rounding at +0.5 picks the nearest voxel: 3.5
    // becomes 4, -0.4 becomes 0 and is inside, -0.6 becomes -1 and is outside.
    geometry->WorldToIndex(world, continuous);
    SkeletonizationBasedImageToVesselTreeFilter::StartpointType start;
    bool inside = true;
    for (unsigned int a = 0; a < 3; ++a)
    {
      const double rounded = std::floor(continuous[a] + 0.5);
      inside = inside && rounded >= 0.0 && rounded < binary->GetDimension(a);
      // Once an axis is outside, the remaining axes get 0 too, and the || below stops before the
      // buffer read.
      start[a] = inside ? static_cast<unsigned int>(rounded) : 0u;
    }
    const auto * voxels = static_cast<const unsigned char *>(binary->GetData());
    const std::size_t nx = binary->GetDimension(0), ny = binary->GetDimension(1);
    // Offsets are x-fastest: in a grid 10 wide and 20 high, voxel (2, 3, 4) is at 2 + 10 x (3 + 20
    // x 4) = 832.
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
  // keepEndpoints is inverted into suppression, so the default false suppresses the short spurs.
  filter->SetEndpointSuppression(!options.keepEndpoints);
  filter->SetNumberOfCleanedIterations(options.cleaningIterations);
  filter->SetDefaultBloodVesselType(options.type);
  try
  {
    filter->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // ExceptionText turns the framework error into a user message, keeping every failure here a
    // std::runtime_error.
    throw std::runtime_error("no vessel tree: " + ExceptionText(e));
  }
  VesselTreeData * extracted = filter->GetOutput();
  // Only tree 0 of the output is taken; an output without a tree or with an empty tree is refused.
  const VesselTreeHandle tree = extracted ? extracted->GetVesselTreeData(0) : VesselTreeHandle();
  if (tree.isNull() || tree->count() == 0)
  {
    throw std::runtime_error("the vessel mask gave no vessel tree");
  }
  // Every vessel visited in preorder is given options.type again, on top of the filter's default
  // type, so the whole tree carries one type.
  VesselTreeIteratorHandle vessels(tree->preorderIterator());
  while (vessels->hasNext())
  {
    const VesselHandle vessel = vessels->next();
    if (vessel)
    {
      VesselClassification::SetBloodVesselTypeOfVessel(vessel->getProperties(), options.type);
    }
  }
  // A new data object holds only that tree, so any further trees of the filter output are dropped.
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
  // Disconnecting lets the image outlive the calculator, which goes away on return, without a
  // later update of the calculator touching it.
  result->DisconnectPipeline();
  return result;
}

LookupTable::Pointer
PlanningSteps::SupplyAreaColours(const VesselTreeData * tree,
                                 DataNode * treeNode,
                                 VascularSupplyAreasCalculator::CalculationMode mode)
{
  using Calculator = VascularSupplyAreasCalculator;
  // The default colour table. The type and resection-status modes read from it unless the node
  // carries a table of its own, and it also holds the hand-built vtk table that is returned.
  VesselTreeLookupTable::Pointer table = VesselTreeLookupTable::New();
  // Modes up to EntireTreeBySegment in the enum's order take the filter's segment table; the
  // others build the table by hand.
  if (mode <= Calculator::EntireTreeBySegment)
  {
    auto filter = VesselTreeToImageLookupTableFilter::New();
    filter->SetInput(tree);
    filter->SetDataNode(treeNode);
    filter->Update();
    LookupTable::Pointer output = filter->GetOutput();
    output->DisconnectPipeline();
    return WithLabelRange(output);
  }
  else
  {
    // source starts at the default table and switches to the node's "VesselTreeLookupTable"
    // property only when that property exists and holds a table.
    const VesselTreeLookupTable * source = table;
    if (treeNode != nullptr)
    {
      const auto * property =
        dynamic_cast<const VesselTreeLookupTableProperty *>(treeNode->GetProperty("VesselTreeLookupTable"));
      if (property != nullptr && property->GetValue() != nullptr)
      {
        source = property->GetValue();
      }
    }
    const VesselTreeLookupTable::ColorListType colours =
      mode == Calculator::EntireTreeByType ? source->GetColorByType() : source->GetColorByResectionStatus();
    auto vtkTable = vtkSmartPointer<vtkLookupTable>::New();
    vtkTable->SetNumberOfTableValues(256);
    for (vtkIdType v = 0; v < 256; ++v)
    {
      // Every entry starts as transparent black, so labels without a colour in the list stay
      // invisible.
      vtkTable->SetTableValue(v, 0.0, 0.0, 0.0, 0.0);
    }
    VesselTreeLookupTable::ColorType invisible = source->GetColorForInvisible();
    // Entry 0 keeps the invisible colour's own alpha; only labels from 1 up are forced to alpha
    // 0.5.
    vtkTable->SetTableValue(0, invisible.GetDataPointer());
    // The list is cut at 256 entries and colours[0] is never read: 300 colours fill entries 1 to
    // 255, and 5 colours fill entries 1 to 4.
    for (std::size_t v = 1; v < std::min<std::size_t>(colours.size(), 256); ++v)
    {
      VesselTreeLookupTable::ColorType colour = colours[v];
      colour.SetAlpha(0.5);
      vtkTable->SetTableValue(static_cast<vtkIdType>(v), colour.GetDataPointer());
    }
    table->SetVtkLookupTable(vtkTable);
  }
  // Both branches pass through WithLabelRange, so the hand-built table also maps value v to entry
  // v.
  return WithLabelRange(table.GetPointer());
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
  // Disconnected so that the returned image stays valid once the filter goes away.
  result->DisconnectPipeline();
  return result;
}

Image::Pointer
PlanningSteps::Median(const Image * segmentation)
{
  // Only itk::ExceptionObject is caught and renamed here; other exception types pass through as
  // they are.
  try
  {
    Image::Pointer smoothed = MedianFilterAlgorithm::Smooth(segmentation);
    // The smoothed mask is still the same structure: it keeps the name and
    // colour a segmentation file gave it, for writers that can store them.
    const itk::MetaDataDictionary & from = segmentation->GetMetaDataDictionary();
    itk::MetaDataDictionary & to = smoothed->GetMetaDataDictionary();
    std::string name;
    // Name and colour are copied one by one, each only when the input holds it with the expected
    // type; a key stored with another type reads as missing and is not copied.
    if (itk::ExposeMetaData<std::string>(from, DataNodeFactory::NodeNameKey, name))
    {
      itk::EncapsulateMetaData<std::string>(to, DataNodeFactory::NodeNameKey, name);
    }
    std::array<double, 3> color;
    if (itk::ExposeMetaData<std::array<double, 3>>(from, DataNodeFactory::NodeColorKey, color))
    {
      itk::EncapsulateMetaData<std::array<double, 3>>(to, DataNodeFactory::NodeColorKey, color);
    }
    return smoothed;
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
                       const Image * margin,
                       const std::vector<const Image *> & tumours)
{
  // The registry entry is looked up before the inputs are checked. It supplies the creation
  // function, whether a margin is needed and the fallback proposal name.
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
  // A margin given to a generator that needs none is still passed on.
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
  // Checked after Update, so a run that succeeds but labels nothing is still refused.
  if (!descriptor || !labels || !labels->IsInitialized() || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the proposal holds no labelled region");
  }
  if (descriptor->GetResectionProposalName().empty())
  {
    descriptor->SetResectionProposalName(entry.proposalName);
  }
  // Runs last, on the final label image and descriptor; it changes nothing when every tumour
  // pointer is null.
  MarkTumourInRemnant(generator, tumours);
  return generator;
}

double
PlanningSteps::TumourInRemnantMl(const Image * labels,
                                 const ResectionProposalDescriptorProperty & descriptor,
                                 const std::vector<const Image *> & tumours)
{
  if (!labels || !labels->IsInitialized() || labels->GetDimension() != 3)
  {
    throw std::runtime_error("the tumour in the remnant needs the proposal's 3D label image");
  }
  // Labels of the remnant: every described label that is not resected.
  std::vector<int> remnant;
  // Label 0 and every resected label are left out, so a label present in the image but absent from
  // the descriptor never counts as remnant.
  for (const auto & d : descriptor.GetLabelDesriptorSet())
  {
    if (d.resectionType != ResectionProposalDescriptorProperty::ResectedPart && d.label != 0)
    {
      remnant.push_back(d.label);
    }
  }
  // The proposal's label at a voxel offset, read in place.
  std::function<int(std::size_t)> labelOf;
  const Geometry3D * labelGeometry = labels->GetGeometry(0);
  AccessFixedDimensionByItk<AllPixelTypes, 3>(labels,
                                              [&](auto * image)
                                              {
                                                const auto * voxels = image->GetBufferPointer();
                                                labelOf = [voxels](std::size_t offset)
                                                { return static_cast<int>(voxels[offset]); };
                                              });
  const auto size = labels->GetDimensions();
  double millilitres = 0.0;
  for (const Image * tumour : tumours)
  {
    if (!tumour || !tumour->IsInitialized() || tumour->GetDimension() != 3)
    {
      // A null, empty or non-3D tumour mask is skipped, not refused.
      continue;
    }
    const Geometry3D * geometry = tumour->GetGeometry(0);
    const Vector3D spacing = geometry->GetSpacing();
    // Voxel volume in mm³ divided by 1000 gives ml: 0.8 x 0.8 x 2.0 mm is 1.28 mm³, or 0.00128 ml
    // per voxel.
    const double voxelMl = spacing[0] * spacing[1] * spacing[2] / 1000.0;
    std::size_t inRemnant = 0;
    AccessFixedDimensionByItk<AllPixelTypes, 3>(
      tumour,
      [&](auto * image)
      {
        const auto * voxel = image->GetBufferPointer();
        const auto tumourSize = image->GetLargestPossibleRegion().GetSize();
        Point3D world;
        ContinuousIndex3D at;
        Index3D index;
        for (itk::IndexValueType k = 0; k < static_cast<itk::IndexValueType>(tumourSize[2]); ++k)
        {
          for (itk::IndexValueType j = 0; j < static_cast<itk::IndexValueType>(tumourSize[1]); ++j)
          {
            // The buffer pointer advances in the loop header, so the continue below still moves to
            // the next voxel; the k, j, i nesting follows the x-fastest buffer layout.
            for (itk::IndexValueType i = 0; i < static_cast<itk::IndexValueType>(tumourSize[0]); ++i, ++voxel)
            {
              if (!(*voxel > 0))
              {
                continue;
              }
              index[0] = i;
              index[1] = j;
              index[2] = k;
              // Each tumour voxel centre goes to world space and then onto the label grid, so
              // tumour and label image may differ in spacing, origin and size.
              geometry->IndexToWorld(index, world);
              labelGeometry->WorldToIndex(world, at);
              std::size_t offset = 0;
              bool inside = true;
              std::size_t stride = 1;
              for (unsigned int a = 0; a < 3; ++a)
              {
                const double rounded = std::floor(at[a] + 0.5);
                // A negative or NaN index fails !(rounded >= 0.0), so a centre off the label grid
                // is not counted.
                if (!(rounded >= 0.0) || rounded >= static_cast<double>(size[a]))
                {
                  inside = false;
                  break;
                }
                // The stride grows as 1, size[0], size[0] x size[1], which matches the x-fastest
                // offset of the buffer.
                offset += static_cast<std::size_t>(rounded) * stride;
                stride *= size[a];
              }
              if (inside && std::find(remnant.begin(), remnant.end(), labelOf(offset)) != remnant.end())
              {
                ++inRemnant;
              }
            }
          }
        }
      });
    // Each mask uses its own voxel volume, and masks are counted independently, so a voxel shared
    // by two masks is counted once per mask.
    millilitres += static_cast<double>(inRemnant) * voxelMl;
  }
  return millilitres;
}

double
PlanningSteps::MarkTumourInRemnant(ResectionProposalSource * generator, const std::vector<const Image *> & tumours)
{
  bool any = false;
  for (const Image * tumour : tumours)
  {
    // Only non-null pointers count, so a list of nulls behaves like an empty list.
    any = any || tumour != nullptr;
  }
  auto * descriptor = generator != nullptr ? generator->GetRPDescriptor() : nullptr;
  if (!any || descriptor == nullptr)
  {
    // -1 means not computed, which keeps it apart from a real 0 ml when all tumour lies in
    // resected parts.
    return -1.0;
  }
  const double millilitres = TumourInRemnantMl(generator->GetResectionImage(), *descriptor, tumours);
  descriptor->SetTumourInRemnantMl(millilitres);
  return millilitres;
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
  // Surfaces are gathered in index order and passed to the folder writer together with the label
  // image and descriptor.
  for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
  {
    surfaces.push_back(generator->GetResectionSurface(i));
  }
  ResectionProposalFolder::Write(generator->GetResectionImage(), surfaces, *descriptor, directory);
}

PlanningSteps::PlaneProposal
PlanningSteps::ProposeByPlane(const Image * organ,
                              const std::vector<Point3D> & landmarks,
                              bool flip,
                              const std::vector<const Image *> & tumours,
                              const Image * margin)
{
  PlaneProposal result;
  result.cut = CuttingSurface::New();
  // Fit's refusals pass out as they are, before any generator is made.
  result.cut->Fit(organ, landmarks);
  result.surface = result.cut->GetSurface();
  // The side choice needs the fitted surface, so it comes after Fit.
  result.side = result.cut->ChooseResectedSide(tumours, margin, flip);
  result.sideText = CuttingSurface::Describe(result.side, flip);
  result.landmarks = landmarks;
  result.generator = PlaneBasedRPG::New();
  result.generator->SetOrganSegmentation(organ);
  result.generator->SetClippingGeometry(result.surface);
  // Automatic orientation is off so that the generator keeps the side chosen above; the geometry
  // is inverted when the part below the surface is the one to resect.
  result.generator->SetAutoOrientSides(false);
  result.generator->SetInvertGeometry(!result.side.resectAbove);
  try
  {
    result.generator->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    throw std::runtime_error(ExceptionText(e));
  }
  auto * descriptor = result.generator->GetRPDescriptor();
  if (!descriptor || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the organ segmentation has no voxel to cut");
  }
  // A single label means every organ voxel fell on one side, and the error names that label.
  if (descriptor->GetNumberOfLabels() < 2)
  {
    throw std::runtime_error("the cutting surface leaves the whole organ on one side ('" +
                             descriptor->GetLabelName(*descriptor->GetLabelSet().begin()) + "')");
  }
  // This fixed name replaces whatever name the generator set.
  descriptor->SetResectionProposalName("Cut with plane");
  // The returned volume is not needed here because it is stored in the descriptor.
  MarkTumourInRemnant(result.generator, tumours);
  return result;
}

void
PlanningSteps::WriteCut(const PlaneProposal & proposal, const std::string & directory)
{
  IOUtil::MakeDirectory(directory);
  // The directory is made first, then the cut file gets the landmarks and the resected side.
  CutFile::Write({ proposal.landmarks, proposal.side.resectAbove }, directory + "/cut.json");
}

Surface::Pointer
PlanningSteps::CuttingSurfaceMesh(const Geometry2D * surface, const Image * organ, unsigned int resolution)
{
  return CuttingSurface::Mesh(surface, organ, resolution);
}

void
PlanningSteps::WriteCuttingSurface(const Geometry2D * surface,
                                   const Image * organ,
                                   const std::string & fileName,
                                   unsigned int resolution)
{
  Surface::Pointer clipped;
  try
  {
    clipped = CuttingSurfaceMesh(surface, organ, resolution);
  }
  catch (const std::runtime_error & e)
  {
    // Mesh errors are thrown again with the file name in front, as in "out.vtp: ...", so batch
    // runs show which file failed.
    throw std::runtime_error(fileName + ": " + e.what());
  }
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(clipped);
  writer->SetFileName(fileName);
  try
  {
    writer->Update();
  }
  catch (const itk::ExceptionObject & e)
  {
    // Writer errors get the same file-name prefix as the mesh errors above.
    throw std::runtime_error(fileName + ": " + ExceptionText(e));
  }
}
} // namespace vemo
