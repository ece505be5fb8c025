/*
 * Checks the supplied-tissue classifier and the id relabelling against expectations computed
 * independently inside the tests. Small helpers wrap pic descriptors in an owning pointer,
 * allocate 3-D volumes and copy the classifier's id volume into a vector. A rigid motion places
 * random vessel elements in a rotated world frame, and its inverse matrix is handed to the
 * classifier. A brute-force nearest-element search in world space then gives each organ voxel's
 * expected id. Further tests cover which voxels the mask and sampler select, which inputs throw,
 * and how relabelling maps ids or rejects unfit volumes.
 */
#include <gtest/gtest.h>
#include <itkMacro.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "vemoEntireVesselTreeSampler.h"
#include "vemoIdToSegmentRelabelingRule.h"
#include "vemoPortaVesselTreeSampler.h"
#include "vemoSuppliedTissueClassifier.h"
#include "vemoSupplyAreaTestTrees.h"
#include "vemoVesselIDRelabeling.h"

namespace vemo
{
namespace
{
using supplytest::MakeTree;
using supplytest::TestVessel;

// Lets unique_ptr release descriptors through vemoIpPicFree, so volumes are freed even when an
// ASSERT leaves a test early.
struct PicDeleter
{
  void
  operator()(vemoIpPicDescriptor * pic) const
  {
    vemoIpPicFree(pic);
  }
};
using PicPointer = std::unique_ptr<vemoIpPicDescriptor, PicDeleter>;

// A failed allocation is only a non-fatal test failure, so the returned descriptor may then have
// no data.
PicPointer
MakePic(vemoIpPicType_t type, std::uint32_t bpe, std::uint32_t nx, std::uint32_t ny, std::uint32_t nz)
{
  PicPointer pic(vemoIpPicNew());
  pic->type = type;
  pic->bpe = bpe;
  pic->dim = 3;
  pic->n[0] = nx;
  pic->n[1] = ny;
  pic->n[2] = nz;
  EXPECT_TRUE(vemoIpPicAllocate(pic.get()));
  return pic;
}

// getVesselIDVolume is null before computeSuppliedTissue runs and after
// computeSuppliedTissueLabels, so call this only in between.
std::vector<std::int32_t>
IdsOf(const SuppliedTissueClassifier & classifier)
{
  const vemoIpPicDescriptor * pic = classifier.getVesselIDVolume()->getIpPicDescriptor();
  const auto * ids = static_cast<const std::int32_t *>(pic->data);
  return std::vector<std::int32_t>(ids, ids + vemoIpPicElements(pic));
}

/** A rigid motion: rotation about a tilted axis, then a translation. */
struct Rigid
{
  // Applied as q = r p + t, with r indexed [row][column].
  double r[3][3];
  double t[3];

  // Rodrigues' formula r = c I + (1 - c) u u^T + s [u]x, with the axis normalised first. For
  // example, a quarter turn about z gives r[0][1] = -1 and r[1][0] = 1, mapping (1, 0, 0) to (0,
  // 1, 0).
  static Rigid
  Make(double angle, const double axis[3], const double translation[3])
  {
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    const double u[3] = { axis[0] / n, axis[1] / n, axis[2] / n };
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    Rigid m;
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        m.r[i][j] = (i == j ? c : 0.0) + (1.0 - c) * u[i] * u[j];
      }
      m.t[i] = translation[i];
    }
    // Adds the skew-symmetric cross-product term s [u]x to the symmetric part built in the loop.
    m.r[0][1] -= s * u[2];
    m.r[0][2] += s * u[1];
    m.r[1][0] += s * u[2];
    m.r[1][2] -= s * u[0];
    m.r[2][0] -= s * u[1];
    m.r[2][1] += s * u[0];
    return m;
  }
  void
  Apply(const double p[3], double q[3]) const
  {
    for (int i = 0; i < 3; ++i)
    {
      q[i] = r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2] + t[i];
    }
  }
  /** The inverse as a 4 x 4 row-major matrix (transpose of the rotation). */
  void
  InverseMatrix(double m[4][4]) const
  {
    for (int i = 0; i < 3; ++i)
    {
      m[i][3] = 0.0;
      for (int j = 0; j < 3; ++j)
      {
        m[i][j] = r[j][i];
        m[i][3] -= r[j][i] * t[j];
      }
      m[3][i] = 0.0;
    }
    m[3][3] = 1.0;
  }
};

/** Random organ masks and random trees in a rotated, anisotropic frame: every
 * organ voxel must get the vessel of the nearest element, found by comparing
 * distances in world space (rotation keeps distances) over all elements. */
TEST(SuppliedTissueClassifier, AgreesWithBruteForceOnRandomRotatedAnisotropicCases)
{
  // A fixed seed makes every random case reproducible.
  std::mt19937 random(42);
  for (int trial = 0; trial < 6; ++trial)
  {
    std::uniform_int_distribution<std::uint32_t> extent(5, 24);
    const std::uint32_t n[3] = { extent(random), extent(random), extent(random) };
    std::uniform_real_distribution<double> spacingDistribution(0.3, 2.5);
    const float spacing[3] = { static_cast<float>(spacingDistribution(random)),
                               static_cast<float>(spacingDistribution(random)),
                               static_cast<float>(spacingDistribution(random)) };
    // Trial 0 uses origin (0, 0, 0) and trial 1 uses (3.5, -2, 0), so both zero and shifted
    // origins are covered.
    const float origin[3] = { trial % 2 ? 3.5f : 0.0f, trial % 3 ? -2.0f : 0.0f, 0.0f };
    // The axis changes with each trial and is never zero, because its y component is -1.
    const double axis[3] = { 0.3 + trial, -1.0, 0.7 };
    const double translation[3] = { 12.0 * trial, -40.0, 7.5 };
    const Rigid toWorld = Rigid::Make(0.4 + 0.9 * trial, axis, translation);

    PicPointer mask = MakePic(vemoIpPicUInt, 8, n[0], n[1], n[2]);
    auto * voxels = static_cast<unsigned char *>(mask->data);
    std::bernoulli_distribution organ(0.7);
    for (std::size_t i = 0; i < vemoIpPicElements(mask.get()); ++i)
    {
      // About 70% of voxels get a nonzero value between 1 and 255. The expectation below treats
      // any nonzero value as organ.
      voxels[i] = organ(random) ? static_cast<unsigned char>(1 + random() % 255) : 0;
    }

    // Vessels with random elements in and around the volume (world space),
    // ids including 0 and negative ones.
    const double extentMm[3] = { n[0] * spacing[0], n[1] * spacing[1], n[2] * spacing[2] };
    // Elements fall up to 20% of the extent outside the volume on each side.
    std::uniform_real_distribution<double> unit(-0.2, 1.2);
    std::vector<TestVessel> testVessels;
    // Trial 0 has one vessel and trial 5 has 36.
    const int vessels = 1 + trial * 7;
    for (int v = 0; v < vessels; ++v)
    {
      // Segments 2 to 4: several vessels share a segment.
      TestVessel testVessel{ v - 2, v == 0 ? -1 : static_cast<int>(random() % v), 2, 2 + v % 3, 1, {} };
      // Each vessel gets 1 to 6 elements.
      for (int e = 1 + random() % 6; e > 0; --e)
      {
        const double local[3] = { origin[0] + unit(random) * extentMm[0],
                                  origin[1] + unit(random) * extentMm[1],
                                  origin[2] + unit(random) * extentMm[2] };
        double world[3];
        // Elements are stored in world coordinates, so the classifier only matches the brute force
        // if it applies toFrame to them.
        toWorld.Apply(local, world);
        testVessel.points.push_back(
          { static_cast<float>(world[0]), static_cast<float>(world[1]), static_cast<float>(world[2]) });
      }
      testVessels.push_back(testVessel);
    }
    const VesselTreeHandle tree = MakeTree(testVessels);

    SuppliedTissueClassifier::TissueVolume accessor(mask.get());
    // Spacing and origin must match the voxel-to-local mapping the brute force uses below.
    accessor.setSizeXYZ(spacing[0], spacing[1], spacing[2]);
    accessor.setOriginXYZ(origin[0], origin[1], origin[2]);
    SuppliedTissueClassifier classifier(&accessor, tree);
    double toFrame[4][4];
    toWorld.InverseMatrix(toFrame);
    classifier.setVesselElementTransform(toFrame);
    // Alternates between one and two threads across trials.
    classifier.setNumberOfThreads(trial % 2 + 1);
    classifier.computeSuppliedTissue();
    const std::vector<std::int32_t> ids = IdsOf(classifier);

    std::size_t mismatches = 0;
    for (std::uint32_t z = 0; z < n[2]; ++z)
      for (std::uint32_t y = 0; y < n[1]; ++y)
        for (std::uint32_t x = 0; x < n[0]; ++x)
        {
          // x varies fastest. The size_t cast keeps the product from being computed in 32 bits.
          const std::size_t index = x + n[0] * (y + static_cast<std::size_t>(n[1]) * z);
          std::int32_t expected = 0;
          if (voxels[index] != 0)
          {
            const double local[3] = { origin[0] + x * static_cast<double>(spacing[0]),
                                      origin[1] + y * static_cast<double>(spacing[1]),
                                      origin[2] + z * static_cast<double>(spacing[2]) };
            double world[3];
            toWorld.Apply(local, world);
            // Rotation keeps distances, so comparing squared world distances picks the same
            // element as comparing distances in the mask frame.
            double best = std::numeric_limits<double>::infinity();
            for (const TestVessel & testVessel : testVessels)
              for (const auto & p : testVessel.points)
              {
                const double d = (world[0] - p[0]) * (world[0] - p[0]) + (world[1] - p[1]) * (world[1] - p[1]) +
                                 (world[2] - p[2]) * (world[2] - p[2]);
                if (d < best)
                {
                  best = d;
                  // volumeIdOf gives the value the volume stores for a vessel id, since 0 there
                  // means unlabelled. The relabelling test maps ZeroVesselVolumeId to vessel 0's
                  // segment.
                  expected = SuppliedTissueClassifier::volumeIdOf(testVessel.id);
                }
              }
          }
          // Only the first five mismatches are reported per trial, but all of them are counted.
          if (ids[index] != expected && ++mismatches <= 5)
          {
            ADD_FAILURE() << "trial " << trial << " voxel (" << x << ", " << y << ", " << z << "): expected "
                          << expected << ", got " << ids[index];
          }
        }
    EXPECT_EQ(mismatches, 0u) << "trial " << trial;

    // Labels computed straight from the seeds equal the id volume relabelled.
    const IdToSegmentRelabelingRule rule(tree);
    PicPointer relabelled = MakePic(vemoIpPicUInt, 8, n[0], n[1], n[2]);
    ASSERT_TRUE(
      VesselIDRelabeling::relabelInto(classifier.getVesselIDVolume()->getIpPicDescriptor(), rule, relabelled.get()));
    // Prefilled with 0xAB so that any voxel the direct pass leaves unwritten shows up as a
    // difference.
    std::vector<std::uint8_t> direct(ids.size(), 0xAB);
    classifier.computeSuppliedTissueLabels(rule, direct.data());
    const auto * expectedLabels = static_cast<const std::uint8_t *>(relabelled->data);
    EXPECT_EQ(direct, std::vector<std::uint8_t>(expectedLabels, expectedLabels + ids.size())) << "trial " << trial;
    // The direct label pass is expected to leave no id volume behind, which is why relabelInto
    // runs before it.
    EXPECT_EQ(classifier.getVesselIDVolume(), nullptr);
  }
}

// With the mask values below, voxel 1 is outside the organ. Voxel 2 lies 1 from vessel 6 and 2
// from vessel 5, so it goes to 6.
TEST(SuppliedTissueClassifier, MaskAndSamplerDecideWhatIsLabelled)
{
  PicPointer mask = MakePic(vemoIpPicUInt, 8, 4, 1, 1);
  const unsigned char values[4] = { 1, 0, 255, 1 };
  std::copy(values, values + 4, static_cast<unsigned char *>(mask->data));
  // Portal vessel 5 at x = 0, hepatic vessel 6 at x = 3.
  const VesselTreeHandle tree =
    MakeTree({ { 5, -1, 2, 3, 1, { { 0.f, 0.f, 0.f } } }, { 6, 0, 1, 12, 1, { { 3.f, 0.f, 0.f } } } });
  SuppliedTissueClassifier::TissueVolume accessor(mask.get());

  SuppliedTissueClassifier classifier(&accessor, tree);
  EXPECT_EQ(classifier.getVesselIDVolume(), nullptr);
  classifier.computeSuppliedTissue(); // every vessel by default
  EXPECT_EQ(IdsOf(classifier), (std::vector<std::int32_t>{ 5, 0, 6, 6 }));
  // Two seeds, one for each vessel's single element.
  EXPECT_EQ(classifier.getNumberOfSeeds(), 2u);
  EXPECT_EQ(classifier.getVesselIDVolume()->getDimX(), 4);

  classifier.setVesselTreeSampler(std::make_unique<PortaVesselTreeSampler>());
  classifier.computeSuppliedTissue();
  // With the porta sampler, only vessel 5 seeds the result, so every organ voxel takes 5.
  EXPECT_EQ(IdsOf(classifier), (std::vector<std::int32_t>{ 5, 0, 5, 5 }));

  // No seed at all: every voxel 0. A null tree gives no seeds either.
  SuppliedTissueClassifier empty(&accessor, VesselTreeHandle());
  empty.computeSuppliedTissue();
  EXPECT_EQ(IdsOf(empty), (std::vector<std::int32_t>{ 0, 0, 0, 0 }));
  EXPECT_EQ(empty.getNumberOfSeeds(), 0u);
}

TEST(SuppliedTissueClassifier, RefusesWhatItCannotDo)
{
  // A null tissue volume is refused at construction, not at compute time.
  EXPECT_THROW(SuppliedTissueClassifier(nullptr, VesselTreeHandle()), itk::InvalidArgumentError);

  PicPointer mask = MakePic(vemoIpPicUInt, 8, 2, 2, 2);
  SuppliedTissueClassifier::TissueVolume accessor(mask.get());
  // A NaN element coordinate is used to test input validation.
  const VesselTreeHandle tree =
    MakeTree({ { 1, -1, 2, 3, 1, { { 0.f, 0.f, std::numeric_limits<float>::quiet_NaN() } } } });
  {
    SuppliedTissueClassifier classifier(&accessor, VesselTreeHandle());
    // Requesting a distance volume with no seeds at all throws.
    classifier.setCalculateDistanceVolume(true);
    EXPECT_THROW(classifier.computeSuppliedTissue(), itk::ExceptionObject);
  }
  {
    SuppliedTissueClassifier classifier(&accessor, tree);
    // The NaN element is rejected, and no partial id volume is kept.
    EXPECT_THROW(classifier.computeSuppliedTissue(), itk::InvalidArgumentError);
    EXPECT_EQ(classifier.getVesselIDVolume(), nullptr);
  }
  {
    // Zero spacing along x is rejected. This changes the shared accessor for the rest of the test.
    accessor.setSizeX(0.0f);
    SuppliedTissueClassifier classifier(&accessor, VesselTreeHandle());
    EXPECT_THROW(classifier.computeSuppliedTissue(), itk::InvalidArgumentError);
  }
  // An owning classifier deletes the accessor (checked by leak checkers).
  auto * owned = new SuppliedTissueClassifier::TissueVolume(mask.get());
  SuppliedTissueClassifier owner(owned, VesselTreeHandle());
  owner.setOwnerOfTissueVolume(true);
  EXPECT_TRUE(owner.isOwnerOfTissueVolume());
}

TEST(VesselIDRelabeling, MapsEveryVoxelThroughTheRule)
{
  // Ids 1, 0 and -4 carry segments 3, 7 and 20.
  const VesselTreeHandle tree = MakeTree({ { 1, -1, 2, 3, 1, {} }, { 0, 0, 2, 7, 1, {} }, { -4, 0, 1, 20, 1, {} } });
  const IdToSegmentRelabelingRule rule(tree);
  // Big enough to be shared among threads, with runs and changes of ids.
  const std::uint32_t n[3] = { 128, 128, 80 };
  // palette and labelOf are parallel. Id 77 is not in the tree and maps to 0, as does the plain 0.
  const std::vector<std::int32_t> palette{ 0, 1, SuppliedTissueClassifier::ZeroVesselVolumeId, -4, 1, 1, 77 };
  const std::vector<int> labelOf{ 0, 3, 7, 20, 3, 3, 0 };
  PicPointer ids = MakePic(vemoIpPicInt, 32, n[0], n[1], n[2]);
  const std::size_t count = vemoIpPicElements(ids.get());
  auto * idData = static_cast<std::int32_t *>(ids->data);
  std::vector<int> expected(count);
  std::mt19937 random(3);
  for (std::size_t i = 0; i < count; ++i)
  {
    // The palette index advances every 37 voxels, and a random 0 or 1 shifts it. For example, i =
    // 74 picks entry 2 or 3.
    const std::size_t k = (i / 37 + random() % 2) % palette.size();
    idData[i] = palette[k];
    expected[i] = labelOf[k];
  }

  // With false, a new 8-bit volume is returned. With true, the input is overwritten in place and
  // the same descriptor is returned.
  PicPointer labels(VesselIDRelabeling::relabel(ids.get(), rule, false));
  ASSERT_NE(labels, nullptr);
  EXPECT_EQ(labels->type, vemoIpPicUInt);
  EXPECT_EQ(labels->bpe, 8u);
  EXPECT_EQ(labels->dim, 3u);
  EXPECT_EQ(labels->n[2], n[2]);
  const auto * labelData = static_cast<const std::uint8_t *>(labels->data);
  EXPECT_EQ(std::vector<int>(labelData, labelData + count), expected);

  EXPECT_EQ(VesselIDRelabeling::relabel(ids.get(), rule, true), ids.get());
  // After in-place relabelling, each int32 element holds its label.
  EXPECT_EQ(std::vector<int>(idData, idData + count), expected);
}

TEST(VesselIDRelabeling, RefusesVolumesThatDoNotFit)
{
  const IdToSegmentRelabelingRule rule(MakeTree({ { 1, -1, 2, 3, 1, {} } }));
  PicPointer ids = MakePic(vemoIpPicInt, 32, 2, 2, 2);
  PicPointer bytes = MakePic(vemoIpPicUInt, 8, 2, 2, 2);
  PicPointer unsignedIds = MakePic(vemoIpPicUInt, 32, 2, 2, 2);
  PicPointer tooSmall = MakePic(vemoIpPicUInt, 8, 2, 2, 1);
  PicPointer empty(vemoIpPicNew());
  // Null, 8-bit, unsigned 32-bit and unallocated sources are each rejected by both functions.
  for (vemoIpPicDescriptor * bad :
       { static_cast<vemoIpPicDescriptor *>(nullptr), bytes.get(), unsignedIds.get(), empty.get() })
  {
    EXPECT_EQ(VesselIDRelabeling::relabel(bad, rule, false), nullptr);
    EXPECT_FALSE(VesselIDRelabeling::relabelInto(bad, rule, bytes.get()));
  }
  static_cast<std::uint8_t *>(tooSmall->data)[0] = 9;
  EXPECT_FALSE(VesselIDRelabeling::relabelInto(ids.get(), rule, tooSmall.get()));
  // A destination that is too small is refused before anything is written.
  EXPECT_EQ(static_cast<std::uint8_t *>(tooSmall->data)[0], 9);
  // The destination must be an 8-bit volume, so an unsigned 32-bit one is refused.
  EXPECT_FALSE(VesselIDRelabeling::relabelInto(ids.get(), rule, unsignedIds.get()));
  EXPECT_TRUE(VesselIDRelabeling::relabelInto(ids.get(), rule, bytes.get()));
}
} // namespace
} // namespace vemo
