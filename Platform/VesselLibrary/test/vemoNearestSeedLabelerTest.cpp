/*
 * Tests for NearestSeedLabeler::Label. It gives each non-zero voxel of a mask a label taken from
 * its nearest seed in physical space, where a voxel's position is its index times the spacing, and
 * gives 0 elsewhere. Random volumes, masks and seed layouts are labelled and compared voxel by
 * voxel with a brute-force search over all seeds. This is done for vessel-id output, for 8-bit
 * labels per seed, for output that starts as zeros, and for 32-bit labels per seed. Further tests
 * cover mask types, exact ties, empty input, progress reports and their exceptions, argument
 * checks that leave the output untouched, and distances that overflow.
 */
#include "vemoNearestSeedLabeler.h"

#include <gtest/gtest.h>
#include <itkMacro.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Seed = vemo::NearestSeedLabeler::Seed;

/** The definition itself: every seed against every organ voxel; exact ties
 * go to the smallest vessel id. */
template<typename T>
std::vector<std::uint32_t>
BruteForce(const std::vector<T> & mask,
           const std::size_t size[3],
           const double spacing[3],
           const std::vector<Seed> & seeds)
{
  // Indexing runs x fastest, then y, then z, as in the buffers handed to the labeler. Voxels
  // outside the mask stay 0, and so does every voxel when there are no seeds.
  std::vector<std::uint32_t> labels(mask.size(), 0);
  for (std::size_t z = 0; z < size[2]; ++z)
    for (std::size_t y = 0; y < size[1]; ++y)
      for (std::size_t x = 0; x < size[0]; ++x)
      {
        const std::size_t index = x + size[0] * (y + size[1] * z);
        if (mask[index] == 0 || seeds.empty())
          continue;
        // A voxel's position is its index times the spacing, with no origin offset, so voxel
        // (0,0,0) sits at the origin.
        const double px = static_cast<double>(x) * spacing[0];
        const double py = static_cast<double>(y) * spacing[1];
        const double pz = static_cast<double>(z) * spacing[2];
        double best = std::numeric_limits<double>::infinity();
        std::uint32_t id = 0;
        bool found = false;
        for (const Seed & s : seeds)
        {
          const double dx = px - s.x;
          const double dy = py - s.y;
          const double dz = pz - s.z;
          const double squared = dx * dx + dy * dy + dz * dz;
          // The first seed always wins. A later seed replaces it only if strictly nearer, or at
          // exactly the same squared distance with a smaller id. Example: ids 9 and 3, both at
          // squared distance 2.25, give 3 in either order.
          if (!found || squared < best || (squared == best && s.id < id))
          {
            best = squared;
            id = s.id;
            found = true;
          }
        }
        labels[index] = id;
      }
  return labels;
}

/** The index of the nearest seed of every organ voxel, plus one (0 outside
 * the organ); ties go to the smaller vessel id, then to the seed given first. */
template<typename T>
std::vector<std::uint32_t>
NearestSeedPlusOne(const std::vector<T> & mask,
                   const std::size_t size[3],
                   const double spacing[3],
                   const std::vector<Seed> & seeds)
{
  // Holds the seed index plus one, so that 0 can mean outside the mask without a separate flag.
  std::vector<std::uint32_t> nearest(mask.size(), 0);
  for (std::size_t z = 0; z < size[2]; ++z)
    for (std::size_t y = 0; y < size[1]; ++y)
      for (std::size_t x = 0; x < size[0]; ++x)
      {
        const std::size_t index = x + size[0] * (y + size[1] * z);
        if (mask[index] == 0)
          continue;
        const double p[3] = { static_cast<double>(x) * spacing[0],
                              static_cast<double>(y) * spacing[1],
                              static_cast<double>(z) * spacing[2] };
        double best = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < seeds.size(); ++i)
        {
          const double dx = p[0] - seeds[i].x;
          const double dy = p[1] - seeds[i].y;
          const double dz = p[2] - seeds[i].z;
          const double squared = dx * dx + dy * dy + dz * dz;
          // A value of 0 in nearest[index] marks the first seed. At an equal distance with an
          // equal id the earlier seed stays, because only a strictly smaller id replaces it.
          if (nearest[index] == 0 || squared < best || (squared == best && seeds[i].id < seeds[nearest[index] - 1].id))
          {
            best = squared;
            nearest[index] = static_cast<std::uint32_t>(i + 1);
          }
        }
      }
  return nearest;
}

/** Compares voxel by voxel and reports the first few differences with their positions. */
::testing::AssertionResult
SameLabels(const std::vector<std::uint32_t> & expected,
           const std::vector<std::uint32_t> & actual,
           const std::size_t size[3])
{
  if (expected.size() != actual.size())
    return ::testing::AssertionFailure() << "sizes differ";
  std::size_t differences = 0;
  ::testing::AssertionResult result = ::testing::AssertionFailure();
  for (std::size_t i = 0; i < expected.size(); ++i)
  {
    if (expected[i] != actual[i])
    {
      // Only the first five differences are described, with x, y and z recovered from the flat
      // index. The count at the end covers all of them.
      if (differences < 5)
        result << "voxel (" << i % size[0] << ", " << (i / size[0]) % size[1] << ", " << i / (size[0] * size[1])
               << "): expected " << expected[i] << ", got " << actual[i] << "; ";
      ++differences;
    }
  }
  if (differences == 0)
    return ::testing::AssertionSuccess();
  return result << differences << " voxels differ";
}

enum class Layout
{
  Scattered, // uniform inside the volume
  Wide,      // far beyond the volume on every side as well
  Lattice,   // on a coarse lattice of voxel positions: many exact ties and duplicates
  Polylines, // vessels as straight runs of samples, many seeds per id
};

struct Case
{
  const char * name;
  std::size_t size[3];
  double spacing[3];
  std::size_t seedCount;
  Layout layout;
  std::uint32_t idRange; // ids are drawn from 1..idRange
  // The density is each voxel's chance of being organ. A negative value makes MakeMask build a
  // centred ball instead.
  double maskDensity;    // 1 gives a full mask, below 0 a ball
  unsigned int threads;
};

void
PrintTo(const Case & c, std::ostream * os)
{
  *os << c.name;
}

std::vector<Seed>
MakeSeeds(const Case & c, std::mt19937 & random)
{
  // The volume's extent in physical units, the range in which scattered and polyline seeds start.
  const double extent[3] = { c.size[0] * c.spacing[0], c.size[1] * c.spacing[1], c.size[2] * c.spacing[2] };
  std::uniform_int_distribution<std::uint32_t> ids(1, c.idRange);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Seed> seeds;
  while (seeds.size() < c.seedCount)
  {
    switch (c.layout)
    {
      case Layout::Scattered:
        seeds.push_back({ unit(random) * extent[0], unit(random) * extent[1], unit(random) * extent[2], ids(random) });
        break;
      case Layout::Wide:
        // 3u - 1 maps [0,1) to [-1,2), so seeds fall up to one extent beyond each side of the
        // volume.
        seeds.push_back({ (3.0 * unit(random) - 1.0) * extent[0],
                          (3.0 * unit(random) - 1.0) * extent[1],
                          (3.0 * unit(random) - 1.0) * extent[2],
                          ids(random) });
        break;
      case Layout::Lattice:
      {
        // Every third voxel position, some a little outside; same positions recur with other ids.
        std::uniform_int_distribution<int> node[3] = { std::uniform_int_distribution<int>(-1, int(c.size[0] / 3) + 1),
                                                       std::uniform_int_distribution<int>(-1, int(c.size[1] / 3) + 1),
                                                       std::uniform_int_distribution<int>(-1, int(c.size[2] / 3) + 1) };
        // The lattice node times 3 times the spacing puts a seed exactly on every third voxel
        // position. Example: size 33 gives nodes -1 to 12, which are voxel positions -3 to 36, so
        // the positions beyond 0 to 32 lie outside.
        seeds.push_back({ 3 * node[0](random) * c.spacing[0],
                          3 * node[1](random) * c.spacing[1],
                          3 * node[2](random) * c.spacing[2],
                          ids(random) });
        break;
      }
      case Layout::Polylines:
      {
        const std::uint32_t id = ids(random);
        double p[3] = { unit(random) * extent[0], unit(random) * extent[1], unit(random) * extent[2] };
        double d[3] = { unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5 };
        // The 1e-9 keeps the division defined should all three components be 0.
        const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) + 1e-9;
        // Up to 12 samples per polyline, each 1.3 units on from the last along the unit direction.
        // The loop stops as soon as seedCount is reached, so the total is exact.
        for (int step = 0; step < 12 && seeds.size() < c.seedCount; ++step)
        {
          seeds.push_back({ p[0], p[1], p[2], id });
          for (int a = 0; a < 3; ++a)
            p[a] += 1.3 * d[a] / norm;
        }
        break;
      }
    }
  }
  return seeds;
}

template<typename T>
std::vector<T>
MakeMask(const Case & c, std::mt19937 & random, const std::vector<T> & organValues)
{
  std::vector<T> mask(c.size[0] * c.size[1] * c.size[2], 0);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // Organ voxels take a random value from organValues, so several non-zero values appear in one
  // mask.
  std::uniform_int_distribution<std::size_t> pick(0, organValues.size() - 1);
  for (std::size_t z = 0; z < c.size[2]; ++z)
    for (std::size_t y = 0; y < c.size[1]; ++y)
      for (std::size_t x = 0; x < c.size[0]; ++x)
      {
        bool organ;
        if (c.maskDensity < 0)
        {
          // q is the voxel centre scaled to the box, from -0.5 to 0.5. A squared radius below
          // 0.16, that is a radius of 0.4, marks the ball.
          const double q[3] = { (x + 0.5) / c.size[0] - 0.5, (y + 0.5) / c.size[1] - 0.5, (z + 0.5) / c.size[2] - 0.5 };
          organ = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] < 0.16;
        }
        else
        {
          organ = unit(random) < c.maskDensity;
        }
        if (organ)
          mask[x + c.size[0] * (y + c.size[1] * z)] = organValues[pick(random)];
      }
  return mask;
}

class NearestSeedLabelerAgreement : public ::testing::TestWithParam<Case>
{
};

TEST_P(NearestSeedLabelerAgreement, MatchesBruteForceVoxelForVoxel)
{
  const Case & c = GetParam();
  // A fixed seed makes the seeds and the mask the same on every run. The generator is shared, so
  // the seeds are drawn before the mask.
  std::mt19937 random(12345);
  const std::vector<Seed> seeds = MakeSeeds(c, random);
  const std::vector<unsigned char> mask = MakeMask<unsigned char>(c, random, { 1, 7, 255 });

  // The output is pre-filled with a non-zero value, so any voxel the labeler leaves unwritten
  // shows up as a difference.
  std::vector<std::uint32_t> labels(mask.size(), 0xDEADBEEF);
  vemo::NearestSeedLabeler::Label(mask.data(), c.size, c.spacing, seeds, labels.data(), c.threads);

  const std::vector<std::uint32_t> expected = BruteForce(mask, c.size, c.spacing, seeds);
  EXPECT_TRUE(SameLabels(expected, labels, c.size));

  // A label per seed, derived from its vessel and shared by many vessels:
  // the brute-force winner's label, 0 outside the organ.
  const auto labelOf = [](std::uint32_t id) { return static_cast<std::uint8_t>(1 + id % 3); };
  std::vector<std::uint8_t> seedLabels;
  for (const Seed & s : seeds)
    seedLabels.push_back(labelOf(s.id));
  // A non-zero fill again: every voxel, organ or not, must be written.
  std::vector<std::uint8_t> bytes(mask.size(), 0xAB);
  vemo::NearestSeedLabeler::Label(mask.data(), c.size, c.spacing, seeds, seedLabels, bytes.data(), c.threads);
  std::vector<std::uint32_t> expectedLabels(expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    expectedLabels[i] = expected[i] == 0 ? 0 : labelOf(expected[i]);
  EXPECT_TRUE(SameLabels(expectedLabels, std::vector<std::uint32_t>(bytes.begin(), bytes.end()), c.size));

  // Output that holds zeros from the start, as said: the same labels.
  std::vector<std::uint8_t> zeros(mask.size(), 0);
  // Output::Zeros tells the labeler the buffer already holds zeros. The result must still match
  // the labels written into a pre-filled buffer.
  vemo::NearestSeedLabeler::Label(mask.data(),
                                  c.size,
                                  c.spacing,
                                  seeds,
                                  seedLabels,
                                  zeros.data(),
                                  c.threads,
                                  {},
                                  vemo::NearestSeedLabeler::Output::Zeros);
  EXPECT_TRUE(SameLabels(expectedLabels, std::vector<std::uint32_t>(zeros.begin(), zeros.end()), c.size));

  // A 32-bit label per seed that tells the seeds of one vessel apart: every
  // third seed carries its own number, the others 0, so blocks mix samples
  // of one vessel with different labels.
  std::vector<std::uint32_t> sampleLabels(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i)
    sampleLabels[i] = i % 3 == 0 ? static_cast<std::uint32_t>(i + 1) : 0;
  // These labels depend on which seed wins, not only on its id, so the reference is the seed index
  // from NearestSeedPlusOne rather than BruteForce.
  const std::vector<std::uint32_t> nearest = NearestSeedPlusOne(mask, c.size, c.spacing, seeds);
  std::vector<std::uint32_t> expectedSamples(nearest.size(), 0);
  for (std::size_t i = 0; i < nearest.size(); ++i)
    expectedSamples[i] = nearest[i] == 0 ? 0 : sampleLabels[nearest[i] - 1];
  std::vector<std::uint32_t> samples(mask.size(), 0xDEADBEEF);
  vemo::NearestSeedLabeler::Label(mask.data(), c.size, c.spacing, seeds, sampleLabels, samples.data(), c.threads);
  EXPECT_TRUE(SameLabels(expectedSamples, samples, c.size));
}

// The cases span anisotropic spacing, few ids with many ties, seeds far outside, a single seed,
// lattice ties, polylines in a ball or a sparse mask, a volume one slice thick, and 64 threads for
// a 9 by 5 by 4 volume.
INSTANTIATE_TEST_SUITE_P(
  Cases,
  NearestSeedLabelerAgreement,
  ::testing::Values(
    Case{ "ScatteredAnisotropic", { 37, 29, 23 }, { 0.7, 0.7, 1.0 }, 300, Layout::Scattered, 100000, 0.6, 2 },
    Case{ "ScatteredFewIds", { 40, 33, 20 }, { 0.83, 0.61, 2.5 }, 400, Layout::Scattered, 4, 0.5, 3 },
    Case{ "WideFarOutside", { 35, 35, 35 }, { 1.0, 0.5, 0.75 }, 200, Layout::Wide, 50, 0.4, 2 },
    Case{ "SingleSeed", { 21, 18, 17 }, { 0.7, 0.9, 1.1 }, 1, Layout::Wide, 9, 1.0, 2 },
    Case{ "LatticeTies", { 33, 30, 27 }, { 0.5, 0.75, 1.25 }, 250, Layout::Lattice, 40, 0.7, 2 },
    Case{ "LatticeTiesIsotropic", { 32, 32, 32 }, { 1.0, 1.0, 1.0 }, 150, Layout::Lattice, 1000, 1.0, 1 },
    Case{ "PolylinesBall", { 48, 44, 36 }, { 0.7, 0.7, 1.0 }, 600, Layout::Polylines, 60, -1.0, 2 },
    Case{ "PolylinesSparseMask", { 40, 40, 24 }, { 0.6, 0.8, 1.5 }, 360, Layout::Polylines, 1000, 0.05, 7 },
    Case{ "ThinSlab", { 70, 3, 1 }, { 0.4, 0.4, 3.0 }, 40, Layout::Scattered, 30, 0.9, 4 },
    Case{ "MoreThreadsThanRows", { 9, 5, 4 }, { 1.0, 2.0, 3.0 }, 20, Layout::Wide, 5, 0.8, 64 }),
  [](const ::testing::TestParamInfo<Case> & info) { return std::string(info.param.name); });

/** Every mask type treats any non-zero value, extreme or negative, as organ. */
template<typename T>
class NearestSeedLabelerMaskType : public ::testing::Test
{
};

using MaskTypes = ::testing::Types<char, signed char, unsigned char, short, unsigned short, int, unsigned int>;
TYPED_TEST_SUITE(NearestSeedLabelerMaskType, MaskTypes);

TYPED_TEST(NearestSeedLabelerMaskType, AnyNonZeroValueIsOrgan)
{
  using T = TypeParam;
  const Case c{ "", { 30, 26, 19 }, { 0.7, 0.7, 1.0 }, 150, Layout::Polylines, 20, 0.5, 2 };
  std::mt19937 random(777);
  const std::vector<Seed> seeds = MakeSeeds(c, random);
  // Signed types get their lowest value and -1. For unsigned types lowest is 0, which would be
  // background, so 2 is used instead, and T(-1) converts to the maximum.
  const std::vector<T> organValues = { T(1),
                                       std::numeric_limits<T>::max(),
                                       std::numeric_limits<T>::lowest() == 0 ? T(2) : std::numeric_limits<T>::lowest(),
                                       T(-1) };
  const std::vector<T> mask = MakeMask<T>(c, random, organValues);

  std::vector<std::uint32_t> labels(mask.size(), 0xDEADBEEF);
  vemo::NearestSeedLabeler::Label(mask.data(), c.size, c.spacing, seeds, labels.data(), c.threads);

  EXPECT_TRUE(SameLabels(BruteForce(mask, c.size, c.spacing, seeds), labels, c.size));
}

/** A small volume whose output starts out as garbage; the spacing is exact in
 * binary, so mirrored seeds give exact ties. */
class NearestSeedLabelerSmall : public ::testing::Test
{
protected:
  const std::size_t size[3] = { 20, 17, 9 };
  const double spacing[3] = { 0.75, 0.5, 1.25 };
  // Every voxel is organ unless a test clears some.
  std::vector<unsigned char> mask = std::vector<unsigned char>(20 * 17 * 9, 1);
  std::vector<std::uint32_t> labels = std::vector<std::uint32_t>(20 * 17 * 9, 0xDEADBEEF);

  std::size_t
  Index(std::size_t x, std::size_t y, std::size_t z) const
  {
    return x + size[0] * (y + size[1] * z);
  }
  void
  Run(const std::vector<Seed> & seeds, unsigned int threads = 2)
  {
    vemo::NearestSeedLabeler::Label(mask.data(), size, spacing, seeds, labels.data(), threads);
  }
};

TEST_F(NearestSeedLabelerSmall, WithoutSeedsEveryVoxelIsZero)
{
  Run({});
  EXPECT_EQ(std::vector<std::uint32_t>(labels.size(), 0), labels);
}

TEST_F(NearestSeedLabelerSmall, EmptyMaskGivesZeroEverywhere)
{
  std::fill(mask.begin(), mask.end(), 0);
  // Seeds over an empty mask still give all zeros, overwriting the non-zero fill.
  Run({ { 1.0, 1.0, 1.0, 5 }, { 8.0, 3.0, 2.0, 6 } });
  EXPECT_EQ(std::vector<std::uint32_t>(labels.size(), 0), labels);
}

TEST_F(NearestSeedLabelerSmall, VoxelsOutsideTheMaskAreZero)
{
  // Every third voxel is background. With a single seed, every organ voxel gets its id, 5.
  for (std::size_t i = 0; i < mask.size(); i += 3)
    mask[i] = 0;
  Run({ { 1.0, 1.0, 1.0, 5 } });
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_EQ(mask[i] == 0 ? 0u : 5u, labels[i]) << "voxel " << i;
}

TEST_F(NearestSeedLabelerSmall, StaleValuesAmongZerosOutsideTheMaskAreCleared)
{
  // Output that is zero but for scattered stale values, at the ends and in
  // the middle of block rows: outside the organ every one must go.
  std::fill(labels.begin(), labels.end(), 0u);
  for (std::size_t i = 0; i < labels.size(); i += 7)
    labels[i] = 0xDEADBEEF;
  labels.back() = 0xDEADBEEF;
  for (std::size_t i = 0; i < mask.size(); i += 3)
    mask[i] = 0;
  // The last voxel is background and held a stale value, so the very end of the buffer is covered
  // too.
  mask.back() = 0;
  Run({ { 1.0, 1.0, 1.0, 5 } });
  for (std::size_t i = 0; i < mask.size(); ++i)
    ASSERT_EQ(mask[i] == 0 ? 0u : 5u, labels[i]) << "voxel " << i;
}

TEST_F(NearestSeedLabelerSmall, SeedAtVoxelCentreLabelsThatVoxel)
{
  // Seeds exactly on voxel centres, each with its own id; their neighbours
  // at one voxel distance are nearer to other seeds in some cases.
  std::vector<Seed> seeds;
  std::uint32_t id = 100;
  // Seeds lie two voxels apart in x and z and three apart in y, with ids from 100 up. Each seed is
  // at distance zero from its own voxel, so it wins there.
  for (std::size_t z = 0; z < size[2]; z += 2)
    for (std::size_t y = 1; y < size[1]; y += 3)
      for (std::size_t x = 0; x < size[0]; x += 2)
        seeds.push_back({ x * spacing[0], y * spacing[1], z * spacing[2], id++ });
  Run(seeds);
  for (const Seed & s : seeds)
  {
    // lround undoes the multiplication by the spacing to find the voxel the seed sits on.
    const std::size_t x = std::lround(s.x / spacing[0]), y = std::lround(s.y / spacing[1]),
                      z = std::lround(s.z / spacing[2]);
    EXPECT_EQ(s.id, labels[Index(x, y, z)]) << "seed at voxel (" << x << ", " << y << ", " << z << ")";
  }
}

TEST_F(NearestSeedLabelerSmall, ExactTiesGoToTheSmallestIdWhateverTheOrder)
{
  // Voxel x = 3 lies exactly halfway between the two seeds.
  const Seed left{ 1 * spacing[0], 8 * spacing[1], 4 * spacing[2], 9 };
  // right shares its position with duplicate. Voxel x=3 is 2 voxels, or 1.5 units, from both left
  // and right, so the squared distance 2.25 ties and id 3 beats 9.
  const Seed right{ 5 * spacing[0], 8 * spacing[1], 4 * spacing[2], 3 };
  const Seed duplicate{ 5 * spacing[0], 8 * spacing[1], 4 * spacing[2], 2 };
  // Both orders of the seeds must give the same labels, because ties are settled by id, not by
  // order.
  for (const std::vector<Seed> & seeds : { std::vector<Seed>{ left, right }, std::vector<Seed>{ right, left } })
  {
    Run(seeds);
    EXPECT_EQ(BruteForce(mask, size, spacing, seeds), labels);
    EXPECT_EQ(9u, labels[Index(2, 8, 4)]);
    EXPECT_EQ(3u, labels[Index(3, 8, 4)]);
    EXPECT_EQ(3u, labels[Index(4, 8, 4)]);
  }
  // Two vessels sharing a sample position: the smaller id owns it.
  for (const std::vector<Seed> & seeds :
       { std::vector<Seed>{ left, right, duplicate }, std::vector<Seed>{ duplicate, left, right } })
  {
    Run(seeds);
    // At right's own position, id 2 beats id 3 at distance zero.
    EXPECT_EQ(2u, labels[Index(5, 8, 4)]);
    EXPECT_EQ(BruteForce(mask, size, spacing, seeds), labels);
  }
}

TEST_F(NearestSeedLabelerSmall, ProgressRisesToOneOnTheCallingThread)
{
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<double> reported;
  bool otherThread = false;
  // Each report records whether it came from another thread. Two threads do the work, but every
  // report must arrive on the calling thread.
  vemo::NearestSeedLabeler::Label(mask.data(),
                                  size,
                                  spacing,
                                  { { 1.0, 1.0, 1.0, 5 }, { 10.0, 8.0, 6.0, 7 } },
                                  labels.data(),
                                  2,
                                  [&](double f)
                                  {
                                    otherThread = otherThread || std::this_thread::get_id() != caller;
                                    reported.push_back(f);
                                  });
  ASSERT_FALSE(reported.empty());
  EXPECT_FALSE(otherThread);
  EXPECT_DOUBLE_EQ(1.0, reported.back());
  for (std::size_t i = 0; i < reported.size(); ++i)
  {
    EXPECT_GE(reported[i], i == 0 ? 0.0 : reported[i - 1]);
    EXPECT_LE(reported[i], 1.0);
  }
}

TEST_F(NearestSeedLabelerSmall, ExceptionFromProgressStopsTheRun)
{
  // A larger volume, so that the run reports progress before it finishes. The first report throws,
  // the exception leaves Label, and no second report is made.
  const std::size_t bigSize[3] = { 64, 64, 64 };
  std::vector<unsigned char> bigMask(64 * 64 * 64, 1);
  std::vector<std::uint32_t> bigLabels(bigMask.size());
  int calls = 0;
  EXPECT_THROW(vemo::NearestSeedLabeler::Label(bigMask.data(),
                                               bigSize,
                                               spacing,
                                               { { 1.0, 1.0, 1.0, 5 } },
                                               bigLabels.data(),
                                               2,
                                               [&](double)
                                               {
                                                 ++calls;
                                                 throw std::runtime_error("cancelled");
                                               }),
               std::runtime_error);
  EXPECT_EQ(1, calls);
}

TEST(NearestSeedLabeler, RefusesBadArgumentsAndLeavesTheOutputAlone)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<unsigned char> mask(64, 1);
  const std::vector<Seed> seeds = { { 1.0, 2.0, 3.0, 4 } };

  struct BadCase
  {
    const char * what;
    const unsigned char * mask;
    std::size_t size[3];
    double spacing[3];
    std::vector<Seed> seeds;
    bool nullOutput;
  };
  // Half the size_t range times 4 overflows the voxel count, which must be refused before any
  // buffer is touched.
  const std::size_t huge = std::numeric_limits<std::size_t>::max() / 2;
  const BadCase cases[] = {
    { "null mask", nullptr, { 4, 4, 4 }, { 1, 1, 1 }, seeds, false },
    { "null output", mask.data(), { 4, 4, 4 }, { 1, 1, 1 }, seeds, true },
    { "zero spacing", mask.data(), { 4, 4, 4 }, { 1, 0, 1 }, seeds, false },
    { "negative spacing", mask.data(), { 4, 4, 4 }, { -1, 1, 1 }, seeds, false },
    { "NaN spacing", mask.data(), { 4, 4, 4 }, { 1, 1, nan }, seeds, false },
    { "infinite spacing", mask.data(), { 4, 4, 4 }, { inf, 1, 1 }, seeds, false },
    { "NaN seed", mask.data(), { 4, 4, 4 }, { 1, 1, 1 }, { seeds[0], { 1.0, nan, 0.0, 3 } }, false },
    { "infinite seed", mask.data(), { 4, 4, 4 }, { 1, 1, 1 }, { { -inf, 0.0, 0.0, 3 } }, false },
    { "voxel count overflow", mask.data(), { huge, 4, 1 }, { 1, 1, 1 }, seeds, false },
  };
  for (const BadCase & c : cases)
  {
    std::vector<std::uint32_t> labels(64, 0xDEADBEEF);
    // Each bad argument throws itk::InvalidArgumentError before anything is written, so the fill
    // must survive.
    EXPECT_THROW(
      vemo::NearestSeedLabeler::Label(c.mask, c.size, c.spacing, c.seeds, c.nullOutput ? nullptr : labels.data(), 2),
      itk::InvalidArgumentError)
      << c.what;
    EXPECT_EQ(std::vector<std::uint32_t>(64, 0xDEADBEEF), labels) << c.what;
  }

  // Labels per seed: one for every seed.
  const std::size_t size[3] = { 4, 4, 4 };
  const double spacing[3] = { 1, 1, 1 };
  std::vector<std::uint8_t> bytes(64, 0xAB);
  // Two labels for a single seed do not match the seed count and are refused.
  EXPECT_THROW(vemo::NearestSeedLabeler::Label(
                 mask.data(), size, spacing, seeds, std::vector<std::uint8_t>{ 1, 2 }, bytes.data(), 2),
               itk::InvalidArgumentError);
  EXPECT_EQ(std::vector<std::uint8_t>(64, 0xAB), bytes);
}

TEST(NearestSeedLabeler, EmptyVolumeNeedsNoBuffers)
{
  const std::size_t size[3] = { 0, 5, 5 };
  const double spacing[3] = { 1.0, 1.0, 1.0 };
  // A zero extent in x means there are no voxels, so a null mask and a null output are accepted.
  EXPECT_NO_THROW(vemo::NearestSeedLabeler::Label<unsigned char>(nullptr, size, spacing, { { 0, 0, 0, 1 } }, nullptr));
}

TEST(NearestSeedLabeler, SeedsBeyondDoubleRangeStillGiveTheSmallestId)
{
  // Squared distances overflow to infinity: all seeds tie, the smallest id wins.
  const std::size_t size[3] = { 20, 20, 20 };
  const double spacing[3] = { 1.0, 1.0, 1.0 };
  const std::vector<unsigned char> mask(8000, 1);
  // Differences of 1e200 or more square to infinity in double. Every seed is then at infinite
  // distance, so the smallest id, 6, wins everywhere.
  const std::vector<Seed> seeds = { { 1e200, 0, 0, 8 }, { -1e200, 0, 0, 6 }, { 0, 1e300, 0, 7 } };
  std::vector<std::uint32_t> labels(8000, 0);
  vemo::NearestSeedLabeler::Label(mask.data(), size, spacing, seeds, labels.data(), 2);
  EXPECT_TRUE(SameLabels(BruteForce(mask, size, spacing, seeds), labels, size));
  EXPECT_EQ(6u, labels[0]);
}

} // namespace
