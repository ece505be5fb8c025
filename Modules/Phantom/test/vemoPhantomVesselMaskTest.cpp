#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vemoLiverPhantom.h"
#include "vemoPhantomVesselMask.h"

namespace vemo
{
namespace
{
PhantomVessel
MakeVessel(int id, int parentId, std::vector<PhantomSample> samples)
{
  PhantomVessel vessel;
  vessel.id = id;
  vessel.parentId = parentId;
  vessel.samples = std::move(samples);
  return vessel;
}

/** An anisotropic grid with an origin off the axes, so that index and
 * position differ on every axis. */
PhantomVolume
SmallGrid()
{
  PhantomVolume volume;
  volume.size = { { 30, 26, 18 } };
  volume.spacing = { { 0.7, 0.8, 1.1 } };
  volume.origin = { { -3.1, 2.3, -0.45 } };
  return volume;
}

/** A root along x that starts left of the grid, a bent child with a thinner,
 * constant diameter, a grandchild whose diameter narrows along it (a truncated
 * cone) and a one-sample vessel (a ball). */
PhantomTree
SmallTree()
{
  PhantomTree tree;
  tree.vessels.push_back(
    MakeVessel(1, -1, { { -5.0, 12.0, 9.0, 6.0 }, { 2.0, 12.2, 9.1, 6.0 }, { 9.0, 12.1, 9.0, 6.0 } }));
  tree.vessels.push_back(MakeVessel(
    2, 1, { { 9.0, 12.1, 9.0, 2.6 }, { 12.3, 15.0, 8.2, 2.6 }, { 13.1, 19.7, 7.3, 2.6 }, { 13.5, 19.8, 7.3, 2.6 } }));
  tree.vessels.push_back(MakeVessel(3, 2, { { 13.1, 19.7, 7.3, 3.4 }, { 17.9, 21.5, 12.6, 0.9 } }));
  tree.vessels.push_back(MakeVessel(4, 2, { { 15.2, 10.4, 3.3, 3.1 } }));
  return tree;
}

double
SquaredDistance(const double p[3], const PhantomSample & s)
{
  return (p[0] - s.x) * (p[0] - s.x) + (p[1] - s.y) * (p[1] - s.y) + (p[2] - s.z) * (p[2] - s.z);
}

/** Brute force: is p inside the vessel's tube? Balls by distance to the
 * sample; between samples, the distance to the segment (clamped projection)
 * against a constant radius, or, where the radius changes, the distance to the
 * axis through a cross product against the interpolated radius. */
bool
InsideVessel(const double p[3], const PhantomVessel & vessel)
{
  const auto & s = vessel.samples;
  for (std::size_t i = 0; i < s.size(); ++i)
  {
    if (SquaredDistance(p, s[i]) <= 0.25 * s[i].diameter * s[i].diameter)
    {
      return true;
    }
  }
  for (std::size_t i = 1; i < s.size(); ++i)
  {
    const double a[3] = { s[i - 1].x, s[i - 1].y, s[i - 1].z };
    const double d[3] = { s[i].x - a[0], s[i].y - a[1], s[i].z - a[2] };
    const double ap[3] = { p[0] - a[0], p[1] - a[1], p[2] - a[2] };
    const double lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = (ap[0] * d[0] + ap[1] * d[1] + ap[2] * d[2]) / lengthSquared; // 0 at a, 1 at b
    const double ra = 0.5 * s[i - 1].diameter;
    const double rb = 0.5 * s[i].diameter;
    if (ra == rb)
    {
      const double c = std::clamp(t, 0.0, 1.0);
      const double q[3] = { a[0] + c * d[0] - p[0], a[1] + c * d[1] - p[1], a[2] + c * d[2] - p[2] };
      if (q[0] * q[0] + q[1] * q[1] + q[2] * q[2] <= ra * ra)
      {
        return true;
      }
    }
    else if (t >= 0.0 && t <= 1.0)
    {
      const double cross[3] = { ap[1] * d[2] - ap[2] * d[1], ap[2] * d[0] - ap[0] * d[2], ap[0] * d[1] - ap[1] * d[0] };
      const double axisDistanceSquared =
        (cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / lengthSquared;
      const double r = ra + t * (rb - ra);
      if (axisDistanceSquared <= r * r)
      {
        return true;
      }
    }
  }
  return false;
}

void
Position(const PhantomVolume & volume, int i, int j, int k, double p[3])
{
  p[0] = volume.origin[0] + i * volume.spacing[0];
  p[1] = volume.origin[1] + j * volume.spacing[1];
  p[2] = volume.origin[2] + k * volume.spacing[2];
}

TEST(PhantomVesselMask, VesselTubesMatchBruteForce)
{
  const PhantomVolume volume = SmallGrid();
  const PhantomTree tree = SmallTree();
  for (const PhantomVessel & vessel : tree.vessels)
  {
    std::vector<std::uint8_t> mask(volume.VoxelCount(), 0);
    PhantomVesselMask::AddVessel(volume, vessel, mask);
    std::size_t set = 0;
    for (int k = 0; k < volume.size[2]; ++k)
      for (int j = 0; j < volume.size[1]; ++j)
        for (int i = 0; i < volume.size[0]; ++i)
        {
          double p[3];
          Position(volume, i, j, k, p);
          const int expected = InsideVessel(p, vessel) ? 1 : 0;
          set += expected;
          ASSERT_EQ(mask[volume.Index(i, j, k)], expected)
            << "vessel " << vessel.id << " voxel " << i << " " << j << " " << k;
        }
    EXPECT_GT(set, 5u) << "vessel " << vessel.id << " covers voxels";
  }
}

TEST(PhantomVesselMask, TreeMaskIsClippedToTheLiverExceptTheRoot)
{
  PhantomVolume volume = SmallGrid();
  // The liver: x >= 4 mm (the root enters from outside) and y <= 19 mm (cuts the child's end).
  volume.liver.assign(volume.VoxelCount(), 0);
  for (int k = 0; k < volume.size[2]; ++k)
    for (int j = 0; j < volume.size[1]; ++j)
      for (int i = 0; i < volume.size[0]; ++i)
      {
        double p[3];
        Position(volume, i, j, k, p);
        volume.liver[volume.Index(i, j, k)] = p[0] >= 4.0 && p[1] <= 19.0 ? 1 : 0;
      }
  const PhantomTree tree = SmallTree();
  const std::vector<std::uint8_t> mask = PhantomVesselMask::Make(volume, tree);
  std::size_t rootOutside = 0;
  std::size_t clipped = 0;
  for (int k = 0; k < volume.size[2]; ++k)
    for (int j = 0; j < volume.size[1]; ++j)
      for (int i = 0; i < volume.size[0]; ++i)
      {
        double p[3];
        Position(volume, i, j, k, p);
        const bool liver = volume.liver[volume.Index(i, j, k)] != 0;
        const bool root = InsideVessel(p, tree.vessels[0]);
        bool branch = false;
        for (std::size_t v = 1; v < tree.vessels.size(); ++v)
        {
          branch = branch || InsideVessel(p, tree.vessels[v]);
        }
        rootOutside += root && !liver;
        clipped += branch && !root && !liver;
        ASSERT_EQ(mask[volume.Index(i, j, k)], root || (branch && liver) ? 1 : 0) << i << " " << j << " " << k;
      }
  EXPECT_GT(rootOutside, 0u) << "the root's entry lies outside the liver";
  EXPECT_GT(clipped, 0u) << "a branch leaves the liver";

  volume.liver.clear();
  EXPECT_THROW(PhantomVesselMask::Make(volume, tree), std::invalid_argument);
  std::vector<std::uint8_t> wrongSize(3);
  EXPECT_THROW(PhantomVesselMask::AddVessel(volume, tree.vessels[0], wrongSize), std::invalid_argument);
}

/** The phantom's masks: every sample of the true trees is the centre of a
 * ball of the tube, so the voxel nearest to it is set whenever the ball holds
 * a voxel centre; the roots' entries outside the liver stay in the mask. */
TEST(PhantomVesselMask, PhantomMasksHoldTheTrueTrees)
{
  const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{ 2, PhantomSize::Medium });
  const PhantomVolume & volume = phantom.volume;
  for (const auto & [tree, mask] :
       { std::make_pair(&phantom.portal, &volume.portalMask), std::make_pair(&phantom.hepatic, &volume.hepaticMask) })
  {
    ASSERT_EQ(mask->size(), volume.VoxelCount());
    EXPECT_TRUE(std::all_of(mask->begin(), mask->end(), [](std::uint8_t v) { return v <= 1; }));
    std::size_t thick = 0;
    for (const PhantomVessel & vessel : tree->vessels)
    {
      for (const PhantomSample & s : vessel.samples)
      {
        int index[3];
        const double p[3] = { s.x, s.y, s.z };
        for (int a = 0; a < 3; ++a)
        {
          index[a] = static_cast<int>(std::lround((p[a] - volume.origin[a]) / volume.spacing[a]));
        }
        double centre[3];
        Position(volume, index[0], index[1], index[2], centre);
        const bool ballHoldsIt = SquaredDistance(centre, s) <= 0.25 * s.diameter * s.diameter;
        const bool inLiver = volume.liver[volume.Index(index[0], index[1], index[2])] != 0;
        if (ballHoldsIt && (inLiver || vessel.parentId < 0))
        {
          ++thick;
          ASSERT_EQ((*mask)[volume.Index(index[0], index[1], index[2])], 1) << "vessel " << vessel.id;
        }
      }
    }
    EXPECT_GT(thick, tree->SampleCount() / 4);
    const PhantomSample & entry = tree->vessels.front().samples.front();
    const double p[3] = { entry.x, entry.y, entry.z };
    int index[3];
    for (int a = 0; a < 3; ++a)
    {
      index[a] = static_cast<int>(std::lround((p[a] - volume.origin[a]) / volume.spacing[a]));
    }
    EXPECT_EQ(volume.liver[volume.Index(index[0], index[1], index[2])], 0) << "the entry lies outside the liver";
    EXPECT_EQ((*mask)[volume.Index(index[0], index[1], index[2])], 1) << "and inside the vessel mask";
  }
}
} // namespace
} // namespace vemo
