#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <itkMacro.h>

#include "vemoLogCapture.h"
#include "vemoSkeletonTestSupport.h"

namespace
{
using namespace vemo;
using namespace vemo::skeletontest;

struct TubeCase
{
  const char * name;
  int axis;                      // 0, 1 or 2
  std::array<double, 3> spacing; // mm
  double radius;                 // mm
  double length;                 // mm
  bool flatEnds;
};

std::ostream &
operator<<(std::ostream & os, const TubeCase & c)
{
  return os << c.name;
}

class StraightTube : public ::testing::TestWithParam<TubeCase>
{
};

/** A tube whose axis runs through voxel centres: one vessel along the axis,
 * diameters close to twice the radius. */
TEST_P(StraightTube, GivesOneCentredVessel)
{
  const TubeCase & c = GetParam();
  // The volume: length + 8 mm along the axis, 2 radius + 8 mm across.
  std::array<std::uint32_t, 3> n{};
  Vec centre{};
  for (int a = 0; a < 3; ++a)
  {
    const double size = a == c.axis ? c.length + 8.0 : 2.0 * c.radius + 8.0;
    n[a] = static_cast<std::uint32_t>(std::ceil(size / c.spacing[a])) + 1;
    centre[a] = std::floor(n[a] / 2.0) * c.spacing[a];
  }
  Mask mask(n[0], n[1], n[2], c.spacing);
  Vec a = centre;
  Vec b = centre;
  a[c.axis] = 4.0;
  b[c.axis] = 4.0 + c.length;
  mask.paint(c.flatEnds ? Cylinder(a, b, c.radius) : Capsule(a, b, c.radius));

  const Result r = Skeletonize(mask);
  ASSERT_EQ(r.vessels.size(), 1u);
  const double halfVoxel = 0.5 * std::max(c.spacing[(c.axis + 1) % 3], c.spacing[(c.axis + 2) % 3]);
  double lo = 1e9;
  double hi = -1e9;
  for (const Sample & s : r.samples)
  {
    double parameter = 0.0;
    EXPECT_LE(SegmentDistance(s.position, a, b, &parameter), halfVoxel + 1e-6)
      << "sample at " << s.position[0] << " " << s.position[1] << " " << s.position[2];
    lo = std::min(lo, s.position[c.axis]);
    hi = std::max(hi, s.position[c.axis]);
    // The distance to the nearest background voxel centre is at least the
    // radius and less than the radius plus the largest voxel size.
    EXPECT_GE(s.diameter, 2.0 * c.radius - 2.0 * c.spacing[c.axis] - 1e-6);
    EXPECT_LE(s.diameter, 2.0 * (c.radius + *std::max_element(c.spacing.begin(), c.spacing.end())) + 1e-6);
  }
  // The centre line spans the tube but for at most a radius and a voxel at either end.
  EXPECT_LE(lo, a[c.axis] + c.radius + c.spacing[c.axis] + 1e-6);
  EXPECT_GE(hi, b[c.axis] - c.radius - c.spacing[c.axis] - 1e-6);
}

INSTANTIATE_TEST_SUITE_P(
  Shapes,
  StraightTube,
  ::testing::Values(TubeCase{ "AlongX_1mm_R3_capsule", 0, { { 1, 1, 1 } }, 3.0, 40.0, false },
                    TubeCase{ "AlongX_1mm_R4_flat", 0, { { 1, 1, 1 } }, 4.0, 40.0, true },
                    TubeCase{ "AlongY_1mm_R1", 1, { { 1, 1, 1 } }, 1.0, 30.0, true },
                    TubeCase{ "AlongZ_05x05x2_R2", 2, { { 0.5, 0.5, 2.0 } }, 2.0, 40.0, true },
                    TubeCase{ "AlongX_057x057x16_R3", 0, { { 0.57, 0.57, 1.6 } }, 3.0, 40.0, true }),
  [](const ::testing::TestParamInfo<TubeCase> & info) { return std::string(info.param.name); });

/** Branching shapes of capsules: the vessels, and the children that start at
 * their parent's last element. The trunk is the thickest part so that the
 * entry lies at its free end. */
struct BranchCase
{
  const char * name;
  std::vector<std::array<Vec, 2>> arms; // arms[0] is the trunk, from its free end
  std::vector<double> radii;
  std::size_t vessels;
};

class Branching : public ::testing::TestWithParam<BranchCase>
{
};

TEST_P(Branching, ChildrenStartAtTheirParentsBranchVoxel)
{
  const BranchCase & c = GetParam();
  Mask mask(56, 44, 21);
  for (std::size_t i = 0; i < c.arms.size(); ++i)
    mask.paint(Capsule(c.arms[i][0], c.arms[i][1], c.radii[i]));
  const Result r = Skeletonize(mask);
  ASSERT_EQ(r.vessels.size(), c.vessels);
  // The root starts at the trunk's free end (within its radius).
  const VesselElement rootStart = r.vessels[0]->getElement(0);
  const Vec & trunkEnd = c.arms[0][0];
  EXPECT_LE(Norm({ { rootStart.x - trunkEnd[0], rootStart.y - trunkEnd[1], rootStart.z - trunkEnd[2] } }),
            c.radii[0] + 1.0);
  for (std::size_t v = 1; v < r.vessels.size(); ++v)
  {
    const VesselHandle & parent = r.vessels[static_cast<std::size_t>(r.parent[v])];
    EXPECT_EQ(r.vessels[v]->getElement(0), parent->getElement(parent->getSize() - 1)) << "vessel " << v;
    EXPECT_GE(r.vessels[v]->getSize(), 2);
  }
  // No vessel of a single step sits between two branch voxels.
  for (std::size_t v = 0; v < r.vessels.size(); ++v)
  {
    const bool hasChildren = std::count(r.parent.begin(), r.parent.end(), static_cast<int>(v)) > 0;
    EXPECT_FALSE(v > 0 && hasChildren && r.vessels[v]->getSize() <= 2) << "vessel " << v;
  }
  // Every arm is followed: its middle is within its radius of a sample.
  for (std::size_t i = 0; i < c.arms.size(); ++i)
  {
    const Vec middle{ { (c.arms[i][0][0] + c.arms[i][1][0]) / 2,
                        (c.arms[i][0][1] + c.arms[i][1][1]) / 2,
                        (c.arms[i][0][2] + c.arms[i][1][2]) / 2 } };
    double best = 1e9;
    for (const Sample & s : r.samples)
      best =
        std::min(best, Norm({ { s.position[0] - middle[0], s.position[1] - middle[1], s.position[2] - middle[2] } }));
    EXPECT_LE(best, 1.0) << "arm " << i;
  }
  // Ids 1..N in breadth-first order: parents come before their children and
  // the ids grow with the depth.
  std::vector<int> depth(r.vessels.size(), 0);
  for (std::size_t v = 0; v < r.vessels.size(); ++v)
  {
    if (r.parent[v] >= 0)
      depth[v] = depth[static_cast<std::size_t>(r.parent[v])] + 1;
  }
  std::vector<std::pair<int, int>> byId;
  for (std::size_t v = 0; v < r.vessels.size(); ++v)
    byId.emplace_back(r.vessels[v]->getId(), depth[v]);
  std::sort(byId.begin(), byId.end());
  for (std::size_t i = 0; i < byId.size(); ++i)
  {
    EXPECT_EQ(byId[i].first, static_cast<int>(i) + 1);
    if (i > 0)
    {
      EXPECT_GE(byId[i].second, byId[i - 1].second);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes,
                         Branching,
                         ::testing::Values(BranchCase{ "Y",
                                                       { { { { { 4, 22, 10 } }, { { 26, 22, 10 } } } },
                                                         { { { { 26, 22, 10 } }, { { 46, 38, 10 } } } },
                                                         { { { { 26, 22, 10 } }, { { 46, 6, 10 } } } } },
                                                       { 3.5, 2.5, 2.5 },
                                                       3 },
                                           BranchCase{ "Cross",
                                                       { { { { { 4, 22, 10 } }, { { 50, 22, 10 } } } },
                                                         { { { { 27, 4, 10 } }, { { 27, 40, 10 } } } } },
                                                       { 3.5, 2.5 },
                                                       4 },
                                           BranchCase{ "TwoLevels",
                                                       { { { { { 4, 22, 10 } }, { { 20, 22, 10 } } } },
                                                         { { { { 20, 22, 10 } }, { { 34, 34, 10 } } } },
                                                         { { { { 20, 22, 10 } }, { { 34, 10, 10 } } } },
                                                         { { { { 34, 10, 10 } }, { { 50, 10, 10 } } } },
                                                         { { { { 34, 10, 10 } }, { { 42, 3, 16 } } } } },
                                                       { 4.0, 2.5, 3.0, 2.0, 2.0 },
                                                       5 }),
                         [](const ::testing::TestParamInfo<BranchCase> & info)
                         { return std::string(info.param.name); });

/** Distance from p to the nearest sample of the tree. */
double
NearestSample(const Result & r, const Vec & p)
{
  double best = std::numeric_limits<double>::infinity();
  for (const Sample & s : r.samples)
    best = std::min(best, Norm({ { s.position[0] - p[0], s.position[1] - p[1], s.position[2] - p[2] } }));
  return best;
}

/** A ring (torus) with a stalk: the skeleton keeps the loop (no end on the
 * ring), the tree breaks it and still covers every sector of the ring. */
TEST(Loop, RingWithStalkGivesATreeOverTheWholeRing)
{
  const Vec centre{ { 24, 24, 8 } };
  const double major = 13.0;
  const double minor = 3.0;
  Mask mask(58, 49, 17);
  mask.paint(
    [&](double x, double y, double z)
    {
      const double dx = x - centre[0];
      const double dy = y - centre[1];
      const double ring = std::sqrt(dx * dx + dy * dy) - major;
      return ring * ring + (z - centre[2]) * (z - centre[2]) <= minor * minor;
    });
  mask.paint(Capsule({ { centre[0] + major, centre[1], centre[2] } }, { { 53, 24, 8 } }, 3.5));
  const Result r = Skeletonize(mask);
  // Only the stalk's free end is an end voxel: the ring is closed.
  EXPECT_EQ(r.endVoxels(), 1u);
  // Root (the stalk) and the two ways around the ring.
  EXPECT_EQ(r.vessels.size(), 3u);
  for (int sector = 0; sector < 24; ++sector)
  {
    const double angle = (sector + 0.5) * 2.0 * M_PI / 24;
    const Vec p{ { centre[0] + major * std::cos(angle), centre[1] + major * std::sin(angle), centre[2] } };
    EXPECT_LE(NearestSample(r, p), 1.5) << "sector " << sector;
  }
  // Every skeleton voxel is a sample of the tree.
  for (std::uint64_t v : r.skeleton.voxels)
  {
    const auto c = mask.coordinates(v);
    EXPECT_LE(NearestSample(r, { { double(c[0]), double(c[1]), double(c[2]) } }), 1e-6);
  }
}

/** A line one voxel thick is its own skeleton, whatever the end-point
 * setting, and becomes one vessel in order from an end. */
TEST(Line, OneVoxelLineIsKeptWhole)
{
  Mask mask(40, 20, 16);
  std::vector<std::array<std::int64_t, 3>> line;
  for (int i = 0; i < 30; ++i)
    line.push_back({ { 5 + i, 3 + i / 2, 2 + i / 3 } });
  for (const auto & p : line)
    mask.voxels[mask.index(p[0], p[1], p[2])] = 1;
  struct Setting
  {
    bool keepAll;
    unsigned int cleaned;
  };
  for (const Setting setting : { Setting{ false, 0 }, Setting{ true, 0 }, Setting{ false, 3 } })
  {
    const Result r = Skeletonize(mask, setting.keepAll, setting.cleaned);
    ASSERT_EQ(r.skeleton.voxels.size(), line.size());
    ASSERT_EQ(r.vessels.size(), 1u);
    ASSERT_EQ(r.vessels[0]->getSize(), static_cast<int>(line.size()));
    // From one end to the other, in order.
    const bool forward = r.vessels[0]->getElement(0).x == line.front()[0];
    for (std::size_t i = 0; i < line.size(); ++i)
    {
      const auto & p = forward ? line[i] : line[line.size() - 1 - i];
      const VesselElement e = r.vessels[0]->getElement(static_cast<int>(i));
      EXPECT_EQ(e.x, p[0]);
      EXPECT_EQ(e.y, p[1]);
      EXPECT_EQ(e.z, p[2]);
    }
  }
}

/** Two tubes side by side that touch along their length: one tree that
 * follows both axes. */
TEST(TouchingTubes, TreeCoversBothTubes)
{
  Mask mask(50, 28, 16);
  const double radius = 3.0;
  mask.paint(Capsule({ { 5, 9, 8 } }, { { 44, 9, 8 } }, radius));
  mask.paint(Capsule({ { 5, 16, 8 } }, { { 44, 16, 8 } }, radius)); // surfaces at y = 12 and 13
  const Result r = Skeletonize(mask);
  ASSERT_FALSE(r.vessels.empty());
  for (double y : { 9.0, 16.0 })
  {
    for (int x = 9; x <= 40; ++x)
      EXPECT_LE(NearestSample(r, { { double(x), y, 8.0 } }), 1.0) << "tube at y = " << y << ", x = " << x;
  }
}

struct TopologyCase
{
  const char * name;
  std::function<void(Mask &)> paint;
};

std::ostream &
operator<<(std::ostream & os, const TopologyCase & c)
{
  return os << c.name;
}

class Topology : public ::testing::TestWithParam<TopologyCase>
{
};

/** The skeleton has the mask's components, cavities and Euler
 * characteristic (so its tunnels too), and is thin: only its end voxels
 * are simple, and no 2x2x2 block is skeleton. */
TEST_P(Topology, SkeletonKeepsTheTopologyAndIsThin)
{
  Mask mask(36, 34, 30);
  GetParam().paint(mask);
  LogCapture quiet; // the extraction tells how many voxels of other components it drops
  for (bool keepAll : { false, true })
  {
    const Result r = Skeletonize(mask, keepAll, keepAll ? 0 : 2);
    std::vector<bool> object(mask.voxels.size());
    std::vector<bool> skeleton(mask.voxels.size(), false);
    for (std::size_t i = 0; i < object.size(); ++i)
      object[i] = mask.voxels[i] != 0;
    for (std::uint64_t v : r.skeleton.voxels)
      skeleton[v] = true;
    EXPECT_EQ(Components(mask, skeleton, false), Components(mask, object, false));
    EXPECT_EQ(Components(mask, skeleton, true), Components(mask, object, true));
    EXPECT_EQ(EulerCharacteristic(mask, skeleton), EulerCharacteristic(mask, object));
    auto on = [&](std::int64_t x, std::int64_t y, std::int64_t z)
    { return mask.inside(x, y, z) && skeleton[mask.index(x, y, z)]; };
    for (std::uint64_t v : r.skeleton.voxels)
    {
      const auto c = mask.coordinates(v);
      std::uint32_t bits = 0;
      int neighbours = 0;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            if ((dx || dy || dz) && on(c[0] + dx, c[1] + dy, c[2] + dz))
            {
              bits |= 1u << ((dx + 1) + 3 * (dy + 1) + 9 * (dz + 1));
              ++neighbours;
            }
      EXPECT_TRUE(neighbours <= 1 || !NaiveIsSimple(bits))
        << "simple voxel left at " << c[0] << " " << c[1] << " " << c[2];
      bool block = true;
      for (int d = 0; d < 8; ++d)
        block = block && on(c[0] + (d & 1), c[1] + ((d >> 1) & 1), c[2] + ((d >> 2) & 1));
      EXPECT_FALSE(block) << "2x2x2 block at " << c[0] << " " << c[1] << " " << c[2];
    }
  }
}

void
RandomCapsules(Mask & mask, unsigned int seed, int count)
{
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> x(3, mask.extent[0] - 4.0);
  std::uniform_real_distribution<double> y(3, mask.extent[1] - 4.0);
  std::uniform_real_distribution<double> z(3, mask.extent[2] - 4.0);
  std::uniform_real_distribution<double> radius(1.0, 3.5);
  for (int i = 0; i < count; ++i)
    mask.paint(
      Capsule({ { x(random), y(random), z(random) } }, { { x(random), y(random), z(random) } }, radius(random)));
}

INSTANTIATE_TEST_SUITE_P(
  Shapes,
  Topology,
  ::testing::Values(TopologyCase{ "RandomCapsules1", [](Mask & m) { RandomCapsules(m, 1, 6); } },
                    TopologyCase{ "RandomCapsules2", [](Mask & m) { RandomCapsules(m, 2, 9); } },
                    TopologyCase{ "RandomCapsules3", [](Mask & m) { RandomCapsules(m, 3, 12); } },
                    TopologyCase{ "HollowBall",
                                  [](Mask & m)
                                  {
                                    m.paint(
                                      [](double x, double y, double z)
                                      {
                                        const double d =
                                          std::sqrt((x - 17) * (x - 17) + (y - 16) * (y - 16) + (z - 14) * (z - 14));
                                        return d <= 10.0 && d >= 5.0;
                                      });
                                  } },
                    TopologyCase{ "TwoRings",
                                  [](Mask & m)
                                  {
                                    for (double cx : { 10.0, 25.0 })
                                      m.paint(
                                        [cx](double x, double y, double z)
                                        {
                                          const double ring =
                                            std::sqrt((x - cx) * (x - cx) + (z - 14) * (z - 14)) - 7.0;
                                          return ring * ring + (y - 16) * (y - 16) <= 4.0;
                                        });
                                  } },
                    TopologyCase{ "SolidBlock",
                                  [](Mask & m) {
                                    m.paint([](double x, double y, double z)
                                            { return x > 4 && x < 30 && y > 6 && y < 20 && z > 3 && z < 25; });
                                  } }),
  [](const ::testing::TestParamInfo<TopologyCase> & info) { return std::string(info.param.name); });

struct StubCase
{
  int stubLength; // voxels
  bool keepAllEndpoints;
  std::size_t vessels;
};

/** A one-voxel line with a one-voxel-thick stub; every voxel has distance 1
 * to the background. The stub's first voxel touches three line voxels, so it
 * is the junction and the rest is the terminal branch. A stub of two voxels
 * ends one voxel from its junction (1 + 1 <= 1 + 1): a spur, removed unless
 * every end point is kept. A stub of three voxels (2 + 1 > 1 + 1) stays. A
 * stub of one voxel is a simple voxel, thinned away in any case. */
TEST(EndPoints, SpursInsideTheJunctionBallAreSuppressed)
{
  const StubCase cases[] = {
    { 2, true, 3 }, { 2, false, 1 }, { 3, true, 3 }, { 3, false, 3 }, { 1, true, 1 },
  };
  for (const StubCase & c : cases)
  {
    Mask mask(30, 12, 12);
    for (int x = 3; x < 27; ++x)
      mask.voxels[mask.index(x, 3, 5)] = 1;
    for (int i = 1; i <= c.stubLength; ++i)
      mask.voxels[mask.index(15, 3 + i, 5)] = 1;
    const Result r = Skeletonize(mask, c.keepAllEndpoints, 0);
    EXPECT_EQ(r.vessels.size(), c.vessels) << "stub " << c.stubLength << ", keep all " << c.keepAllEndpoints;
    // The line itself is never shortened.
    EXPECT_NE(r.labelled[mask.index(3, 3, 5)], 1);
    EXPECT_NE(r.labelled[mask.index(26, 3, 5)], 1);
  }
}

struct SideBranchCase
{
  double reach;  // mm from the axis to the side branch's end
  double radius; // of the side branch
  unsigned int cleaned;
  std::size_t vessels;
};

/** A tube of radius 4 with a side branch: a cleaning round removes the side
 * branch when it is shorter than the diameter at its junction (about 8),
 * and a long one survives any number of rounds. */
TEST(Cleaning, RemovesTerminalBranchesShorterThanTheJunctionDiameter)
{
  const SideBranchCase cases[] = {
    { 6.0, 1.5, 0, 3 }, { 6.0, 1.5, 1, 1 }, { 7.0, 1.0, 1, 1 }, { 15.0, 1.5, 1, 3 }, { 15.0, 1.5, 4, 3 },
  };
  for (const SideBranchCase & c : cases)
  {
    Mask mask(50, 21, 30);
    mask.paint(Capsule({ { 4, 10, 10 } }, { { 44, 10, 10 } }, 4.0));
    mask.paint(Capsule({ { 25, 10, 10 } }, { { 25, 10, 10 + c.reach } }, c.radius));
    const Result r = Skeletonize(mask, false, c.cleaned);
    EXPECT_EQ(r.vessels.size(), c.vessels) << "reach " << c.reach << ", rounds " << c.cleaned;
  }
}

/** The labelled skeleton against neighbour counts made here, and the
 * thinned image handed back. */
TEST(Skeletonizer, LabelsAndThinnedImage)
{
  Mask mask(56, 44, 21);
  mask.paint(Capsule({ { 4, 22, 10 } }, { { 26, 22, 10 } }, 3.5));
  mask.paint(Capsule({ { 26, 22, 10 } }, { { 46, 38, 10 } }, 2.5));
  mask.paint(Capsule({ { 26, 22, 10 } }, { { 46, 6, 10 } }, 2.5));
  vemoIpPicDescriptor * pic = MakePic(mask);
  CleaningSelleSkeletonizer skeletonizer(pic, false, 0, true);
  EXPECT_THROW(skeletonizer.getSkeletonData(), itk::ExceptionObject);
  EXPECT_THROW(skeletonizer.getSkeletonRadii(), itk::ExceptionObject);
  EXPECT_THROW(skeletonizer.getLabelledSkeleton(), itk::ExceptionObject);
  EXPECT_THROW(skeletonizer.getThinnedImage(), itk::ExceptionObject);
  skeletonizer.skeletonize();
  skeletonizer.skeletonize(); // once only: nothing changes
  const SkeletonData & skeleton = *skeletonizer.getSkeletonData();
  EXPECT_EQ(skeleton.extent, mask.extent);
  std::vector<bool> on(mask.voxels.size(), false);
  for (std::uint64_t v : skeleton.voxels)
    on[v] = true;
  std::unique_ptr<vemoIpPicDescriptor, void (*)(vemoIpPicDescriptor *)> labelled(skeletonizer.getLabelledSkeleton(),
                                                                                 vemoIpPicFree);
  ASSERT_EQ(labelled->n[0], mask.extent[0]);
  ASSERT_EQ(labelled->n[2], mask.extent[2]);
  const auto * labels = static_cast<const std::uint8_t *>(labelled->data);
  std::size_t counts[5] = { 0, 0, 0, 0, 0 };
  for (std::size_t i = 0; i < mask.voxels.size(); ++i)
  {
    int expected = 0;
    if (on[i])
    {
      const auto c = mask.coordinates(i);
      int neighbours = 0;
      for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            neighbours += (dx || dy || dz) && mask.inside(c[0] + dx, c[1] + dy, c[2] + dz) &&
                          on[mask.index(c[0] + dx, c[1] + dy, c[2] + dz)];
      expected = neighbours <= 1 ? 3 : (neighbours == 2 ? 2 : 4);
    }
    else if (mask.voxels[i])
    {
      expected = 1;
    }
    ASSERT_EQ(labels[i], expected) << "voxel " << i;
    ++counts[expected];
  }
  EXPECT_EQ(counts[3], 3u); // three free ends
  EXPECT_GT(counts[4], 0u);
  vemoIpPicDescriptor * thinned = skeletonizer.getThinnedImage();
  ASSERT_EQ(thinned, pic);
  const auto * data = static_cast<const std::uint8_t *>(thinned->data);
  for (std::size_t i = 0; i < mask.voxels.size(); ++i)
    ASSERT_EQ(data[i], on[i] ? 1 : 0) << "voxel " << i;
  EXPECT_EQ(skeletonizer.getThinnedImage(), nullptr);
  vemoIpPicFree(thinned);
}

/** Every skeleton radius is the distance to the nearest background voxel
 * centre, searched here over the whole anisotropic volume. */
TEST(Skeletonizer, RadiiAreDistancesToTheBackground)
{
  Mask mask(30, 26, 12, { { 0.6, 0.8, 1.7 } });
  mask.paint(Capsule({ { 2, 3, 4 } }, { { 15, 17, 15 } }, 3.0));
  mask.paint(Capsule({ { 15, 17, 15 } }, { { 17, 4, 6 } }, 2.0));
  // Touching the volume's faces: outside the image counts as background.
  mask.paint(Capsule({ { 15, 17, 15 } }, { { 17.4, 19, 18.7 } }, 2.5));
  const Result r = Skeletonize(mask, true, 0);
  ASSERT_FALSE(r.skeleton.voxels.empty());
  for (std::size_t k = 0; k < r.skeleton.voxels.size(); ++k)
  {
    const auto c = mask.coordinates(r.skeleton.voxels[k]);
    double best = std::min({ (c[0] + 1) * 0.6,
                             (mask.extent[0] - c[0]) * 0.6,
                             (c[1] + 1) * 0.8,
                             (mask.extent[1] - c[1]) * 0.8,
                             (c[2] + 1) * 1.7,
                             (mask.extent[2] - c[2]) * 1.7 });
    for (std::size_t i = 0; i < mask.voxels.size(); ++i)
    {
      if (mask.voxels[i])
        continue;
      const auto b = mask.coordinates(i);
      best = std::min(best, Norm({ { (b[0] - c[0]) * 0.6, (b[1] - c[1]) * 0.8, (b[2] - c[2]) * 1.7 } }));
    }
    EXPECT_NEAR(r.radii[k], best, 1e-4) << "skeleton voxel " << k;
  }
}

/** An empty mask is no error: the skeleton is empty; the extraction then
 * gives an empty tree and says why. */
TEST(Skeletonizer, EmptyMask)
{
  const Mask mask(12, 9, 7);
  const Result r = Skeletonize(mask);
  EXPECT_TRUE(r.skeleton.voxels.empty());
  EXPECT_TRUE(r.radii.empty());
  EXPECT_EQ(std::count(r.labelled.begin(), r.labelled.end(), 0), static_cast<long>(mask.voxels.size()));
  EXPECT_THROW(BreadthFirstTreeExtractor::findEntryPoint(&r.skeleton, &r.radii), itk::InvalidArgumentError);
  LogCapture log;
  BreadthFirstTreeExtractor extractor;
  VesselTreeHandle tree = extractor.extractTree(&r.skeleton, &r.radii, ductra::Point3D(1, 1, 1));
  ASSERT_TRUE(tree);
  EXPECT_EQ(tree->count(), 0);
  EXPECT_TRUE(log.HasLog("the skeleton is empty"));
}

TEST(Skeletonizer, RefusesBadDescriptorsAndSpacings)
{
  struct Case
  {
    const char * name;
    std::function<vemoIpPicDescriptor *()> make;
  };
  auto withHeader = [](vemoIpPicType_t type, std::uint32_t bpe, std::uint32_t dim, bool data)
  {
    vemoIpPicDescriptor * pic = vemoIpPicNew();
    pic->type = type;
    pic->bpe = bpe;
    pic->dim = dim;
    for (std::uint32_t a = 0; a < dim; ++a)
      pic->n[a] = 4;
    if (data)
      vemoIpPicAllocate(pic);
    return pic;
  };
  const Case cases[] = {
    { "null", [] { return static_cast<vemoIpPicDescriptor *>(nullptr); } },
    { "no data", [&] { return withHeader(vemoIpPicUInt, 8, 3, false); } },
    { "2D", [&] { return withHeader(vemoIpPicUInt, 8, 2, true); } },
    { "4D", [&] { return withHeader(vemoIpPicUInt, 8, 4, true); } },
    { "signed", [&] { return withHeader(vemoIpPicInt, 8, 3, true); } },
    { "16 bit", [&] { return withHeader(vemoIpPicUInt, 16, 3, true); } },
    { "float", [&] { return withHeader(vemoIpPicFloat, 32, 3, true); } },
  };
  for (const Case & c : cases)
  {
    // With ownership the refused descriptor is freed; without, the caller frees it.
    EXPECT_THROW(CleaningSelleSkeletonizer(c.make(), false, 0, true), itk::InvalidArgumentError) << c.name;
    vemoIpPicDescriptor * kept = c.make();
    EXPECT_THROW(CleaningSelleSkeletonizer(kept, false, 0, false), itk::InvalidArgumentError) << c.name;
    vemoIpPicFree(kept);
  }
  for (float bad : { 0.f, -1.f, std::nanf(""), std::numeric_limits<float>::infinity() })
  {
    for (int axis = 0; axis < 3; ++axis)
    {
      Mask mask(5, 5, 5);
      mask.voxels[mask.index(2, 2, 2)] = 1;
      CleaningSelleSkeletonizer skeletonizer(MakePic(mask), false, 0, true);
      if (axis == 0)
        skeletonizer.setXSpacing(bad);
      else if (axis == 1)
        skeletonizer.setYSpacing(bad);
      else
        skeletonizer.setZSpacing(bad);
      EXPECT_THROW(skeletonizer.skeletonize(), itk::InvalidArgumentError) << bad << " along axis " << axis;
      EXPECT_THROW(skeletonizer.getSkeletonData(), itk::ExceptionObject);
    }
  }
}

/** A start point outside the image, including an index above 32767 that
 * arrives as a negative 16-bit value, gives an empty tree and an error line. */
TEST(Extractor, StartOutsideTheImageGivesAnEmptyTree)
{
  Mask mask(20, 10, 8);
  for (int x = 2; x < 18; ++x)
    mask.voxels[mask.index(x, 4, 4)] = 1;
  const Result r = Skeletonize(mask);
  ASSERT_EQ(r.vessels.size(), 1u);
  const unsigned int wrapped = 40000; // an unsigned index narrowed to 16 bits
  const ductra::Point3D starts[] = {
    ductra::Point3D(static_cast<std::int16_t>(wrapped), 4, 4),
    ductra::Point3D(2, static_cast<std::int16_t>(wrapped), 4),
    ductra::Point3D(-1, 4, 4),
    ductra::Point3D(20, 4, 4),
    ductra::Point3D(2, 10, 4),
    ductra::Point3D(2, 4, 8),
  };
  for (const ductra::Point3D & start : starts)
  {
    LogCapture log;
    BreadthFirstTreeExtractor extractor;
    VesselTreeHandle tree = extractor.extractTree(&r.skeleton, &r.radii, start);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->count(), 0) << start.x << " " << start.y << " " << start.z;
    const auto records = log.LogRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Logger::Level::Error);
    EXPECT_NE(records[0].message.find("outside the image"), std::string::npos) << records[0].message;
  }
  // Inside the image but away from the skeleton: the nearest skeleton voxel starts.
  BreadthFirstTreeExtractor extractor;
  VesselTreeHandle tree = extractor.extractTree(&r.skeleton, &r.radii, ductra::Point3D(19, 9, 7));
  ASSERT_EQ(tree->count(), 1);
  VesselTreeIteratorHandle it(tree->preorderIterator());
  EXPECT_EQ(it->next()->getElement(0).x, 17.f);
}

/** Skeleton voxels not connected to the start are dropped with one warning. */
TEST(Extractor, OtherComponentsAreDroppedWithAWarning)
{
  Mask mask(30, 12, 12);
  for (int x = 2; x < 20; ++x)
    mask.voxels[mask.index(x, 3, 3)] = 1;
  for (int x = 22; x < 29; ++x)
    mask.voxels[mask.index(x, 8, 8)] = 1;
  LogCapture log;
  const ductra::Point3D start(2, 3, 3);
  const Result r = Skeletonize(mask, false, 0, &start);
  ASSERT_EQ(r.vessels.size(), 1u);
  EXPECT_EQ(r.samples.size(), 18u);
  const auto records = log.LogRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Logger::Level::Warning);
  EXPECT_NE(records[0].message.find("dropped 7 skeleton voxels"), std::string::npos) << records[0].message;
  // The entry is in the larger component.
  EXPECT_EQ(BreadthFirstTreeExtractor::findEntryPoint(&r.skeleton, &r.radii).y, 3);
}

/** Mismatched input to the extraction is refused, never read out of bounds. */
TEST(Extractor, RefusesInconsistentSkeletons)
{
  SkeletonData skeleton;
  skeleton.extent = { { 4, 4, 4 } };
  std::vector<float> radii{ 1.f, 1.f };
  struct Case
  {
    const char * name;
    std::vector<std::uint64_t> voxels;
    bool withRadii;
  };
  const Case cases[] = {
    { "radii missing", { 1, 2 }, false },
    { "radii of another length", { 1, 2, 3 }, true },
    { "descending voxels", { 2, 1 }, true },
    { "voxel outside the extent", { 1, 64 }, true },
  };
  for (const Case & c : cases)
  {
    skeleton.voxels = c.voxels;
    const std::vector<float> * r = c.withRadii ? &radii : nullptr;
    EXPECT_THROW(BreadthFirstTreeExtractor::findEntryPoint(&skeleton, r), itk::InvalidArgumentError) << c.name;
    LogCapture log;
    BreadthFirstTreeExtractor extractor;
    VesselTreeHandle tree = extractor.extractTree(&skeleton, r, ductra::Point3D(0, 0, 0));
    ASSERT_TRUE(tree) << c.name;
    EXPECT_EQ(tree->count(), 0) << c.name;
    ASSERT_EQ(log.LogRecords().size(), 1u) << c.name;
    EXPECT_EQ(log.LogRecords()[0].level, Logger::Level::Error) << c.name;
  }
  EXPECT_THROW(BreadthFirstTreeExtractor::findEntryPoint(nullptr, &radii), itk::InvalidArgumentError);
  // An extent whose voxel count does not fit 64 bits.
  skeleton.extent = { { 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu } };
  skeleton.voxels = { 1, 2 };
  EXPECT_THROW(BreadthFirstTreeExtractor::findEntryPoint(&skeleton, &radii), itk::InvalidArgumentError);
}
} // namespace
