/*
 * Tests skeletonization on real liver vessel masks read from shared data files, and skips when
 * those files are absent. ReadMask and ReadCentreLines load a NIfTI mask and a polyline reference.
 * DistanceToLines, DistanceToBackground and Median turn each tree sample into figures. One suite
 * measures how well the tree matches the reference: samples in the mask, samples near the
 * reference, reference coverage, diameters, attachment of children and the start point. The other
 * suite checks that the skeleton keeps the mask's components, background components and Euler
 * characteristic. Each test prints its figures before it checks them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>
#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkXMLPolyDataReader.h>

#include "vemoSkeletonTestSupport.h"
#include "vemoTemporaryDirectory.h"

namespace
{
using namespace vemo;
using namespace vemo::skeletontest;

/** A mask read from a NIfTI file, with its world origin (identity direction). */
struct WorldMask
{
  Mask mask;
  Vec origin{};
};

// Reads the file as 8-bit voxels and puts the spacing into the mask. The origin is kept apart,
// because sample positions are relative to it and are shifted by it when compared in world
// millimetres.
WorldMask
ReadMask(const std::string & path)
{
  using ItkImage = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<ItkImage>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(path);
  reader->Update();
  ItkImage::Pointer image = reader->GetOutput();
  const auto size = image->GetLargestPossibleRegion().GetSize();
  WorldMask result;
  result.mask = Mask(static_cast<std::uint32_t>(size[0]),
                     static_cast<std::uint32_t>(size[1]),
                     static_cast<std::uint32_t>(size[2]),
                     { { image->GetSpacing()[0], image->GetSpacing()[1], image->GetSpacing()[2] } });
  for (int a = 0; a < 3; ++a)
    result.origin[a] = image->GetOrigin()[a];
  const unsigned char * buffer = image->GetBufferPointer();
  // Copies exactly as many bytes as the mask holds, so the mask's extent taken from the region
  // size sets how much of the buffer is read.
  std::copy(buffer, buffer + result.mask.voxels.size(), result.mask.voxels.begin());
  return result;
}

/** The reference centre lines: one polyline per vessel, world mm. */
std::vector<std::vector<Vec>>
ReadCentreLines(const std::string & path)
{
  // Each line cell becomes one vector of its points, in cell order. Points are looked up by id in
  // the polydata's point list.
  auto reader = vtkSmartPointer<vtkXMLPolyDataReader>::New();
  reader->SetFileName(path.c_str());
  reader->Update();
  vtkPolyData * data = reader->GetOutput();
  std::vector<std::vector<Vec>> lines;
  auto ids = vtkSmartPointer<vtkIdList>::New();
  vtkCellArray * cells = data->GetLines();
  cells->InitTraversal();
  while (cells->GetNextCell(ids))
  {
    std::vector<Vec> line;
    for (vtkIdType i = 0; i < ids->GetNumberOfIds(); ++i)
    {
      double p[3];
      data->GetPoint(ids->GetId(i), p);
      line.push_back({ { p[0], p[1], p[2] } });
    }
    // A cell with no ids gives an empty line. DistanceToLines then ignores it.
    lines.push_back(line);
  }
  return lines;
}

// Minimum over every segment of every polyline. A one-point line counts as a segment of zero
// length. If no line has any point, the result stays infinity, so the point counts as far from the
// reference.
double
DistanceToLines(const Vec & p, const std::vector<std::vector<Vec>> & lines)
{
  double best = std::numeric_limits<double>::infinity();
  for (const auto & line : lines)
  {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
      best = std::min(best, SegmentDistance(p, line[i], line[i + 1]));
    if (line.size() == 1)
      best = std::min(best, SegmentDistance(p, line[0], line[0]));
  }
  return best;
}

/** Brute force: distance (mm) from a voxel centre to the nearest background
 * voxel centre, searching growing cubes; outside the image is background. */
double
DistanceToBackground(const Mask & mask, std::int64_t x, std::int64_t y, std::int64_t z)
{
  double best = std::numeric_limits<double>::infinity();
  const double smallest = *std::min_element(mask.spacing.begin(), mask.spacing.end());
  // Looks only at the shell of Chebyshev radius h around the voxel; the check below skips the
  // inner voxels already seen. Outside the image counts as background, so some shell always finds
  // one and the loop ends.
  for (std::int64_t h = 1;; ++h)
  {
    for (std::int64_t k = z - h; k <= z + h; ++k)
      for (std::int64_t j = y - h; j <= y + h; ++j)
        for (std::int64_t i = x - h; i <= x + h; ++i)
        {
          // Skips a voxel that is off the shell or set in the mask.
          if (std::max({ std::abs(i - x), std::abs(j - y), std::abs(k - z) }) != h || mask.at(i, j, k))
            continue;
          const double dx = (i - x) * mask.spacing[0];
          const double dy = (j - y) * mask.spacing[1];
          const double dz = (k - z) * mask.spacing[2];
          // Stop test, worked example: with spacing 0.5, 0.5, 2, a background voxel one step along
          // z is 2 mm away. At h = 1 the bound (1 + 1) * 0.5 = 1 is below 2, so the search goes
          // on. At h = 3 the bound is 2, and 2.0 is returned.
          best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
    // Every voxel outside the cube of half size h is at least (h + 1) * smallest away.
    if (best <= (h + 1) * smallest)
      return best;
  }
}

// Takes the values by copy so the caller's vector is not reordered. For an even count it returns
// the upper of the two middle values. An empty input gives 0, which passes the diameter bound.
double
Median(std::vector<double> values)
{
  std::sort(values.begin(), values.end());
  return values.empty() ? 0.0 : values[values.size() / 2];
}

// name is the printed label and the test-name suffix. file is relative to the real-liver shared
// data directory.
struct RealCase
{
  const char * name;
  const char * file;
};

class PortalMask : public ::testing::TestWithParam<RealCase>
{
};

/** The tree of the portal vein mask against the independent reference centre
 * lines of the same vein. */
TEST_P(PortalMask, TreeFollowsTheReferenceCentreLines)
{
  // An empty path means the file was not found. The test then skips instead of failing.
  const std::string maskPath = SharedDataPath(std::string("real-liver/") + GetParam().file);
  const std::string referencePath = SharedDataPath("real-liver/portal.vtp");
  if (maskPath.empty() || referencePath.empty())
    GTEST_SKIP() << "real liver case not found";
  const WorldMask world = ReadMask(maskPath);
  const Mask & mask = world.mask;
  const auto reference = ReadCentreLines(referencePath);
  ASSERT_FALSE(reference.empty());

  const Result r = Skeletonize(mask);
  ASSERT_FALSE(r.samples.empty());
  const double voxel = *std::max_element(mask.spacing.begin(), mask.spacing.end());
  // The tolerance is never below 2 mm. With 1 mm or 0.5 mm voxels it is 2 mm; with 1.5 mm voxels
  // it would be 3 mm.
  const double tolerance = std::max(2.0, 2.0 * voxel);

  auto toWorld = [&](const Vec & p) {
    return Vec{ { p[0] + world.origin[0], p[1] + world.origin[1], p[2] + world.origin[2] } };
  };
  // Sample positions are millimetres from the image origin. Dividing by the spacing and rounding
  // gives the nearest voxel index.
  auto toVoxel = [&](const Vec & p, int a) { return static_cast<std::int64_t>(std::lround(p[a] / mask.spacing[a])); };

  std::size_t inMask = 0;
  std::size_t nearReference = 0;
  std::vector<double> diameterErrors;
  for (const Sample & s : r.samples)
  {
    const std::int64_t x = toVoxel(s.position, 0);
    const std::int64_t y = toVoxel(s.position, 1);
    const std::int64_t z = toVoxel(s.position, 2);
    bool found = false;
    // A sample counts as in the mask when any voxel of its 3x3x3 neighbourhood is set. This allows
    // one voxel of rounding slack.
    for (int dz = -1; dz <= 1 && !found; ++dz)
      for (int dy = -1; dy <= 1 && !found; ++dy)
        for (int dx = -1; dx <= 1 && !found; ++dx)
          found = mask.at(x + dx, y + dy, z + dz);
    inMask += found;
    nearReference += DistanceToLines(toWorld(s.position), reference) <= tolerance;
    // The diameter error is taken only where the rounded voxel itself is set. It is measured in
    // units of the largest spacing.
    if (mask.at(x, y, z))
      diameterErrors.push_back(std::abs(s.diameter - 2.0 * DistanceToBackground(mask, x, y, z)) / voxel);
  }

  // The reference, sampled every quarter millimetre, against the tree's samples.
  std::size_t referencePoints = 0;
  std::size_t referenceCovered = 0;
  for (const auto & line : reference)
  {
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
    {
      const Vec & a = line[i];
      const Vec & b = line[i + 1];
      const double length = Norm({ { b[0] - a[0], b[1] - a[1], b[2] - a[2] } });
      // Example: a 1.1 mm segment gets 5 steps at t = 0, 0.2 … 0.8. Each segment's end point is
      // the start of the next segment, so a polyline's last point is never sampled.
      const int steps = std::max(1, static_cast<int>(std::ceil(length / 0.25)));
      for (int k = 0; k < steps; ++k)
      {
        const double t = static_cast<double>(k) / steps;
        const Vec p{ { a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]) } };
        ++referencePoints;
        // Every reference point is checked against every sample, so the cost grows with both
        // counts.
        for (const Sample & s : r.samples)
        {
          const Vec w = toWorld(s.position);
          if (Norm({ { w[0] - p[0], w[1] - p[1], w[2] - p[2] } }) <= tolerance)
          {
            ++referenceCovered;
            break;
          }
        }
      }
    }
  }

  // Children start within two voxels of their parent.
  std::size_t detached = 0;
  for (std::size_t v = 0; v < r.vessels.size(); ++v)
  {
    // Roots have a negative parent and are not checked.
    if (r.parent[v] < 0)
      continue;
    const VesselElement first = r.vessels[v]->getElement(0);
    double best = std::numeric_limits<double>::infinity();
    const VesselHandle & parent = r.vessels[static_cast<std::size_t>(r.parent[v])];
    for (auto e = parent->elementsBegin(); e != parent->elementsEnd(); ++e)
      best = std::min(best, Norm({ { e->x - first.x, e->y - first.y, e->z - first.z } }));
    // A child is detached when its first element is more than two of the largest voxels from every
    // element of its parent. The 1e-6 absorbs rounding.
    detached += best > 2.0 * voxel + 1e-6;
  }

  // Where the tree starts, against the reference's entry (its root's first point).
  const Vec root = toWorld(r.samples.front().position);
  const Vec & entry = reference.front().front();
  const double entryDistance = Norm({ { root[0] - entry[0], root[1] - entry[1], root[2] - entry[2] } });

  const double samples = static_cast<double>(r.samples.size());
  const double inMaskShare = inMask / samples;
  const double nearShare = nearReference / samples;
  const double coveredShare = static_cast<double>(referenceCovered) / referencePoints;
  const double medianDiameterError = Median(diameterErrors);
  std::cout << std::fixed << std::setprecision(4) << "[ figures  ] " << GetParam().name << ": mask voxels "
            << mask.count() << ", skeleton voxels " << r.skeleton.voxels.size() << ", vessels " << r.vessels.size()
            << ", samples " << r.samples.size() << "\n[ figures  ] samples in mask " << inMaskShare
            << ", samples within " << tolerance << " mm of the reference " << nearShare
            << ", reference within that of a sample " << coveredShare << ", median |diameter - 2 distance| "
            << medianDiameterError << " voxels, detached children " << detached << "\n[ figures  ] the tree starts "
            << entryDistance << " mm from the reference's entry" << std::endl;
  EXPECT_GE(inMaskShare, 0.97);
  EXPECT_GE(nearShare, 0.90);
  EXPECT_GE(coveredShare, 0.85);
  EXPECT_LE(medianDiameterError, 1.5);
  EXPECT_EQ(detached, 0u);
  // The entry is the trunk's free end. The reference gives the trunk a radius
  // of 3.787 mm there and reaches into the rounded end of the vein, while a
  // skeleton ends about a radius short of a rounded end.
  EXPECT_LE(entryDistance, 2.0 * 3.787 + voxel);
}

// Both resolutions are compared with the same reference file.
INSTANTIATE_TEST_SUITE_P(RealLiver,
                         PortalMask,
                         ::testing::Values(RealCase{ "portal_1mm", "portal_mask.nii.gz" },
                                           RealCase{ "portal_05mm", "portal_mask_05.nii.gz" }),
                         [](const ::testing::TestParamInfo<RealCase> & info) { return std::string(info.param.name); });

class RealMaskTopology : public ::testing::TestWithParam<RealCase>
{
};

/** On real masks (the portal masks come in three pieces, the hepatic mask in
 * two) the skeleton keeps the components, the cavities and the Euler
 * characteristic (so the tunnels) of the mask. */
TEST_P(RealMaskTopology, SkeletonKeepsTheMasksTopology)
{
  const std::string maskPath = SharedDataPath(std::string("real-liver/") + GetParam().file);
  if (maskPath.empty())
    GTEST_SKIP() << "real liver case not found";
  const Mask mask = ReadMask(maskPath).mask;
  const Result r = Skeletonize(mask);
  // Both images cover the mask's grid. Skeleton voxels are linear indices into it.
  std::vector<bool> object(mask.voxels.size());
  std::vector<bool> skeleton(mask.voxels.size(), false);
  for (std::size_t i = 0; i < object.size(); ++i)
    object[i] = mask.voxels[i] != 0;
  for (std::uint64_t v : r.skeleton.voxels)
    skeleton[v] = true;
  const std::size_t components = Components(mask, object, false);
  const std::size_t backgrounds = Components(mask, object, true);
  const long euler = EulerCharacteristic(mask, object);
  std::cout << "[ figures  ] " << GetParam().name << ": components " << components << ", background components "
            << backgrounds << ", Euler characteristic " << euler << " (tunnels "
            << static_cast<long>(components) + static_cast<long>(backgrounds) - 1 - euler << ")" << std::endl;
  EXPECT_EQ(Components(mask, skeleton, false), components);
  EXPECT_EQ(Components(mask, skeleton, true), backgrounds);
  EXPECT_EQ(EulerCharacteristic(mask, skeleton), euler);
}

INSTANTIATE_TEST_SUITE_P(RealLiver,
                         RealMaskTopology,
                         ::testing::Values(RealCase{ "portal_1mm", "portal_mask.nii.gz" },
                                           RealCase{ "portal_05mm", "portal_mask_05.nii.gz" },
                                           RealCase{ "hepatic_1mm", "hepatic_mask.nii.gz" }),
                         [](const ::testing::TestParamInfo<RealCase> & info) { return std::string(info.param.name); });
} // namespace
