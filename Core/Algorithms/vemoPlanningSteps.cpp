/*
 * Runs the single planning steps on masks, vessel trees and cutting geometries. Each filter or
 * calculator failure becomes a std::runtime_error with readable text. TreeFromMask turns a mask
 * into 0/1 form and skeletonizes it into a vessel tree; SupplyAreas and SupplyAreaColours give
 * supply-area labels and a colour table for them. SafetyMargin and Median filter masks, while
 * Propose and ProposeByPlane run a registered generator or a landmark-based curved cut.
 * WriteProposal stores a proposal; WriteCuttingSurface stores the cutting surface after
 * CuttingSurfaceMesh has clipped it to the organ's box.
 */
#include "vemoPlanningSteps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkMetaDataObject.h>
#include <vnl/algo/vnl_symmetric_eigensystem.h>
#include <vtkBox.h>
#include <vtkClipPolyData.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>

#include "vemoDataNodeFactory.h"
#include "vemoExceptionText.h"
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
  // Runs the lambda with a typed ITK view of a 3D image of any of the listed pixel types.
  AccessFixedDimensionByItk<AllPixelTypes, 3>(mask, [&](auto * image) {
    using PixelType = typename std::remove_pointer_t<decltype(image)>::PixelType;
    const PixelType * voxels = image->GetBufferPointer();
    const std::size_t count = image->GetLargestPossibleRegion().GetNumberOfPixels();
    // Only an unsigned 8-bit mask can be passed through; any other type is converted even when it
    // already holds only 0 and 1.
    bool binary = std::is_same_v<PixelType, unsigned char>;
    for (std::size_t i = 0; i < count; ++i)
    {
      // One pass both counts the voxels above 0 and tests that every value is 0 or 1.
      vesselVoxels += voxels[i] > 0 ? 1 : 0;
      binary = binary && (voxels[i] == 0 || voxels[i] == 1);
    }
    if (binary)
    {
      // The input itself is returned, without a copy.
      result = mask;
      return;
    }
    auto converted = Image::New();
    converted->Initialize(MakePixelType<unsigned char>(), 3, mask->GetDimensions());
    // The geometry of time step 0 is copied, so each voxel keeps its world position.
    converted->SetClonedGeometry(mask->GetGeometry(0));
    auto * out = static_cast<unsigned char *>(converted->GetData());
    for (std::size_t i = 0; i < count; ++i)
    {
      // Any value above 0 becomes 1 and all others 0; values 0, 3 and 255 give 0, 1 and 1.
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
    // A range of 0 to 255 over 256 entries puts each value v in entry v, so label 7 takes entry 7
    // instead of a scaled position.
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
  const Image::ConstPointer binary = BinaryMask(mask, vesselVoxels);
  // Rejecting an empty mask here gives a clear message before the filter runs.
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
    // The filter takes a float spacing per axis, read from the geometry of the 0/1 mask.
    spacing[a] = static_cast<float>(geometry->GetSpacing()[a]);
  }
  filter->SetSpacing(spacing);
  if (options.startPoint)
  {
    const Point3D & world = *options.startPoint;
    ContinuousIndex3D continuous;
    // The start point is given in world millimetres and is converted to a continuous index of the
    // 0/1 mask.
    geometry->WorldToIndex(world, continuous);
    SkeletonizationBasedImageToVesselTreeFilter::StartpointType start;
    bool inside = true;
    for (unsigned int a = 0; a < 3; ++a)
    {
      // floor(c + 0.5) rounds to the nearest voxel, so 3.5 becomes 4. Once any axis falls out of
      // range, inside stays false and the later axes are set to 0.
      const double rounded = std::floor(continuous[a] + 0.5);
      inside = inside && rounded >= 0.0 && rounded < binary->GetDimension(a);
      start[a] = inside ? static_cast<unsigned int>(rounded) : 0u;
    }
    const auto * voxels = static_cast<const unsigned char *>(binary->GetData());
    const std::size_t nx = binary->GetDimension(0), ny = binary->GetDimension(1);
    // The offset is x + nx·(y + ny·z) into the 0/1 buffer. The short-circuit on !inside keeps an
    // outside point from indexing the buffer, and the start must sit on a vessel voxel.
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
    // Without a start point, the filter chooses one itself.
    filter->AutomaticStartpointOn();
  }
  // Endpoint suppression is on unless the options ask to keep endpoints.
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
  // Only tree 0 of the filter's output is used.
  const VesselTreeHandle tree = extracted ? extracted->GetVesselTreeData(0) : VesselTreeHandle();
  if (tree.isNull() || tree->count() == 0)
  {
    throw std::runtime_error("the vessel mask gave no vessel tree");
  }
  // Every vessel, visited in preorder, gets the options' type written into its own properties as
  // well as being the filter's default.
  VesselTreeIteratorHandle vessels(tree->preorderIterator());
  while (vessels->hasNext())
  {
    const VesselHandle vessel = vessels->next();
    if (vessel)
    {
      VesselClassification::SetBloodVesselTypeOfVessel(vessel->getProperties(), options.type);
    }
  }
  // A new data object holds the tree at index 0, apart from the filter's output object.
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
    // Only ITK exceptions are translated here; the calculator's text is passed on without a
    // prefix.
    throw std::runtime_error(ExceptionText(e));
  }
  Image::Pointer result = calculator->GetOutput();
  // Detached so that the image is no longer tied to the calculator's pipeline.
  result->DisconnectPipeline();
  return result;
}

LookupTable::Pointer
PlanningSteps::SupplyAreaColours(const VesselTreeData * tree,
                                 DataNode * treeNode,
                                 VascularSupplyAreasCalculator::CalculationMode mode)
{
  using Calculator = VascularSupplyAreasCalculator;
  VesselTreeLookupTable::Pointer table = VesselTreeLookupTable::New();
  // Modes up to EntireTreeBySegment, in enumeration order, take their colours from the
  // tree-to-table filter together with the tree node's settings. The later modes colour by type or
  // by resection status.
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
    // Uses a new default table unless the tree node carries a VesselTreeLookupTable property with
    // a value.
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
    // All 256 entries start as transparent black, so a label without a listed colour stays
    // invisible.
    vtkTable->SetNumberOfTableValues(256);
    for (vtkIdType v = 0; v < 256; ++v)
    {
      vtkTable->SetTableValue(v, 0.0, 0.0, 0.0, 0.0);
    }
    VesselTreeLookupTable::ColorType invisible = source->GetColorForInvisible();
    // Entry 0, the background, gets the colour for invisible.
    vtkTable->SetTableValue(0, invisible.GetDataPointer());
    // Entry v takes colours[v] and colours[0] is skipped, so only entries 1 to 255 at most are
    // filled; a list of 4 colours fills entries 1 to 3.
    for (std::size_t v = 1; v < std::min<std::size_t>(colours.size(), 256); ++v)
    {
      VesselTreeLookupTable::ColorType colour = colours[v];
      // Alpha 0.5 replaces whatever alpha the list gives every label colour.
      colour.SetAlpha(0.5);
      vtkTable->SetTableValue(static_cast<vtkIdType>(v), colour.GetDataPointer());
    }
    table->SetVtkLookupTable(vtkTable);
  }
  return WithLabelRange(table.GetPointer());
}

Image::Pointer
PlanningSteps::SafetyMargin(const Image * segmentation, double millimetres)
{
  auto margin = SafetyMarginImageFilter::New();
  margin->SetInput(segmentation);
  // The margin width is passed on in millimetres without change.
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
    // Only ITK exceptions raised in this block are wrapped; any other exception passes through
    // unchanged.
    Image::Pointer smoothed = MedianFilterAlgorithm::Smooth(segmentation);
    // The smoothed mask is still the same structure: it keeps the name and
    // colour a segmentation file gave it, for writers that can store them.
    const itk::MetaDataDictionary & from = segmentation->GetMetaDataDictionary();
    itk::MetaDataDictionary & to = smoothed->GetMetaDataDictionary();
    std::string name;
    // Name and colour are copied only when the source dictionary holds them under the factory's
    // keys.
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
                       const Image * margin)
{
  // The registry entry is looked up before the inputs are checked.
  const auto & entry = ResectionProposalGeneratorRegistry::Require(generatorName);
  if (!organ || !tree)
  {
    throw std::runtime_error("a proposal needs an organ segmentation and a vessel tree");
  }
  // A margin is required only when the entry says so, but a margin that is given is passed on in
  // every case.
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
  // An empty descriptor or an uninitialized label image counts as failure even after Update
  // succeeded.
  if (!descriptor || !labels || !labels->IsInitialized() || descriptor->GetNumberOfLabels() == 0)
  {
    throw std::runtime_error("the proposal holds no labelled region");
  }
  if (descriptor->GetResectionProposalName().empty())
  {
    // The registry's proposal name fills only an empty name; a name the generator set stays.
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
  // Surfaces are collected in index order, matching the generator's numbering.
  for (unsigned int i = 0; i < generator->GetNumberOfResectionSurfaces(); ++i)
  {
    surfaces.push_back(generator->GetResectionSurface(i));
  }
  ResectionProposalFolder::Write(generator->GetResectionImage(), surfaces, *descriptor, directory);
}

PlanningSteps::PlaneProposal
PlanningSteps::ProposeByPlane(const Image * organ, const std::vector<Point3D> & landmarks, bool flip)
{
  if (!organ || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    throw std::runtime_error("a plane proposal needs a 3D organ segmentation");
  }
  // At least three points are needed to span a plane.
  if (landmarks.size() < 3)
  {
    throw std::runtime_error("a cutting plane needs at least 3 points, got " + std::to_string(landmarks.size()));
  }
  for (std::size_t i = 0; i < landmarks.size(); ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      // NaN or infinite coordinates are rejected before any geometry is computed.
      if (!std::isfinite(landmarks[i][a]))
      {
        throw std::runtime_error("point " + std::to_string(i + 1) + " has a coordinate that is not a finite number");
      }
    }
  }
  const Geometry3D * geometry = organ->GetGeometry(0);
  const Geometry3D::BoundsArrayType box = geometry->GetWorldBounds();
  // The diagonal of the organ image's world box sets the tolerance below.
  const double diagonal = std::hypot(box[1] - box[0], box[3] - box[2], box[5] - box[4]);
  for (std::size_t i = 0; i < landmarks.size(); ++i)
  {
    for (unsigned int a = 0; a < 3; ++a)
    {
      // Each side of the box gets a tolerance of a tenth of the diagonal. For a box of 0 to 200, 0
      // to 200 and 0 to 100 mm the diagonal is 300, so x may lie from -30 to 230.
      if (landmarks[i][a] < box[2 * a] - 0.1 * diagonal || landmarks[i][a] > box[2 * a + 1] + 0.1 * diagonal)
      {
        std::ostringstream message;
        message << "point " << i + 1 << " (" << landmarks[i][0] << ", " << landmarks[i][1] << ", " << landmarks[i][2]
                << ") lies far outside the image (" << box[0] << " to " << box[1] << ", " << box[2] << " to "
                << box[3] << ", " << box[4] << " to " << box[5] << " mm)";
        throw std::runtime_error(message.str());
      }
    }
  }

  // The plane that fits the points best: its normal is the direction of
  // least spread. Points spread along one direction only lie on a line.
  vnl_vector_fixed<double, 3> mean(0.0);
  for (const Point3D & p : landmarks)
  {
    // Each point is divided by n before it is added, so the sum is already the mean.
    mean += p.GetVnlVector() / static_cast<double>(landmarks.size());
  }
  vnl_matrix<double> scatter(3, 3, 0.0);
  for (const Point3D & p : landmarks)
  {
    const vnl_vector<double> d = p.GetVnlVector() - mean.as_ref();
    // The scatter matrix is the sum of the outer products of the deviations from the mean; its
    // eigenvectors are the directions of spread.
    scatter += outer_product(d, d);
  }
  const vnl_symmetric_eigensystem<double> eigen(scatter);
  // vnl_symmetric_eigensystem sorts eigenvalues in increasing order, so index 2 is the largest
  // spread and index 1 the middle one. A largest value not above 0 (all points equal, or NaN), or
  // a middle value below a millionth of the largest, means the points lie on a line.
  if (!(eigen.get_eigenvalue(2) > 0.0) || eigen.get_eigenvalue(1) < 1e-6 * eigen.get_eigenvalue(2))
  {
    throw std::runtime_error("the points lie on one line; a cutting plane needs them spread over a surface");
  }
  const vnl_vector<double> fitNormal = eigen.get_eigenvector(0);

  // The standard plane of the image whose normal (an image axis) is nearest to it.
  const Matrix3D direction = geometry->GetDirection();
  const PlaneGeometry::PlaneOrientation byNormalAxis[3] = { PlaneGeometry::Sagittal, PlaneGeometry::Frontal,
                                                            PlaneGeometry::Axial };
  unsigned int normalAxis = 0;
  double best = -1.0;
  for (unsigned int a = 0; a < 3; ++a)
  {
    double alignment = 0.0;
    for (unsigned int r = 0; r < 3; ++r)
    {
      // Column a of the direction matrix is image axis a in world space. Its dot product with the
      // normal, taken as an absolute value, ignores the normal's sign; a normal close to axis 2
      // picks Axial.
      alignment += direction[r][a] * fitNormal[r];
    }
    if (std::abs(alignment) > best)
    {
      best = std::abs(alignment);
      normalAxis = a;
    }
  }

  PlaneProposal result;
  auto plane = PlaneGeometry::New();
  // The standard plane through the organ's geometry serves only as the projection plane for the
  // landmarks.
  plane->InitializeStandardPlane(geometry, byNormalAxis[normalAxis], 0.0, true, false);
  auto projector = PlaneLandmarkProjector::New();
  projector->SetProjectionPlane(plane);
  result.surface = ThinPlateSplineCurvedGeometry::New();
  result.surface->SetFrameGeometry(geometry);
  result.surface->SetLandmarkProjector(projector);
  result.surface->SetTargetLandmarks(landmarks);
  result.generator = PlaneBasedRPG::New();
  result.generator->SetOrganSegmentation(organ);
  result.generator->SetClippingGeometry(result.surface);
  // The invert flag is the negation of flip, so flip = false passes true.
  result.generator->SetInvertGeometry(!flip);
  try
  {
    // The surface is computed before the generator runs, because the generator clips the organ
    // with it.
    result.surface->ComputeGeometry();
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
  // A single label means every organ voxel lies on one side of the surface; the message names that
  // label.
  if (descriptor->GetNumberOfLabels() < 2)
  {
    throw std::runtime_error("the cutting surface leaves the whole organ on one side ('" +
                             descriptor->GetLabelName(*descriptor->GetLabelSet().begin()) + "')");
  }
  // This fixed name replaces any name the generator gave.
  descriptor->SetResectionProposalName("Cut with plane");
  return result;
}

Surface::Pointer
PlanningSteps::CuttingSurfaceMesh(const Geometry2D * surface, const Image * organ, unsigned int resolution)
{
  if (!surface || !organ || !organ->IsInitialized() || organ->GetDimension() != 3)
  {
    throw std::runtime_error("a cutting surface needs the surface and a 3D organ segmentation");
  }
  // World box of the organ's voxels, each voxel taken whole.
  const Geometry3D * geometry = organ->GetGeometry(0);
  // The min-above-max start stays as it is when no organ voxel is found, and the check below
  // detects that.
  double bounds[6] = { 0.0, -1.0, 0.0, -1.0, 0.0, -1.0 };
  AccessFixedDimensionByItk<AllPixelTypes, 3>(organ, [&](auto * image) {
    using ImageType = std::remove_pointer_t<decltype(image)>;
    itk::Index<3> lower;
    itk::Index<3> upper;
    bool any = false;
    for (itk::ImageRegionConstIteratorWithIndex<ImageType> it(image, image->GetLargestPossibleRegion()); !it.IsAtEnd();
         ++it)
    {
      if (it.Get() > 0)
      {
        const auto & index = it.GetIndex();
        for (unsigned int a = 0; a < 3; ++a)
        {
          // The first voxel found seeds both bounds; each later voxel only widens them.
          lower[a] = any ? std::min(lower[a], index[a]) : index[a];
          upper[a] = any ? std::max(upper[a], index[a]) : index[a];
        }
        any = true;
      }
    }
    if (!any)
    {
      return;
    }
    for (unsigned int corner = 0; corner < 8; ++corner)
    {
      ContinuousIndex3D index;
      for (unsigned int a = 0; a < 3; ++a)
      {
        // Bit a of corner picks the upper or lower index on axis a, so the 8 corners span the box.
        // The ±0.5 takes each voxel whole: indices 10 to 20 with a 2 mm spacing and origin 0 give
        // 19 to 41 mm.
        index[a] = (corner & (1u << a)) ? upper[a] + 0.5 : lower[a] - 0.5;
      }
      Point3D world;
      // All 8 corners are mapped to world space because with a rotated direction the extremes may
      // fall at any corner.
      geometry->IndexToWorld(index, world);
      for (unsigned int a = 0; a < 3; ++a)
      {
        // Corner 0 seeds the bounds and the later corners widen them.
        bounds[2 * a] = corner == 0 ? world[a] : std::min(bounds[2 * a], world[a]);
        bounds[2 * a + 1] = corner == 0 ? world[a] : std::max(bounds[2 * a + 1], world[a]);
      }
    }
  });
  if (bounds[1] < bounds[0])
  {
    throw std::runtime_error("the organ segmentation has no voxel");
  }
  auto box = vtkSmartPointer<vtkBox>::New();
  box->SetBounds(bounds);
  auto clip = vtkSmartPointer<vtkClipPolyData>::New();
  // The surface is sampled as a resolution × resolution mesh.
  clip->SetInputData(surface->CreateSurfaceMesh(resolution, resolution));
  clip->SetClipFunction(box);
  // InsideOut keeps the part of the mesh inside the box and drops the rest.
  clip->InsideOutOn();
  clip->Update();

  auto clipped = Surface::New();
  clipped->SetVtkPolyData(clip->GetOutput());
  return clipped;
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
    // The file name is put in front of the message so the caller can see which output failed.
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
    // Writer errors carry the same file-name prefix.
    throw std::runtime_error(fileName + ": " + ExceptionText(e));
  }
}
} // namespace vemo
