/*
 * Tests two low-level skeletonization helpers against independent references. The DigitalTopology
 * simple-point test and neighbour count work on 27-bit neighbourhood masks; they are checked first
 * on named shapes and then on random masks against NaiveIsSimple from the support header.
 * ObjectDistanceMap::Compute takes the linear indices of object voxels and is compared with
 * BruteForceDistances, which scans every background voxel and the outside of the volume. Both give
 * their results in the order of those indices. The last test lists the inputs that must be
 * refused.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include <itkMacro.h>

#include "vemoDigitalTopology.h"
#include "vemoObjectDistanceMap.h"
#include "vemoSkeletonTestSupport.h"

namespace
{
using vemo::DigitalTopology;
using vemo::ObjectDistanceMap;
using vemo::skeletontest::NaiveIsSimple;

std::uint32_t
Bit(int x, int y, int z)
{
  // Offsets -1..1 on each axis map to bits 0..26, with x varying fastest; (0, 0, 0) lands on bit
  // 13 and (1, 1, 1) on bit 26.
  return 1u << ((x + 1) + 3 * (y + 1) + 9 * (z + 1));
}

TEST(DigitalTopology, KnownNeighbourhoods)
{
  struct Case
  {
    const char * name;
    std::uint32_t bits;
    bool simple;
    int neighbours;
  };
  const std::uint32_t all = DigitalTopology::Neighbours26;
  const Case cases[] = {
    { "isolated voxel", 0u, false, 0 },
    { "end of a line", Bit(-1, 0, 0), true, 1 },
    { "middle of a straight line", Bit(-1, 0, 0) | Bit(1, 0, 0), false, 2 },
    { "middle of a diagonal line", Bit(-1, -1, -1) | Bit(1, 1, 1), false, 2 },
    { "corner of an L (its arms touch)", Bit(-1, 0, 0) | Bit(0, 1, 0), true, 2 },
    { "interior voxel", all, false, 26 },
    { "under a flat face",
      all & ~(Bit(-1, -1, 1) | Bit(0, -1, 1) | Bit(1, -1, 1) | Bit(-1, 0, 1) | Bit(0, 0, 1) | Bit(1, 0, 1) |
              Bit(-1, 1, 1) | Bit(0, 1, 1) | Bit(1, 1, 1)),
      true,
      17 },
    { "inside a plate of one voxel thickness",
      Bit(-1, -1, 0) | Bit(0, -1, 0) | Bit(1, -1, 0) | Bit(-1, 0, 0) | Bit(1, 0, 0) | Bit(-1, 1, 0) | Bit(0, 1, 0) |
        Bit(1, 1, 0),
      false,
      8 },
    { "two separate neighbours", Bit(-1, 0, 0) | Bit(1, 1, 1), false, 2 },
    { "only the centre bit", 1u << DigitalTopology::CentreBit, false, 0 },
  };
  // Each neighbourhood is tested with and without the centre bit, so IsSimple must ignore the
  // centre. The centre-only case shows that CountNeighbours leaves it out too.
  for (const Case & c : cases)
  {
    EXPECT_EQ(DigitalTopology::IsSimple(c.bits), c.simple) << c.name;
    EXPECT_EQ(DigitalTopology::IsSimple(c.bits | (1u << DigitalTopology::CentreBit)), c.simple) << c.name;
    EXPECT_EQ(DigitalTopology::CountNeighbours(c.bits), c.neighbours) << c.name;
  }
}

TEST(DigitalTopology, AgreesWithTheCharacterisationSpelledOut)
{
  // A fixed seed keeps the 180000 random neighbourhoods the same on every run.
  std::mt19937 random(7);
  // Densities from sparse to full so that both answers occur often.
  std::size_t simple = 0;
  const int perDensity = 20000;
  for (int density = 1; density <= 9; ++density)
  {
    std::bernoulli_distribution on(density / 10.0);
    for (int i = 0; i < perDensity; ++i)
    {
      std::uint32_t bits = 0;
      for (int b = 0; b < 27; ++b)
        bits |= on(random) ? (1u << b) : 0u;
      const bool expected = NaiveIsSimple(bits);
      ASSERT_EQ(DigitalTopology::IsSimple(bits), expected) << "neighbourhood " << bits;
      simple += expected;
    }
  }
  // Both kinds were met plentifully.
  EXPECT_GT(simple, 9u * perDensity / 10);
  // Together with the check above, the simple count must lie strictly between 18000 and 162000 of
  // the 180000 samples.
  EXPECT_LT(simple, 9u * perDensity * 9 / 10);
}

/** The definition: every object voxel against every background voxel of the
 * volume, and against the nearest voxel outside it on each side. */
std::vector<float>
BruteForceDistances(const std::vector<std::uint8_t> & mask,
                    const std::array<std::uint64_t, 3> & n,
                    const std::array<double, 3> & s)
{
  std::vector<float> result;
  for (std::uint64_t z = 0; z < n[2]; ++z)
    for (std::uint64_t y = 0; y < n[1]; ++y)
      for (std::uint64_t x = 0; x < n[0]; ++x)
      {
        if (!mask[x + n[0] * (y + n[1] * z)])
          continue;
        // The outside counts as background. For x = 0 with spacing 0.7, the voxel at x = -1 is 0.7
        // mm away; for x = n - 1, the voxel at x = n is one spacing away.
        double best = std::min({ (x + 1.0) * s[0],
                                 (n[0] - x) * s[0],
                                 (y + 1.0) * s[1],
                                 (n[1] - y) * s[1],
                                 (z + 1.0) * s[2],
                                 (n[2] - z) * s[2] });
        for (std::uint64_t k = 0; k < n[2]; ++k)
          for (std::uint64_t j = 0; j < n[1]; ++j)
            for (std::uint64_t i = 0; i < n[0]; ++i)
              if (!mask[i + n[0] * (j + n[1] * k)])
              {
                // The differences are taken in double, since subtracting std::uint64_t indices
                // would wrap below zero.
                const double dx = (double(i) - double(x)) * s[0];
                const double dy = (double(j) - double(y)) * s[1];
                const double dz = (double(k) - double(z)) * s[2];
                best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
              }
        // Results follow increasing linear index, the same order as the object list the test
        // builds.
        result.push_back(static_cast<float>(best));
      }
  return result;
}

TEST(ObjectDistanceMap, MatchesBruteForceOnAnisotropicVolumes)
{
  struct Case
  {
    std::array<std::uint64_t, 3> extent;
    std::array<double, 3> spacing;
    double density;
  };
  // Anisotropic spacings and a volume one voxel thick in x check that each axis uses its own
  // spacing and that the outside faces count.
  const Case cases[] = {
    { { { 17, 13, 11 } }, { { 0.7, 1.3, 2.1 } }, 0.85 },
    { { { 9, 21, 7 } }, { { 2.0, 0.5, 0.5 } }, 0.95 },
    { { { 12, 12, 12 } }, { { 1.0, 1.0, 1.0 } }, 0.6 },
    { { { 1, 30, 5 } }, { { 0.57, 0.57, 1.6 } }, 0.9 },
  };
  std::mt19937 random(11);
  for (const Case & c : cases)
  {
    // Random balls of object in a volume that is mostly object near its faces too.
    std::vector<std::uint8_t> mask(c.extent[0] * c.extent[1] * c.extent[2], 0);
    std::bernoulli_distribution on(c.density);
    for (auto & v : mask)
      v = on(random) ? 1 : 0;
    std::vector<std::uint64_t> objects;
    for (std::uint64_t i = 0; i < mask.size(); ++i)
      if (mask[i])
        objects.push_back(i);
    const std::vector<float> expected = BruteForceDistances(mask, c.extent, c.spacing);
    const std::vector<float> actual = ObjectDistanceMap::Compute(objects, c.extent, c.spacing);
    ASSERT_EQ(actual.size(), expected.size());
    // The tolerance is relative, 1e-4 of the brute-force distance, to allow for float rounding.
    for (std::size_t k = 0; k < actual.size(); ++k)
      ASSERT_NEAR(actual[k], expected[k], 1e-4 * expected[k]) << "object voxel " << objects[k];
  }
}

TEST(ObjectDistanceMap, RefusesBadInput)
{
  const std::array<std::uint64_t, 3> extent{ { 4, 4, 4 } };
  const std::array<double, 3> unit{ { 1, 1, 1 } };
  EXPECT_TRUE(ObjectDistanceMap::Compute({}, extent, unit).empty());
  // Indices must strictly ascend, so both an out-of-order pair and a duplicate are refused.
  EXPECT_THROW(ObjectDistanceMap::Compute({ 5, 3 }, extent, unit), itk::InvalidArgumentError);
  EXPECT_THROW(ObjectDistanceMap::Compute({ 3, 3 }, extent, unit), itk::InvalidArgumentError);
  // 64 is one past the last index of a 4 × 4 × 4 volume.
  EXPECT_THROW(ObjectDistanceMap::Compute({ 64 }, extent, unit), itk::InvalidArgumentError);
  EXPECT_THROW(ObjectDistanceMap::Compute({ 1 }, { { 0, 4, 4 } }, unit), itk::InvalidArgumentError);
  // Each spacing must be finite and positive: zero, negative, NaN and infinite values in y each
  // throw.
  for (double bad : { 0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity() })
    EXPECT_THROW(ObjectDistanceMap::Compute({ 1 }, extent, { { 1, bad, 1 } }), itk::InvalidArgumentError) << bad;
}
} // namespace
