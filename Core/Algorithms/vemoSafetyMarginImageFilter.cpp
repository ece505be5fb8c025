#include "vemoSafetyMarginImageFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <itkImageRegionConstIterator.h>
#include <itkImageRegionIterator.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>

#include "vemoImageAccess.h"

namespace vemo
{
namespace
{
using MaskImageType = itk::Image<unsigned char, 3>;
using DistanceImageType = itk::Image<double, 3>;

/** Bounding box of the voxels greater than 0; false when there are none. */
template<typename TImage>
bool
ForegroundBoundingBox(const TImage * image, itk::Index<3> & lower, itk::Index<3> & upper)
{
  using PixelType = typename TImage::PixelType;
  const auto size = image->GetLargestPossibleRegion().GetSize();
  const PixelType * voxel = image->GetBufferPointer();
  lower.Fill(std::numeric_limits<itk::IndexValueType>::max());
  upper.Fill(std::numeric_limits<itk::IndexValueType>::min());
  for (itk::IndexValueType z = 0; z < static_cast<itk::IndexValueType>(size[2]); ++z)
  {
    for (itk::IndexValueType y = 0; y < static_cast<itk::IndexValueType>(size[1]); ++y)
    {
      for (itk::IndexValueType x = 0; x < static_cast<itk::IndexValueType>(size[0]); ++x, ++voxel)
      {
        if (*voxel > PixelType(0))
        {
          lower[0] = std::min(lower[0], x);
          upper[0] = std::max(upper[0], x);
          lower[1] = std::min(lower[1], y);
          upper[1] = std::max(upper[1], y);
          lower[2] = std::min(lower[2], z);
          upper[2] = std::max(upper[2], z);
        }
      }
    }
  }
  return lower[0] <= upper[0];
}

/** The region of the image as a mask: 1 where the voxel is greater than 0,
 * with the region's origin, the image's spacing and direction. */
template<typename TImage>
MaskImageType::Pointer
ExtractForeground(const TImage * image, const itk::ImageRegion<3> & region)
{
  using PixelType = typename TImage::PixelType;
  auto mask = MaskImageType::New();
  MaskImageType::RegionType maskRegion;
  maskRegion.SetSize(region.GetSize());
  mask->SetRegions(maskRegion);
  typename TImage::PointType origin;
  image->TransformIndexToPhysicalPoint(region.GetIndex(), origin);
  mask->SetOrigin(origin);
  mask->SetSpacing(image->GetSpacing());
  mask->SetDirection(image->GetDirection());
  mask->Allocate();
  itk::ImageRegionConstIterator<TImage> in(image, region);
  itk::ImageRegionIterator<MaskImageType> out(mask, maskRegion);
  for (; !in.IsAtEnd(); ++in, ++out)
  {
    out.Set(in.Get() > PixelType(0) ? 1 : 0);
  }
  return mask;
}
} // namespace

void
SafetyMarginImageFilter::GenerateOutputInformation()
{
  itk::ProcessObject::GenerateOutputInformation();
}

void
SafetyMarginImageFilter::GenerateData()
{
  const Image * input = this->GetInput();
  if (input == nullptr)
  {
    vemoExceptionMacro(<< "there is no segmentation to grow a margin around");
  }
  const double margin = m_Margin;
  if (!std::isfinite(margin))
  {
    vemoExceptionMacro(<< "the margin " << margin << " mm is no finite number");
  }

  // The foreground's bounding box, padded by the margin and three voxels, as
  // a mask; every voxel that can lie within the margin is inside it.
  MaskImageType::Pointer mask;
  itk::ImageRegion<3> region;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(
    input,
    [&](auto * image)
    {
      itk::Index<3> lower;
      itk::Index<3> upper;
      if (!ForegroundBoundingBox(image, lower, upper))
      {
        vemoExceptionMacro(
          << "the segmentation has no foreground voxel, so there is no region to grow a margin around");
      }
      const auto size = image->GetLargestPossibleRegion().GetSize();
      const auto spacing = image->GetSpacing();
      for (unsigned int a = 0; a < 3; ++a)
      {
        // A margin wider than the image pads by the whole image at most.
        const double padding = std::min(std::max(0.0, margin) / spacing[a] + 3.0, static_cast<double>(size[a]));
        const auto pad = static_cast<itk::IndexValueType>(padding);
        const itk::IndexValueType start = std::max<itk::IndexValueType>(0, lower[a] - pad);
        const itk::IndexValueType end =
          std::min<itk::IndexValueType>(static_cast<itk::IndexValueType>(size[a]) - 1, upper[a] + pad);
        region.SetIndex(a, start);
        region.SetSize(a, static_cast<itk::SizeValueType>(end - start + 1));
      }
      mask = ExtractForeground(image, region);
    });

  // Exact Euclidean distances in millimetres from the centres of the nearest
  // foreground voxels; zero or negative inside the segmentation.
  using DistanceFilterType = itk::SignedMaurerDistanceMapImageFilter<MaskImageType, DistanceImageType>;
  auto distance = DistanceFilterType::New();
  distance->SetInput(mask);
  distance->SetBackgroundValue(0);
  distance->SquaredDistanceOff();
  distance->UseImageSpacingOn();
  distance->InsideIsPositiveOff();
  distance->Update();

  // A centre exactly at the margin counts as within, whatever the last bit
  // of the computed distance.
  const double limit = margin + 1e-9 * std::max(1.0, std::fabs(margin));

  // The result on the input's whole grid, 0 outside the region.
  auto result = Image::New();
  result->Initialize(MakePixelType<unsigned char>(), 3, input->GetDimensions());
  result->SetClonedGeometry(input->GetGeometry(0));
  MaskImageType::Pointer resultView;
  CastToItkImage(result.GetPointer(), resultView);
  itk::ImageRegionConstIterator<DistanceImageType> grown(distance->GetOutput(),
                                                         distance->GetOutput()->GetLargestPossibleRegion());
  itk::ImageRegionIterator<MaskImageType> out(resultView, region);
  for (; !grown.IsAtEnd(); ++grown, ++out)
  {
    out.Set(grown.Get() <= limit ? 1 : 0);
  }

  Image * output = this->GetOutput();
  output->Graft(result);
  output->SetGeometry(result->GetGeometry(0));
}

void
SafetyMarginImageFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Margin: " << m_Margin << " mm\n";
}
} // namespace vemo
