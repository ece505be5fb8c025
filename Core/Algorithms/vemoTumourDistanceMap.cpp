#include "vemoTumourDistanceMap.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <itkImageRegionConstIteratorWithIndex.h>
#include <itkImageRegionIterator.h>
#include <itkSignedMaurerDistanceMapImageFilter.h>
#include <vnl/algo/vnl_matrix_inverse.h>
#include <vtkFloatArray.h>
#include <vtkUnsignedCharArray.h>
#include <vtkPointData.h>

#include "vemoImageAccess.h"

namespace vemo
{
namespace
{
using MaskType = itk::Image<unsigned char, 3>;
using FloatType = itk::Image<float, 3>;

/** Distance (mm, exact, between voxel centres) of every voxel that is not
 * foreground to the nearest foreground voxel centre; values at foreground
 * voxels are not used. */
FloatType::Pointer
OutsideDistance(const MaskType * mask)
{
  using FilterType = itk::SignedMaurerDistanceMapImageFilter<MaskType, FloatType>;
  auto filter = FilterType::New();
  filter->SetInput(mask);
  filter->SetBackgroundValue(0);
  filter->SquaredDistanceOff();
  filter->UseImageSpacingOn();
  filter->InsideIsPositiveOff();
  filter->Update();
  FloatType::Pointer result = filter->GetOutput();
  result->DisconnectPipeline();
  return result;
}
} // namespace

void
TumourDistanceMap::SetTumours(const std::vector<const Image *> & tumours)
{
  std::vector<Map> maps;
  for (const Image * tumour : tumours)
  {
    if (tumour == nullptr || !tumour->IsInitialized() || tumour->GetDimension() != 3)
    {
      throw std::runtime_error("the tumour is missing or not a 3D image");
    }
    // The tumour (1) and its complement (1) as two masks on the tumour's grid.
    auto inside = MaskType::New();
    auto outside = MaskType::New();
    std::size_t tumourVoxels = 0;
    std::size_t total = 0;
    AccessFixedDimensionByItk<AllPixelTypes, 3>(tumour,
                                                [&](auto * image)
                                                {
                                                  using ImageType = std::remove_pointer_t<decltype(image)>;
                                                  const auto region = image->GetLargestPossibleRegion();
                                                  for (MaskType * mask : { inside.GetPointer(), outside.GetPointer() })
                                                  {
                                                    mask->SetRegions(region);
                                                    mask->SetSpacing(image->GetSpacing());
                                                    mask->SetOrigin(image->GetOrigin());
                                                    mask->SetDirection(image->GetDirection());
                                                    mask->Allocate();
                                                  }
                                                  itk::ImageRegionConstIteratorWithIndex<ImageType> it(image, region);
                                                  itk::ImageRegionIterator<MaskType> in(inside, region);
                                                  itk::ImageRegionIterator<MaskType> out(outside, region);
                                                  for (; !it.IsAtEnd(); ++it, ++in, ++out)
                                                  {
                                                    const bool isTumour = it.Get() > 0;
                                                    in.Set(isTumour ? 1 : 0);
                                                    out.Set(isTumour ? 0 : 1);
                                                    tumourVoxels += isTumour ? 1 : 0;
                                                    ++total;
                                                  }
                                                });
    if (tumourVoxels == 0)
    {
      throw std::runtime_error("the tumour mask has no tumour voxel");
    }
    if (tumourVoxels == total)
    {
      throw std::runtime_error("the tumour mask is tumour in every voxel");
    }
    // Outside the tumour: distance to the nearest tumour centre; inside:
    // minus the distance to the nearest centre that is not tumour.
    FloatType::Pointer toTumour = OutsideDistance(inside);
    {
      const FloatType::Pointer toHealthy = OutsideDistance(outside);
      itk::ImageRegionIterator<FloatType> d(toTumour, toTumour->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<FloatType> h(toHealthy, toHealthy->GetLargestPossibleRegion());
      itk::ImageRegionConstIterator<MaskType> in(inside, inside->GetLargestPossibleRegion());
      for (; !d.IsAtEnd(); ++d, ++h, ++in)
      {
        if (in.Get())
        {
          d.Set(-h.Get());
        }
      }
    }

    Map map;
    map.distances = toTumour;
    const Geometry3D * geometry = tumour->GetGeometry(0);
    Point3D o;
    Point3D corner;
    ContinuousIndex3D zero;
    zero.Fill(0.0);
    geometry->IndexToWorld(zero, o);
    vnl_matrix<double> columns(3, 3);
    for (unsigned int a = 0; a < 3; ++a)
    {
      ContinuousIndex3D unit = zero;
      unit[a] = 1.0;
      geometry->IndexToWorld(unit, corner);
      for (unsigned int r = 0; r < 3; ++r)
      {
        columns(r, a) = corner[r] - o[r];
      }
      map.origin[a] = o[a];
      map.size[a] = static_cast<long>(tumour->GetDimension(a));
    }
    const vnl_matrix<double> inverse = vnl_matrix_inverse<double>(columns).as_matrix();
    for (unsigned int r = 0; r < 3; ++r)
    {
      for (unsigned int c = 0; c < 3; ++c)
      {
        map.matrix[r][c] = inverse(r, c);
      }
    }
    maps.push_back(map);
  }
  m_Maps = std::move(maps);
  this->Modified();
}

double
TumourDistanceMap::At(const Point3D & world) const
{
  double best = std::numeric_limits<double>::infinity();
  for (const Map & map : m_Maps)
  {
    const double d[3] = { world[0] - map.origin[0], world[1] - map.origin[1], world[2] - map.origin[2] };
    FloatType::IndexType index;
    for (unsigned int r = 0; r < 3; ++r)
    {
      const double c = map.matrix[r][0] * d[0] + map.matrix[r][1] * d[1] + map.matrix[r][2] * d[2];
      // The nearest centre; outside the grid its border voxel.
      const double rounded = std::isfinite(c) ? std::floor(c + 0.5) : 0.0;
      index[r] = static_cast<itk::IndexValueType>(std::clamp(rounded, 0.0, static_cast<double>(map.size[r] - 1)));
    }
    best = std::min(best, static_cast<double>(map.distances->GetPixel(index)));
  }
  return best;
}

double
TumourDistanceMap::Measure(vtkPolyData * surface) const
{
  double smallest = std::numeric_limits<double>::infinity();
  if (surface == nullptr)
  {
    return smallest;
  }
  const vtkIdType n = surface->GetNumberOfPoints();
  auto values = vtkSmartPointer<vtkFloatArray>::New();
  values->SetName(ArrayName);
  values->SetNumberOfComponents(1);
  values->SetNumberOfTuples(n);
  double p[3];
  for (vtkIdType i = 0; i < n; ++i)
  {
    surface->GetPoint(i, p);
    Point3D world;
    world[0] = p[0];
    world[1] = p[1];
    world[2] = p[2];
    const double value = this->At(world);
    values->SetValue(i, static_cast<float>(value));
    smallest = std::min(smallest, value);
  }
  surface->GetPointData()->AddArray(values);
  surface->GetPointData()->SetActiveScalars(ArrayName);
  return smallest;
}

TumourDistanceMap::Band
TumourDistanceMap::BandOf(double distanceMm, double marginMm)
{
  if (distanceMm < marginMm)
  {
    return Band::Red;
  }
  if (distanceMm <= marginMm + YellowBandMm)
  {
    return Band::Yellow;
  }
  return Band::Green;
}

void
TumourDistanceMap::BandColour(Band band, unsigned char rgb[3])
{
  static const unsigned char colours[3][3] = { { 220, 30, 30 }, { 240, 210, 30 }, { 40, 170, 60 } };
  const unsigned char * c = colours[static_cast<int>(band)];
  std::copy(c, c + 3, rgb);
}

void
TumourDistanceMap::Colour(vtkPolyData * surface, double marginMm)
{
  vtkDataArray * distances = surface != nullptr ? surface->GetPointData()->GetArray(ArrayName) : nullptr;
  if (distances == nullptr)
  {
    return;
  }
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName(ColourArrayName);
  colours->SetNumberOfComponents(3);
  colours->SetNumberOfTuples(distances->GetNumberOfTuples());
  unsigned char rgb[3];
  for (vtkIdType i = 0; i < distances->GetNumberOfTuples(); ++i)
  {
    BandColour(BandOf(distances->GetComponent(i, 0), marginMm), rgb);
    colours->SetTypedTuple(i, rgb);
  }
  surface->GetPointData()->AddArray(colours);
  surface->GetPointData()->SetActiveScalars(ColourArrayName);
}
} // namespace vemo
