/*
 * Labels every organ voxel with the Couinaud segment of the portal branch that supplies it, then
 * marks as resected each segment that a non-zero safety-margin voxel falls on and leaves the rest
 * remaining. GenerateData computes the label image, copies it to the resection output, collects
 * the margin-touched labels with CollectTouchedLabels, and finally publishes surfaces and a
 * descriptor whose callback names, types and colours each label. The label image reaches the
 * output before the margin is checked, so an unusable margin still leaves it there.
 */
#include "vemoCouinaudBasedRPG.h"

#include <array>

#include "vemoImageCast.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
using ByteImage = itk::Image<std::uint8_t, 3>;

/** The image as an unsigned 8-bit ITK image, or null when it is missing, has
 * no voxels, is not 3D or lacks a geometry at time step 0. */
ByteImage::Pointer
ViewAsByteImage(const Image * image)
{
  // Stays null when any check fails, which callers test before touching the image.
  ByteImage::Pointer view;
  if (image == nullptr || !image->IsInitialized() || image->GetDimension() != 3 || image->GetGeometry(0) == nullptr)
  {
    return view;
  }
  CastToItkImage(image, view);
  return view;
}
} // namespace

CouinaudBasedRPG::CouinaudBasedRPG()
{
  this->SetNumberOfRequiredInputs(3);
}

bool
CouinaudBasedRPG::CollectTouchedLabels(const Image * labels, const Image * margin, LabelSetType & touched)
{
  // Cleared first, so a false return always leaves the set empty.
  touched.clear();
  const ByteImage::Pointer labelView = ViewAsByteImage(labels);
  const ByteImage::Pointer marginView = ViewAsByteImage(margin);
  if (!labelView || !marginView)
  {
    return false;
  }
  const Geometry3D * marginGeometry = margin->GetGeometry(0);
  const Geometry3D * labelGeometry = labels->GetGeometry(0);
  const ByteImage::RegionType labelRegion = labelView->GetLargestPossibleRegion();

  // One flag per possible 8-bit label, filled during the scan and turned into the set afterwards,
  // so the hot loop avoids a set insertion per margin voxel.
  std::array<bool, 256> seen{};
  const ByteImage::SizeType size = marginView->GetLargestPossibleRegion().GetSize();
  // The buffer is walked linearly with x fastest, matching ITK's memory order, so the pointer
  // advances in step with the innermost loop.
  const std::uint8_t * voxel = marginView->GetBufferPointer();
  Index3D marginIndex;
  Point3D world;
  Index3D labelIndex;
  ByteImage::IndexType itkIndex;
  for (std::size_t z = 0; z < size[2]; ++z)
    for (std::size_t y = 0; y < size[1]; ++y)
      for (std::size_t x = 0; x < size[0]; ++x, ++voxel)
      {
        if (*voxel == 0)
        {
          continue;
        }
        marginIndex[0] = static_cast<Index3D::IndexValueType>(x);
        marginIndex[1] = static_cast<Index3D::IndexValueType>(y);
        marginIndex[2] = static_cast<Index3D::IndexValueType>(z);
        marginGeometry->IndexToWorld(marginIndex, world);
        // The voxel of L whose centre is nearest; rounding rather than
        // truncation keeps identical grids mapped voxel to voxel despite
        // floating-point error in the round trip.
        labelGeometry->WorldToIndex(world, labelIndex);
        for (unsigned int a = 0; a < 3; ++a)
        {
          itkIndex[a] = labelIndex[a];
        }
        if (!labelRegion.IsInside(itkIndex))
        {
          continue; // outside the label image: nothing to read there
        }
        seen[labelView->GetPixel(itkIndex)] = true;
      }
  for (unsigned int label = 0; label < seen.size(); ++label)
  {
    if (seen[label])
    {
      touched.insert(static_cast<std::uint8_t>(label));
    }
  }
  return true;
}

void
CouinaudBasedRPG::GenerateData()
{
  const VesselTreeData * tree = this->GetVesselTree();
  const Image * organ = this->GetOrganSegmentation();
  const Image * margin = this->GetSafetyMargin();
  if (tree == nullptr || organ == nullptr || margin == nullptr)
  {
    return;
  }
  const Image::Pointer labels =
    ComputeSupplyAreas(tree, organ, VascularSupplyAreasCalculator::OnlyDefinedPortaBySegment);
  // Done before the margin check, so an early return below still leaves this label image at output
  // 0.
  this->CopyToResectionImage(labels);

  const VesselTreeLookupTable::Pointer table = this->GetLookupTableForRun();
  const ColorListType colors = table->GetColorBySegment();
  LabelSetType touched;
  if (!CollectTouchedLabels(labels, margin, touched))
  {
    // No surfaces or descriptor are published in this case.
    return;
  }
  this->PublishSurfacesAndDescriptor(
    labels,
    [&](LabelDescriptor & descriptor)
    {
      // The label value doubles as the segment type number, so names follow the numbering that
      // ComputeSupplyAreas produced.
      descriptor.name =
        VesselClassification::GetNameOfSegmentType(static_cast<VesselClassification::SegmentType>(descriptor.label));
      descriptor.resectionType =
        touched.count(static_cast<std::uint8_t>(descriptor.label)) != 0 ? 3 : 2; // resected : remaining part
      SetColorOfLabel(descriptor, colors, *table);
    });
}
} // namespace vemo
