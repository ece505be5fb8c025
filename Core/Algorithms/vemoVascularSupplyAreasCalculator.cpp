/*
 * Labels each voxel of an organ mask with the vessel supply area it belongs to, by handing the
 * mask and a vessel tree to a SuppliedTissueClassifier. Input 0 is the organ segmentation and
 * input 1 the VesselTreeData. The calculation mode chooses, in MakeSampler, which vessel elements
 * are sampled, and, in MakeRule, whether labels come by segment, by type or by resection status.
 * GenerateData checks the inputs and builds the world-to-frame transform for the vessel
 * coordinates. It then writes the labels into a new 8-bit image and grafts it into output 0 with
 * the segmentation's geometry.
 */
#include "vemoVascularSupplyAreasCalculator.h"

#include <memory>

#include <vnl/vnl_inverse.h>
#include <vnl/vnl_matrix_fixed.h>

#include "vemoEntireVesselTreeSampler.h"
#include "vemoHepaVesselTreeSampler.h"
#include "vemoIdToResectionStatusRelabelingRule.h"
#include "vemoIdToSegmentRelabelingRule.h"
#include "vemoIdToTypeRelabelingRule.h"
#include "vemoIpPic.h"
#include "vemoOnlyDefinedHepaVesselTreeSampler.h"
#include "vemoOnlyDefinedPortaVesselTreeSampler.h"
#include "vemoPortaVesselTreeSampler.h"
#include "vemoResectionStatusVesselTreeSampler.h"
#include "vemoSuppliedTissueClassifier.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
struct PicDeleter
{
  void
  operator()(vemoIpPicDescriptor * pic) const
  {
    // Through PicPointer, the descriptor reaches vemoIpPicFree on every exit from GenerateData,
    // the thrown errors included.
    vemoIpPicFree(pic);
  }
};
using PicPointer = std::unique_ptr<vemoIpPicDescriptor, PicDeleter>;

std::unique_ptr<AbstractVesselTreeSampler>
MakeSampler(std::int32_t mode)
{
  using Self = VascularSupplyAreasCalculator;
  switch (mode)
  {
    case Self::OnlyDefinedPortaBySegment:
      return std::make_unique<OnlyDefinedPortaVesselTreeSampler>();
    case Self::PortaBySegment:
      return std::make_unique<PortaVesselTreeSampler>();
    case Self::OnlyDefinedHepaBySegment:
      return std::make_unique<OnlyDefinedHepaVesselTreeSampler>();
    case Self::HepaBySegment:
      return std::make_unique<HepaVesselTreeSampler>();
    // Both entire-tree modes share this sampler; they differ only in the rule MakeRule picks.
    case Self::EntireTreeBySegment:
    case Self::EntireTreeByType:
      return std::make_unique<EntireVesselTreeSampler>();
    default:
    {
      // Every mode not listed above ends here. The selector is the hepatic vein for the two Hepa
      // modes named and the portal vein otherwise, and the flag is set only for the two Flagged
      // modes.
      auto sampler = std::make_unique<ResectionStatusVesselTreeSampler>();
      const bool hepa = mode == Self::ResectionStatusHepa || mode == Self::ResectionStatusHepaFlagged;
      sampler->setSelector(hepa ? VesselClassification::VT_HepaticVein : VesselClassification::VT_PortalVein);
      sampler->setFlag(mode == Self::ResectionStatusPortaFlagged || mode == Self::ResectionStatusHepaFlagged);
      return sampler;
    }
  }
}

std::unique_ptr<AbstractRelabelingRule>
MakeRule(std::int32_t mode, const VesselTreeHandle & tree)
{
  // Relies on the enum order: every mode up to and including EntireTreeBySegment labels by
  // segment.
  if (mode <= VascularSupplyAreasCalculator::EntireTreeBySegment)
  {
    return std::make_unique<IdToSegmentRelabelingRule>(tree);
  }
  if (mode == VascularSupplyAreasCalculator::EntireTreeByType)
  {
    return std::make_unique<IdToTypeRelabelingRule>(tree);
  }
  return std::make_unique<IdToResectionStatusRelabelingRule>(tree);
}
} // namespace

// Each use ends GenerateData with an exception that carries the source path and line.
#define vemoSupplyAreasError(description)                                                                              \
  throw itk::InvalidArgumentError(VEMO_SOURCE_PATH, __LINE__, description, "unknown")

VascularSupplyAreasCalculator::VascularSupplyAreasCalculator()
{
  // ITK's update refuses to run until both inputs are set.
  this->SetNumberOfRequiredInputs(2);
}

void
VascularSupplyAreasCalculator::SetCalculationMode(CalculationMode mode)
{
  if (m_CalculationMode != mode)
  {
    m_CalculationMode = mode;
    this->Modified();
  }
}

VascularSupplyAreasCalculator::CalculationMode
VascularSupplyAreasCalculator::GetCalculationMode() const
{
  return static_cast<CalculationMode>(m_CalculationMode);
}

void
VascularSupplyAreasCalculator::SetInput(const Image * image)
{
  Superclass::SetInput(image);
}

void
VascularSupplyAreasCalculator::SetInput(unsigned int index, const Image * image)
{
  Superclass::SetInput(index, image);
}

void
VascularSupplyAreasCalculator::SetOrganSegmentation(const Image * segmentation)
{
  this->SetNthInput(0, const_cast<Image *>(segmentation));
}

const Image *
VascularSupplyAreasCalculator::GetOrganSegmentation() const
{
  if (this->GetNumberOfIndexedInputs() < 1)
  {
    return nullptr;
  }
  // dynamic_cast yields null when input 0 is not an Image.
  return dynamic_cast<const Image *>(this->itk::ProcessObject::GetInput(0));
}

void
VascularSupplyAreasCalculator::SetVesselTree(const VesselTreeData * tree)
{
  this->SetNthInput(1, const_cast<VesselTreeData *>(tree));
}

const VesselTreeData *
VascularSupplyAreasCalculator::GetVesselTree() const
{
  if (this->GetNumberOfIndexedInputs() < 2)
  {
    return nullptr;
  }
  return dynamic_cast<const VesselTreeData *>(this->itk::ProcessObject::GetInput(1));
}

void
VascularSupplyAreasCalculator::GenerateOutputInformation()
{
  // Extents and pixel type of the output are set when it is generated.
  itk::ProcessObject::GenerateOutputInformation();
}

void
VascularSupplyAreasCalculator::GenerateData()
{
  const Image * segmentation = this->GetOrganSegmentation();
  if (segmentation == nullptr)
  {
    vemoSupplyAreasError("No valid organ segmentation found");
  }

  // A descriptor referring to the segmentation's own voxels (no copy).
  PicPointer mask(vemoIpPicNew());
  try
  {
    // A failed conversion drops the descriptor, which turns it into the wrong-dimension error
    // below.
    CastToIpPicDescriptor(segmentation, mask.get());
  }
  catch (const itk::ExceptionObject &)
  {
    mask.reset();
  }
  if (!mask || mask->dim != 3)
  {
    vemoSupplyAreasError("Organ segmentation has wrong dimension");
  }
  // Only masks of unsigned 8-bit voxels pass.
  if (mask->type != vemoIpPicUInt || mask->bpe != 8)
  {
    vemoSupplyAreasError("Organ segmentation has wrong type ( should be vemoIpUInt1_t)");
  }

  const VesselTreeData * treeData = this->GetVesselTree();
  if (treeData == nullptr)
  {
    vemoSupplyAreasError("VascularSupplyAreasCalculator: No VesselTreeData found");
  }
  const VesselTreeHandle tree = treeData->GetVesselTreeData(0);
  if (!tree)
  {
    vemoSupplyAreasError("VascularSupplyAreasCalculator: No legacy vessel tree found inside VesselTreeData");
  }

  // This check runs after the input checks, so missing inputs still throw first. An unknown mode
  // only warns and leaves the output as it was.
  if (m_CalculationMode < OnlyDefinedPortaBySegment || m_CalculationMode > ResectionStatusHepaFlagged)
  {
    vemoWarningMacro(<< "unknown calculation mode encountered!");
    return;
  }

  // The accessor's frame: voxel (i, j, k) at (i * sx, j * sy, k * sz).
  Geometry3D * geometry = segmentation->GetGeometry(0);
  const Vector3D spacing = geometry->GetSpacing();
  // Declared before the classifier, so it outlives it; it does not own the
  // descriptor and leaves the segmentation's voxels alone.
  const auto accessor = std::make_unique<SuppliedTissueClassifier::TissueVolume>(mask.get());
  SuppliedTissueClassifier classifier(accessor.get(), tree);
  // The accessor belongs to the unique_ptr above, so the classifier must not free it.
  classifier.setOwnerOfTissueVolume(false);
  accessor->setSizeXYZ(static_cast<float>(spacing[0]), static_cast<float>(spacing[1]), static_cast<float>(spacing[2]));
  // With origin zero, a voxel's frame position is spacing times index. This matches the transform
  // built below, which keeps the direction and offset but takes the spacing out.
  accessor->setOriginXYZ(0.0f, 0.0f, 0.0f);
  classifier.setCalculateDistanceVolume(false);

  // World to that frame: the inverse of index-to-world with the spacing taken
  // out of the matrix columns.
  const Geometry3D::TransformType * indexToWorld = geometry->GetIndexToWorldTransform();
  vnl_matrix_fixed<double, 4, 4> frameToWorld;
  frameToWorld.set_identity();
  for (unsigned int i = 0; i < 3; ++i)
  {
    for (unsigned int j = 0; j < 3; ++j)
    {
      // Example: spacing 0.5 on every axis, identity direction and offset (10, 0, 0). World (11,
      // 0, 0) maps to frame (1, 0, 0), which the accessor's spacing places at voxel index 2.
      frameToWorld(i, j) = indexToWorld->GetMatrix()(i, j) / spacing[j];
    }
    frameToWorld(i, 3) = indexToWorld->GetOffset()[i];
  }
  // Since the bottom row is (0, 0, 0, 1), the inverse is again affine, and all of its rows are
  // copied for the classifier.
  const vnl_matrix_fixed<double, 4, 4> worldToFrame = vnl_inverse(frameToWorld);
  double transform[4][4];
  for (unsigned int i = 0; i < 4; ++i)
  {
    for (unsigned int j = 0; j < 4; ++j)
    {
      transform[i][j] = worldToFrame(i, j);
    }
  }
  classifier.setVesselElementTransform(transform);
  classifier.setVesselTreeSampler(MakeSampler(m_CalculationMode));

  // The labels go straight into the voxels of a new image, which the output
  // then takes over: no volume of vessel ids, no conversion, no further copy.
  // Its voxels are zero, so those outside the organ need not be touched.
  const std::unique_ptr<AbstractRelabelingRule> rule = MakeRule(m_CalculationMode, tree);
  Image::Pointer labels = Image::New();
  // Same dimensions as the segmentation, with one unsigned byte per voxel, matching the uint8_t
  // buffer passed below.
  labels->Initialize(MakePixelType<unsigned char>(), 3, segmentation->GetDimensions());
  classifier.computeSuppliedTissueLabels(
    *rule, static_cast<std::uint8_t *>(labels->GetData()), NearestSeedLabeler::Output::Zeros);

  Image * output = this->GetOutput();
  if (output == nullptr)
  {
    // Creates output 0 when the pipeline has none yet.
    this->SetNthOutput(0, this->MakeOutput(0));
    output = this->GetOutput();
  }
  output->Graft(labels);
  // The geometry is set after the graft, so the labels take the segmentation's world placement.
  output->SetGeometry(geometry);
}
} // namespace vemo
