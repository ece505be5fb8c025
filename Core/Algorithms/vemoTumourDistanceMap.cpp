/*
 * Builds, for each tumour mask, a float image of signed distances over all or part of the mask's
 * grid, and answers point queries by nearest-voxel look-up. Compute finds the tumour's voxel box
 * and runs the Maurer transform twice on cropped masks: once towards the tumour, and once towards
 * the tissue that is not tumour near the tumour's box. It then writes the negated inside distances
 * over the tumour voxels. When a region crops the map, the centres of the tumour's boundary voxels
 * go into a nanoflann k-d tree, which At searches for points whose nearest centre lies outside the
 * crop. Measure calls At for each mesh point, and Colour turns the stored values into band
 * colours.
 */
#include "vemoTumourDistanceMap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <itkSignedMaurerDistanceMapImageFilter.h>
#include <nanoflann.hpp>
#include <vnl/algo/vnl_matrix_inverse.h>
#include <vtkFloatArray.h>
#include <vtkUnsignedCharArray.h>
#include <vtkPointData.h>

#include "vemoImageAccess.h"

namespace vemo
{
// Supplies the adaptor calls that nanoflann's KDTreeSingleIndexAdaptor uses to read the centres.
// The tree keeps a reference to this object, so the centres must stay unchanged and in place once
// the tree is built.
struct TumourDistanceMap::Boundary
{
  std::vector<std::array<double, 3>> centres;
  // The nanoflann dataset interface.
  std::size_t
  kdtree_get_point_count() const
  {
    return centres.size();
  }
  double
  kdtree_get_pt(std::size_t index, std::size_t axis) const
  {
    return centres[index][axis];
  }
  template<class Box>
  bool
  kdtree_get_bbox(Box &) const
  {
    // Returning false makes nanoflann compute the bounding box from the points itself.
    return false;
  }
  using Tree =
    nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, Boundary>, Boundary, 3, std::size_t>;
  std::unique_ptr<Tree> tree;
};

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
  // SquaredDistanceOff and UseImageSpacingOn give plain distances in mm. With InsideIsPositiveOff,
  // foreground voxels get negative values, which the callers either overwrite or ignore.
  auto filter = FilterType::New();
  filter->SetInput(mask);
  filter->SetBackgroundValue(0);
  filter->SquaredDistanceOff();
  filter->UseImageSpacingOn();
  filter->InsideIsPositiveOff();
  filter->Update();
  FloatType::Pointer result = filter->GetOutput();
  // Disconnecting lets the image outlive the filter, which is released on return.
  result->DisconnectPipeline();
  return result;
}

/** A box of voxels of the grid: low .. high (inclusive) on each axis. */
struct VoxelBox
{
  long low[3];
  long high[3];
  long
  Size(int axis) const
  {
    // Both ends count: low 2 and high 5 give a size of 4.
    return high[axis] - low[axis] + 1;
  }
  bool
  Contains(const long index[3]) const
  {
    return index[0] >= low[0] && index[0] <= high[0] && index[1] >= low[1] && index[1] <= high[1] &&
           index[2] >= low[2] && index[2] <= high[2];
  }
};

/** A mask over the voxels of a box of the grid, placed where they are. */
template<class TImage>
MaskType::Pointer
CropMask(const TImage * image, const VoxelBox & box, bool tumourIsForeground)
{
  auto mask = MaskType::New();
  MaskType::SizeType size;
  for (int a = 0; a < 3; ++a)
  {
    size[a] = static_cast<itk::SizeValueType>(box.Size(a));
  }
  mask->SetRegions(size);
  typename TImage::IndexType first;
  for (int a = 0; a < 3; ++a)
  {
    // The box indices are relative to the grid's first index, so the mask's origin is the physical
    // point of the box's low corner. With the same spacing and direction, the mask's voxels then
    // sit on the grid's own centres.
    first[a] = image->GetLargestPossibleRegion().GetIndex()[a] + box.low[a];
  }
  typename TImage::PointType origin;
  image->TransformIndexToPhysicalPoint(first, origin);
  mask->SetOrigin(origin);
  mask->SetSpacing(image->GetSpacing());
  mask->SetDirection(image->GetDirection());
  mask->Allocate();
  const auto gridSize = image->GetLargestPossibleRegion().GetSize();
  const auto * voxels = image->GetBufferPointer();
  unsigned char * out = mask->GetBufferPointer();
  for (long k = box.low[2]; k <= box.high[2]; ++k)
  {
    for (long j = box.low[1]; j <= box.high[1]; ++j)
    {
      // The buffer is read x fastest, then y, then z, over the whole grid. For example, with a 100
      // x 80 slice, voxel (3, 2, 1) is at (1 * 80 + 2) * 100 + 3 = 8203.
      const auto * row =
        voxels + (static_cast<std::size_t>(k) * gridSize[1] + static_cast<std::size_t>(j)) * gridSize[0];
      for (long i = box.low[0]; i <= box.high[0]; ++i)
      {
        *out++ = (row[i] > 0) == tumourIsForeground ? 1 : 0;
      }
    }
  }
  return mask;
}
} // namespace

void
TumourDistanceMap::SetTumours(const std::vector<const Image *> & tumours)
{
  this->Compute(tumours, nullptr);
}

void
TumourDistanceMap::SetTumours(const std::vector<const Image *> & tumours, const double region[6])
{
  this->Compute(tumours, region);
}

void
TumourDistanceMap::Compute(const std::vector<const Image *> & tumours, const double * region)
{
  // Maps are collected locally and moved in only after every mask succeeds, so a throw leaves the
  // previous maps and HasTumour unchanged.
  std::vector<Map> maps;
  for (const Image * tumour : tumours)
  {
    if (tumour == nullptr || !tumour->IsInitialized() || tumour->GetDimension() != 3)
    {
      throw std::runtime_error("the tumour is missing or not a 3D image");
    }
    Map map;
    const Geometry3D * geometry = tumour->GetGeometry(0);
    Point3D o;
    Point3D corner;
    ContinuousIndex3D zero;
    zero.Fill(0.0);
    // The world positions of index 0 and of one index step along each axis give the columns of the
    // index-to-world matrix, spacing and direction included. Its inverse maps world points back to
    // continuous indices.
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
        map.columns[r][a] = columns(r, a);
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

    AccessFixedDimensionByItk<AllPixelTypes, 3>(
      tumour,
      [&](auto * image)
      {
        const auto * voxels = image->GetBufferPointer();
        const long nx = map.size[0];
        const long ny = map.size[1];
        const long nz = map.size[2];
        // The tumour's box of voxels.
        VoxelBox tumourBox{ { nx, ny, nz }, { -1, -1, -1 } };
        std::size_t tumourVoxels = 0;
        const auto * voxel = voxels;
        for (long k = 0; k < nz; ++k)
        {
          for (long j = 0; j < ny; ++j)
          {
            for (long i = 0; i < nx; ++i, ++voxel)
            {
              if (*voxel > 0)
              {
                const long index[3] = { i, j, k };
                for (int a = 0; a < 3; ++a)
                {
                  tumourBox.low[a] = std::min(tumourBox.low[a], index[a]);
                  tumourBox.high[a] = std::max(tumourBox.high[a], index[a]);
                }
                ++tumourVoxels;
              }
            }
          }
        }
        if (tumourVoxels == 0)
        {
          throw std::runtime_error("the tumour mask has no tumour voxel");
        }
        // Either case would leave the signed map without one of its two distances.
        if (tumourVoxels == static_cast<std::size_t>(nx) * ny * nz)
        {
          throw std::runtime_error("the tumour mask is tumour in every voxel");
        }
        // The tumour's box and one layer around it: the nearest centre that
        // is not tumour of every tumour centre lies in there (stepping from
        // any centre beyond it towards the box only comes closer).
        VoxelBox near = tumourBox;
        for (int a = 0; a < 3; ++a)
        {
          // Clamped to the grid, so on a side where the tumour touches the border, near equals the
          // tumour box.
          near.low[a] = std::max(0L, near.low[a] - 1);
          near.high[a] = std::min(map.size[a] - 1, near.high[a] + 1);
        }
        // The map's box: the whole grid, or the region's voxels (one more
        // layer for centres rounded from its faces) and the tumour's.
        VoxelBox crop{ { 0, 0, 0 }, { nx - 1, ny - 1, nz - 1 } };
        if (region != nullptr)
        {
          crop = near;
          double lower[3];
          double upper[3];
          for (unsigned int c = 0; c < 8; ++c)
          {
            // Bits 0, 1 and 2 of c pick the upper or lower bound of x, y and z, so c runs through
            // all 8 corners of the world box. The index box must cover every corner, because the
            // grid may be rotated against the world axes.
            const double world[3] = { region[(c & 1u) ? 1 : 0], region[(c & 2u) ? 3 : 2], region[(c & 4u) ? 5 : 4] };
            for (unsigned int r = 0; r < 3; ++r)
            {
              double index = 0.0;
              for (unsigned int a = 0; a < 3; ++a)
              {
                index += map.matrix[r][a] * (world[a] - map.origin[a]);
              }
              lower[r] = c == 0 ? index : std::min(lower[r], index);
              upper[r] = c == 0 ? index : std::max(upper[r], index);
            }
          }
          for (int a = 0; a < 3; ++a)
          {
            // A non-finite corner, such as one from an infinite bound, makes the crop span the
            // whole axis.
            if (!std::isfinite(lower[a]) || !std::isfinite(upper[a]))
            {
              lower[a] = 0.0;
              upper[a] = static_cast<double>(map.size[a] - 1);
            }
            // Example: lower 3.4 rounds to 3 and widens to 2, and upper 7.6 rounds to 8 and widens
            // to 9. Both are then clamped to the grid and merged with the near box.
            const double from = std::clamp(std::floor(lower[a] + 0.5) - 1.0, 0.0, static_cast<double>(map.size[a] - 1));
            const double to = std::clamp(std::floor(upper[a] + 0.5) + 1.0, 0.0, static_cast<double>(map.size[a] - 1));
            crop.low[a] = std::min(crop.low[a], static_cast<long>(from));
            crop.high[a] = std::max(crop.high[a], static_cast<long>(to));
          }
        }
        // Outside the tumour: distance to the nearest tumour centre; inside:
        // minus the distance to the nearest centre that is not tumour.
        map.distances = OutsideDistance(CropMask(image, crop, true));
        const FloatType::Pointer toHealthy = OutsideDistance(CropMask(image, near, false));
        float * distances = map.distances->GetBufferPointer();
        const float * healthy = toHealthy->GetBufferPointer();
        for (long k = tumourBox.low[2]; k <= tumourBox.high[2]; ++k)
        {
          for (long j = tumourBox.low[1]; j <= tumourBox.high[1]; ++j)
          {
            for (long i = tumourBox.low[0]; i <= tumourBox.high[0]; ++i)
            {
              if (voxels[(static_cast<std::size_t>(k) * ny + j) * nx + i] > 0)
              {
                // Each index subtracts its own box's low corner. tumourBox lies inside near, and
                // near lies inside crop, so both offsets stay in range.
                distances[((k - crop.low[2]) * crop.Size(1) + (j - crop.low[1])) * crop.Size(0) + (i - crop.low[0])] =
                  -healthy[((k - near.low[2]) * near.Size(1) + (j - near.low[1])) * near.Size(0) + (i - near.low[0])];
              }
            }
          }
        }
        for (int a = 0; a < 3; ++a)
        {
          map.low[a] = crop.low[a];
          map.cropSize[a] = crop.Size(a);
        }
        // When the crop spans the whole grid, At's clamped index always falls inside the map, so
        // no boundary tree is built and boundary stays null.
        if (crop.Size(0) == nx && crop.Size(1) == ny && crop.Size(2) == nz)
        {
          return;
        }
        // Centres outside the map are not tumour; their nearest tumour centre
        // is a boundary voxel's (one with a neighbour that is not tumour).
        auto boundary = std::make_shared<Boundary>();
        const auto tumourAt = [&](long i, long j, long k)
        { return voxels[(static_cast<std::size_t>(k) * ny + j) * nx + i] > 0; };
        for (long k = tumourBox.low[2]; k <= tumourBox.high[2]; ++k)
        {
          for (long j = tumourBox.low[1]; j <= tumourBox.high[1]; ++j)
          {
            for (long i = tumourBox.low[0]; i <= tumourBox.high[0]; ++i)
            {
              if (!tumourAt(i, j, k))
              {
                continue;
              }
              // Six-neighbourhood test. A neighbour beyond the grid does not count, so a border
              // voxel whose neighbours inside the grid are all tumour is not a boundary voxel.
              const bool onBoundary = (i > 0 && !tumourAt(i - 1, j, k)) || (i + 1 < nx && !tumourAt(i + 1, j, k)) ||
                                      (j > 0 && !tumourAt(i, j - 1, k)) || (j + 1 < ny && !tumourAt(i, j + 1, k)) ||
                                      (k > 0 && !tumourAt(i, j, k - 1)) || (k + 1 < nz && !tumourAt(i, j, k + 1));
              if (onBoundary)
              {
                const double index[3] = { static_cast<double>(i), static_cast<double>(j), static_cast<double>(k) };
                std::array<double, 3> centre;
                for (unsigned int r = 0; r < 3; ++r)
                {
                  centre[r] = map.origin[r] + map.columns[r][0] * index[0] + map.columns[r][1] * index[1] +
                              map.columns[r][2] * index[2];
                }
                boundary->centres.push_back(centre);
              }
            }
          }
        }
        // Leaf size 10 bounds the number of points in each k-d tree leaf.
        boundary->tree = std::make_unique<Boundary::Tree>(3, *boundary, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        boundary->tree->buildIndex();
        map.boundary = boundary;
      });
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
    long index[3];
    bool inMap = true;
    for (unsigned int r = 0; r < 3; ++r)
    {
      const double c = map.matrix[r][0] * d[0] + map.matrix[r][1] * d[1] + map.matrix[r][2] * d[2];
      // The nearest centre; outside the grid its border voxel.
      const double rounded = std::isfinite(c) ? std::floor(c + 0.5) : 0.0;
      index[r] = static_cast<long>(std::clamp(rounded, 0.0, static_cast<double>(map.size[r] - 1)));
      // inMap checks the clamped index against the crop box, low to low + cropSize - 1.
      inMap = inMap && index[r] >= map.low[r] && index[r] < map.low[r] + map.cropSize[r];
    }
    if (inMap)
    {
      FloatType::IndexType at;
      for (unsigned int r = 0; r < 3; ++r)
      {
        at[r] = index[r] - map.low[r];
      }
      best = std::min(best, static_cast<double>(map.distances->GetPixel(at)));
      continue;
    }
    double centre[3];
    for (unsigned int r = 0; r < 3; ++r)
    {
      // The query is the clamped voxel centre, not the point itself, so every point sharing a
      // nearest centre gets the same value.
      centre[r] =
        map.origin[r] + map.columns[r][0] * index[0] + map.columns[r][1] * index[1] + map.columns[r][2] * index[2];
    }
    std::size_t nearest = 0;
    double squared = 0.0;
    nanoflann::KNNResultSet<double, std::size_t> result(1);
    result.init(&nearest, &squared);
    map.boundary->tree->findNeighbors(result, centre, nanoflann::SearchParams());
    // nanoflann's L2_Simple_Adaptor reports the squared distance. The square root is rounded
    // through float to match the precision of the stored map values.
    best = std::min(best, static_cast<double>(static_cast<float>(std::sqrt(squared))));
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
  // Sized to the point count. AddArray below replaces any array of the same name that is already
  // there.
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
    // smallest tracks the double value, not the float that is stored.
    smallest = std::min(smallest, value);
  }
  surface->GetPointData()->AddArray(values);
  surface->GetPointData()->SetActiveScalars(ArrayName);
  return smallest;
}

TumourDistanceMap::Band
TumourDistanceMap::BandOf(double distanceMm, double marginMm)
{
  // Example with margin 10: 9.9 is Red, both 10 and 15 are Yellow because the upper bound is
  // inclusive, and 15.1 is Green.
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
  // Indexes by the enum's underlying value, so the rows follow the order Red, Yellow, Green.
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
    // GetComponent returns the stored float widened to double, so the bands see exactly the values
    // Measure wrote.
    BandColour(BandOf(distances->GetComponent(i, 0), marginMm), rgb);
    colours->SetTypedTuple(i, rgb);
  }
  surface->GetPointData()->AddArray(colours);
  surface->GetPointData()->SetActiveScalars(ColourArrayName);
}
} // namespace vemo
