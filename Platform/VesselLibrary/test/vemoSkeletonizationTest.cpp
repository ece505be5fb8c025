#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "vemoSkeletonTestSupport.h"

namespace
{
using namespace vemo;
using namespace vemo::skeletontest;

struct TubeCase
{
  const char * name;
  int axis;                       // 0, 1 or 2
  std::array<double, 3> spacing;  // mm
  double radius;                  // mm
  double length;                  // mm
  bool flatEnds;
};

std::ostream &
operator<<(std::ostream & os, const TubeCase & c)
{
  return os << c.name;
}

class StraightTube : public ::testing::TestWithParam<TubeCase>
{};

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

INSTANTIATE_TEST_SUITE_P(Shapes, StraightTube,
                         ::testing::Values(TubeCase{ "AlongX_1mm_R3_capsule", 0, { { 1, 1, 1 } }, 3.0, 40.0, false },
                                           TubeCase{ "AlongX_1mm_R4_flat", 0, { { 1, 1, 1 } }, 4.0, 40.0, true },
                                           TubeCase{ "AlongY_1mm_R1", 1, { { 1, 1, 1 } }, 1.0, 30.0, true },
                                           TubeCase{ "AlongZ_05x05x2_R2", 2, { { 0.5, 0.5, 2.0 } }, 2.0, 40.0, true },
                                           TubeCase{ "AlongX_057x057x16_R3", 0, { { 0.57, 0.57, 1.6 } }, 3.0, 40.0,
                                                     true }),
                         [](const ::testing::TestParamInfo<TubeCase> & info) { return std::string(info.param.name); });
} // namespace
