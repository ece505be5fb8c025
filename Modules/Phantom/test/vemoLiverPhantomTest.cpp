/*
 * Tests LiverPhantom, the generator of synthetic liver cases. It covers size-name parsing,
 * repeatable results for a given seed, refusal of impossible tumour sizes, grid geometry and organ
 * plausibility per size, the tumour sphere, the structure and labels of the portal and hepatic
 * trees, and the JSON description. Generated cases are kept in a static cache keyed by (seed,
 * size), and most tests share them by reference. Helpers map world positions to the nearest voxel,
 * with the origin as the centre of voxel 0. Brute-force nearest-sample searches stand in for
 * supply-area calculations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <regex>
#include <set>
#include <tuple>

#include "vemoLiverPhantom.h"

namespace vemo
{
namespace
{
using namespace PhantomCode;

/** Generated cases are shared between tests (medium takes a moment). */
const PhantomCase &
CachedCase(std::uint32_t seed, PhantomSize size)
{
  // A function-local static map lives for the whole test run. std::map never moves its elements
  // when others are inserted, so every reference returned earlier stays valid as more cases are
  // added.
  static std::map<std::pair<std::uint32_t, PhantomSize>, PhantomCase> cache;
  auto found = cache.find({ seed, size });
  if (found == cache.end())
  {
    // Only seed and size are set, so every cached case uses the default tumour diameter. The JSON
    // test reads a radius of 25 from such a case.
    PhantomParameters parameters;
    parameters.seed = seed;
    parameters.size = size;
    found = cache.emplace(std::make_pair(seed, size), LiverPhantom::Generate(parameters)).first;
  }
  return found->second;
}

// Volume of one voxel in cubic millimetres. For the small grid, 5.6 × 5.6 × 4.0 = 125.44 mm³.
double
VoxelVolume(const PhantomVolume & volume)
{
  return volume.spacing[0] * volume.spacing[1] * volume.spacing[2];
}

std::size_t
Count(const std::vector<std::uint8_t> & mask)
{
  // Counts only voxels equal to exactly 1. Any other non-zero value would be missed, which is why
  // the grid test also checks that liver values are at most 1.
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), 1));
}

/** Value of the mask at the voxel nearest to a position, 0 outside the grid. */
int
MaskAt(const PhantomVolume & volume, const std::vector<std::uint8_t> & mask, double x, double y, double z)
{
  const double p[3] = { x, y, z };
  int index[3];
  for (int a = 0; a < 3; ++a)
  {
    // Rounding picks the voxel whose centre is nearest, because the origin is the centre of voxel
    // 0. On the small grid the x origin is -201.4, so x = -190 gives 11.4 / 5.6 = 2.04, which
    // rounds to index 2.
    index[a] = static_cast<int>(std::lround((p[a] - volume.origin[a]) / volume.spacing[a]));
    // An out-of-range index on any axis returns 0 before the mask is read, so positions outside
    // the grid count as outside every mask.
    if (index[a] < 0 || index[a] >= volume.size[a])
    {
      return 0;
    }
  }
  return mask[volume.Index(index[0], index[1], index[2])];
}

double
Distance(const PhantomSample & s, const std::array<double, 3> & p)
{
  return std::sqrt((s.x - p[0]) * (s.x - p[0]) + (s.y - p[1]) * (s.y - p[1]) + (s.z - p[2]) * (s.z - p[2]));
}

std::map<int, const PhantomVessel *>
ById(const PhantomTree & tree)
{
  // Maps each id to a pointer into the tree's vector. The pointers are valid only while that tree
  // is alive and unchanged, and a repeated id keeps the last vessel.
  std::map<int, const PhantomVessel *> byId;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    byId[vessel.id] = &vessel;
  }
  return byId;
}

/** The resection status a supply-area calculation uses: the vessel's own when it
 * is 2, 3 or 4, else that of the nearest ancestor that has one (1 when none has). */
std::map<int, int>
EffectiveStatus(const PhantomTree & tree)
{
  std::map<int, int> effective;
  for (const PhantomVessel & vessel : tree.vessels) // parents come first
  {
    const int own = vessel.resectionStatus;
    // This needs parents stored before their children; otherwise effective.at(parentId) throws
    // std::out_of_range. A root keeps its own status whatever it is. Trace: root with own status 1
    // gives 1, its child with own 3 gives 3, and a grandchild with own 0 takes the child's 3.
    effective[vessel.id] = (own >= 2 && own <= 4) || vessel.parentId < 0 ? own : effective.at(vessel.parentId);
  }
  return effective;
}

/** Index of the nearest sample among the given ones (brute force). */
std::size_t
NearestSample(const std::vector<PhantomSample> & samples, double x, double y, double z)
{
  std::size_t best = 0;
  double bestDistance = std::numeric_limits<double>::max();
  for (std::size_t i = 0; i < samples.size(); ++i)
  {
    // Squared distances rank the same as distances, so no square root is needed. The strict <
    // keeps the first of equally near samples, and each query scans all samples.
    const double d = (samples[i].x - x) * (samples[i].x - x) + (samples[i].y - y) * (samples[i].y - y) +
                     (samples[i].z - z) * (samples[i].z - z);
    if (d < bestDistance)
    {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

TEST(LiverPhantom, SizeNamesRoundTrip)
{
  for (PhantomSize size : { PhantomSize::Small, PhantomSize::Medium, PhantomSize::Large })
  {
    PhantomSize parsed = PhantomSize::Small;
    // Each size's name must parse back to the same enum value.
    ASSERT_TRUE(LiverPhantom::ParseSize(LiverPhantom::GetSizeName(size), parsed));
    EXPECT_EQ(parsed, size);
  }
  PhantomSize unchanged = PhantomSize::Medium;
  // Empty, wrongly cased, unknown and space-padded names are refused, and a failed parse leaves
  // the output argument unchanged (Medium stays Medium).
  for (const char * bad : { "", "Small", "huge", "small " })
  {
    EXPECT_FALSE(LiverPhantom::ParseSize(bad, unchanged)) << bad;
    EXPECT_EQ(unchanged, PhantomSize::Medium);
  }
}

TEST(LiverPhantom, SameSeedGivesSameCaseOtherSeedAnother)
{
  PhantomParameters parameters;
  parameters.seed = 7;
  // This is a fresh generation, not from the cache, so equality shows that generation repeats for
  // a seed. Comparing it with the cached Small case relies on the default size being Small.
  const PhantomCase again = LiverPhantom::Generate(parameters);
  const PhantomCase & first = CachedCase(7, PhantomSize::Small);
  EXPECT_EQ(again.volume.liver, first.volume.liver);
  EXPECT_EQ(again.volume.tumor, first.volume.tumor);
  EXPECT_EQ(again.tumorCenter, first.tumorCenter);
  ASSERT_EQ(again.portal.vessels.size(), first.portal.vessels.size());
  for (std::size_t v = 0; v < again.portal.vessels.size(); ++v)
  {
    const auto & a = again.portal.vessels[v];
    const auto & b = first.portal.vessels[v];
    ASSERT_EQ(a.samples.size(), b.samples.size());
    EXPECT_EQ(std::tie(a.id, a.parentId, a.segment, a.resectionStatus),
              std::tie(b.id, b.parentId, b.segment, b.resectionStatus));
    EXPECT_EQ(a.samples.back().x, b.samples.back().x);
  }
  EXPECT_EQ(LiverPhantom::DescribeAsJson(again), LiverPhantom::DescribeAsJson(first));

  // A neighbouring seed must change the liver mask, the tumour centre and the end point of the
  // second portal vessel, so at least two portal vessels are assumed.
  const PhantomCase & other = CachedCase(8, PhantomSize::Small);
  EXPECT_NE(other.volume.liver, first.volume.liver);
  EXPECT_NE(other.tumorCenter, first.tumorCenter);
  EXPECT_NE(other.portal.vessels[1].samples.back().x, first.portal.vessels[1].samples.back().x);
}

TEST(LiverPhantom, RejectsTumourThatCannotFit)
{
  PhantomParameters parameters;
  // Both a zero diameter and a 200 mm tumour must throw std::invalid_argument rather than produce
  // a case.
  parameters.tumorDiameter = 0.0;
  EXPECT_THROW(LiverPhantom::Generate(parameters), std::invalid_argument);
  parameters.tumorDiameter = 200.0;
  EXPECT_THROW(LiverPhantom::Generate(parameters), std::invalid_argument);
}

// One expected grid: a size, its voxel count per axis and its spacing in mm.
struct GridCase
{
  PhantomSize size;
  std::array<int, 3> dimensions;
  std::array<double, 3> spacing;
};

class PhantomGrid : public testing::TestWithParam<GridCase>
{
};

TEST_P(PhantomGrid, CoversTheSameFieldOfViewWithTheLiverInside)
{
  const GridCase & expected = GetParam();
  const PhantomVolume & volume = CachedCase(1, expected.size).volume;
  EXPECT_EQ(volume.size, expected.dimensions);
  // Every size covers the box from (-204.2, -179.2, -128) to (154.2, 179.2, 128) mm.
  const double fieldStart[3] = { -204.2, -179.2, -128.0 };
  // Extents agree across sizes: 64 × 5.6 = 256 × 1.4 = 358.4 mm, and 64 × 4.0 = 160 × 1.6 = 256
  // mm. The origin minus half a spacing is the outer voxel edge, for example -201.4 - 2.8 =
  // -204.2.
  const double fieldExtent[3] = { 358.4, 358.4, 256.0 };
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_DOUBLE_EQ(volume.spacing[a], expected.spacing[a]);
    EXPECT_NEAR(volume.origin[a] - 0.5 * volume.spacing[a], fieldStart[a], 1e-9) << "axis " << a;
    EXPECT_NEAR(volume.size[a] * volume.spacing[a], fieldExtent[a], 1e-9) << "axis " << a;
  }
  ASSERT_EQ(volume.liver.size(), volume.VoxelCount());
  ASSERT_EQ(volume.tumor.size(), volume.VoxelCount());
  EXPECT_TRUE(std::all_of(volume.liver.begin(), volume.liver.end(), [](std::uint8_t v) { return v <= 1; }));

  // Plausible organ (1.5 to 3.5 litres), away from the image border on every side.
  const double litres = Count(volume.liver) * VoxelVolume(volume) / 1e6;
  EXPECT_GT(litres, 1.5);
  EXPECT_LT(litres, 3.5);
  // low starts above and high below every index, so the first liver voxel sets both. The litre
  // check above is what catches an empty liver, which would leave them unchanged.
  int low[3] = { volume.size[0], volume.size[1], volume.size[2] }, high[3] = { -1, -1, -1 };
  for (int k = 0; k < volume.size[2]; ++k)
    for (int j = 0; j < volume.size[1]; ++j)
      for (int i = 0; i < volume.size[0]; ++i)
        if (volume.liver[volume.Index(i, j, k)])
        {
          const int index[3] = { i, j, k };
          for (int a = 0; a < 3; ++a)
          {
            low[a] = std::min(low[a], index[a]);
            high[a] = std::max(high[a], index[a]);
          }
        }
  for (int a = 0; a < 3; ++a)
  {
    // Strict bounds require at least one empty voxel layer between the liver and every face of the
    // grid.
    EXPECT_GT(low[a], 0) << "axis " << a;
    EXPECT_LT(high[a], volume.size[a] - 1) << "axis " << a;
  }
  // The liver lies mostly on the patient's right (negative x).
  const double centreX = volume.origin[0] + 0.5 * (low[0] + high[0]) * volume.spacing[0];
  EXPECT_LT(centreX, 0.0);
}

// Only the small and medium sizes are checked here.
INSTANTIATE_TEST_SUITE_P(
  Sizes,
  PhantomGrid,
  testing::Values(GridCase{ PhantomSize::Small, { { 64, 64, 64 } }, { { 5.6, 5.6, 4.0 } } },
                  GridCase{ PhantomSize::Medium, { { 256, 256, 160 } }, { { 1.4, 1.4, 1.6 } } }));

TEST(LiverPhantom, SameAnatomyAtEverySize)
{
  const PhantomCase & small = CachedCase(3, PhantomSize::Small);
  const PhantomCase & medium = CachedCase(3, PhantomSize::Medium);
  const double smallVolume = Count(small.volume.liver) * VoxelVolume(small.volume);
  const double mediumVolume = Count(medium.volume.liver) * VoxelVolume(medium.volume);
  // Medium is finer but covers the same box, so the liver volumes must agree within 2%. The tumour
  // centre must be exactly equal, so it does not depend on the grid.
  EXPECT_NEAR(smallVolume / mediumVolume, 1.0, 0.02);
  EXPECT_EQ(small.tumorCenter, medium.tumorCenter);

  // Both trees are compared vessel by vessel: same ids, labels, first x and last z. Only the
  // number of samples may grow on the finer grid.
  for (const auto & trees :
       { std::make_pair(&small.portal, &medium.portal), std::make_pair(&small.hepatic, &medium.hepatic) })
  {
    ASSERT_EQ(trees.first->vessels.size(), trees.second->vessels.size());
    for (std::size_t v = 0; v < trees.first->vessels.size(); ++v)
    {
      const PhantomVessel & a = trees.first->vessels[v];
      const PhantomVessel & b = trees.second->vessels[v];
      EXPECT_EQ(std::tie(a.id, a.parentId, a.segment, a.resectionStatus),
                std::tie(b.id, b.parentId, b.segment, b.resectionStatus));
      EXPECT_EQ(a.samples.front().x, b.samples.front().x);
      EXPECT_EQ(a.samples.back().z, b.samples.back().z);
      EXPECT_GE(b.samples.size(), a.samples.size()) << "finer grids sample the centre lines more densely";
    }
  }
}

class PhantomTumor : public testing::TestWithParam<std::tuple<PhantomSize, double, double>>
{
};

TEST_P(PhantomTumor, IsASphereOfTheAskedSizeInsideTheLiver)
{
  // The tolerance is relative. It is looser on the coarse small grid and looser still for the 30
  // mm tumour, which covers fewer voxels.
  const auto [size, diameter, tolerance] = GetParam();
  PhantomParameters parameters;
  parameters.seed = 5;
  parameters.size = size;
  parameters.tumorDiameter = diameter;
  const PhantomCase phantom = LiverPhantom::Generate(parameters);
  const PhantomVolume & volume = phantom.volume;

  EXPECT_DOUBLE_EQ(phantom.tumorRadius, 0.5 * diameter);
  const double r = phantom.tumorRadius;
  // For a 50 mm diameter, r = 25 and the volume is about 65450 mm³, roughly 522 small voxels of
  // 125.44 mm³.
  const double expected = 4.0 / 3.0 * M_PI * r * r * r;
  EXPECT_NEAR(Count(volume.tumor) * VoxelVolume(volume) / expected, 1.0, tolerance);
  for (std::size_t i = 0; i < volume.VoxelCount(); ++i)
  {
    if (volume.tumor[i])
    {
      ASSERT_EQ(volume.liver[i], 1) << "tumour voxel " << i << " outside the liver";
    }
  }
  const auto & c = phantom.tumorCenter;
  EXPECT_EQ(MaskAt(volume, volume.tumor, c[0], c[1], c[2]), 1);
  // The voxel at the centre is tumour, while a point one x spacing beyond the radius along +x is
  // not. This bounds the sphere from outside.
  EXPECT_EQ(MaskAt(volume, volume.tumor, c[0] + r + volume.spacing[0], c[1], c[2]), 0);
  EXPECT_TRUE(std::set<int>({ S_IVa, S_V, S_VI, S_VII, S_VIII }).count(phantom.tumorSegment)) << phantom.tumorSegment;
}

INSTANTIATE_TEST_SUITE_P(Sizes,
                         PhantomTumor,
                         testing::Values(std::make_tuple(PhantomSize::Small, 50.0, 0.1),
                                         std::make_tuple(PhantomSize::Medium, 50.0, 0.02),
                                         std::make_tuple(PhantomSize::Small, 30.0, 0.15)));

/** Structure and geometry checks that hold for both trees of many seeds. */
class PhantomTrees : public testing::TestWithParam<std::uint32_t>
{
protected:
  void
  CheckTree(const PhantomCase & phantom, const PhantomTree & tree, int type)
  {
    const PhantomVolume & volume = phantom.volume;
    // Half the finest spacing. On the small grid this is 2.0 mm, so consecutive samples may be at
    // most 1.5 × 2.0 + 0.25 = 3.25 mm apart.
    const double step = 0.5 * *std::min_element(volume.spacing.begin(), volume.spacing.end());
    ASSERT_FALSE(tree.vessels.empty());
    const auto byId = ById(tree);
    // A stack of ids. After a vessel pushes itself, each following vessel pops entries until its
    // parent is on top. In preorder the parent is always on the stack, so an empty stack means the
    // order or the parent id is wrong.
    std::vector<int> ancestors; // ids on the path from the root to the current vessel
    for (std::size_t v = 0; v < tree.vessels.size(); ++v)
    {
      const PhantomVessel & vessel = tree.vessels[v];
      SCOPED_TRACE("vessel " + std::to_string(vessel.id));
      // Ids run 1..N in vector order. Tests that treat id 1 as the root depend on this.
      ASSERT_EQ(vessel.id, static_cast<int>(v) + 1);
      EXPECT_EQ(vessel.bloodVesselType, type);
      ASSERT_GE(vessel.samples.size(), 2u);

      // Preorder: the parent is the current vessel's predecessor or one of its ancestors.
      while (!ancestors.empty() && ancestors.back() != vessel.parentId)
      {
        ancestors.pop_back();
      }
      if (v == 0)
      {
        EXPECT_EQ(vessel.parentId, -1);
      }
      else
      {
        ASSERT_FALSE(ancestors.empty()) << "parent " << vessel.parentId << " is not an ancestor in preorder";
        const PhantomVessel & parent = *byId.at(vessel.parentId);
        // Branch point: the first sample is one of the parent's samples.
        const PhantomSample & first = vessel.samples.front();
        // The start of a branch must equal a parent sample exactly, compared as doubles with no
        // tolerance.
        EXPECT_TRUE(std::any_of(parent.samples.begin(),
                                parent.samples.end(),
                                [&](const PhantomSample & s)
                                { return s.x == first.x && s.y == first.y && s.z == first.z; }));
        // A branch may start no wider than its parent ends.
        EXPECT_LE(vessel.samples.front().diameter, parent.samples.back().diameter);
      }
      ancestors.push_back(vessel.id);

      for (std::size_t s = 0; s < vessel.samples.size(); ++s)
      {
        const PhantomSample & sample = vessel.samples[s];
        EXPECT_GT(sample.diameter, 0.5);
        EXPECT_LT(sample.diameter, 16.0);
        if (s > 0)
        {
          // Diameter must not grow along a vessel, and consecutive samples must be distinct
          // points.
          EXPECT_LE(sample.diameter, vessel.samples[s - 1].diameter);
          const PhantomSample & previous = vessel.samples[s - 1];
          const double gap = std::hypot(sample.x - previous.x, sample.y - previous.y, sample.z - previous.z);
          EXPECT_GT(gap, 0.0);
          EXPECT_LT(gap, 1.5 * step + 0.25);
        }
        // No centre-line sample may lie inside the tumour sphere.
        EXPECT_GE(Distance(sample, phantom.tumorCenter), phantom.tumorRadius) << "sample " << s << " in the tumour";
        // The root enters from outside; everything else lies in liver voxels.
        if (v > 0 || s + 1 == vessel.samples.size())
        {
          EXPECT_EQ(MaskAt(volume, volume.liver, sample.x, sample.y, sample.z), 1) << "sample " << s;
        }
      }
    }
    const PhantomSample & entry = tree.vessels.front().samples.front();
    // The root's first sample lies outside the liver, while its last one was checked to be inside.
    EXPECT_EQ(MaskAt(volume, volume.liver, entry.x, entry.y, entry.z), 0) << "the root enters from outside";
    // At least 1000 vessels per tree, even on the small grid.
    EXPECT_GE(tree.vessels.size(), 1000u);
  }
};

TEST_P(PhantomTrees, AreValidTreesInsideTheLiver)
{
  // A small case for each seed in 1..8.
  const PhantomCase & phantom = CachedCase(GetParam(), PhantomSize::Small);
  {
    SCOPED_TRACE("portal");
    CheckTree(phantom, phantom.portal, PortalVein);
  }
  {
    SCOPED_TRACE("hepatic");
    CheckTree(phantom, phantom.hepatic, HepaticVein);
  }
}

TEST_P(PhantomTrees, PortalVesselsCarryTheirSegment)
{
  const PhantomTree & tree = CachedCase(GetParam(), PhantomSize::Small).portal;
  const auto byId = ById(tree);
  // Trunk and lobar branches supply several segments.
  ASSERT_GE(tree.vessels.size(), 3u);
  // The trunk and its children carry no segment, and the loop below requires exactly two such
  // children.
  EXPECT_EQ(tree.vessels[0].segment, SegmentUndefined);
  std::vector<int> lobar;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    if (vessel.parentId == 1)
    {
      lobar.push_back(vessel.id);
      EXPECT_EQ(vessel.segment, SegmentUndefined);
    }
  }
  EXPECT_EQ(lobar.size(), 2u);

  std::map<int, int> subtreeRoots, vessels;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    // No portal vessel carries a resection status.
    EXPECT_EQ(vessel.resectionStatus, StatusUndefined);
    if (vessel.id == 1 || vessel.parentId == 1)
    {
      continue;
    }
    EXPECT_GE(vessel.segment, S_I);
    EXPECT_LE(vessel.segment, S_VIII);
    ++vessels[vessel.segment];
    const PhantomVessel & parent = *byId.at(vessel.parentId);
    // A vessel under an unlabelled parent starts a segment subtree; deeper vessels must repeat
    // their parent's segment.
    if (parent.segment == SegmentUndefined)
    {
      ++subtreeRoots[vessel.segment];
    }
    else
    {
      EXPECT_EQ(vessel.segment, parent.segment) << "vessel " << vessel.id;
    }
  }
  for (int segment = S_I; segment <= S_VIII; ++segment)
  {
    // operator[] yields 0 for a segment never seen, so a missing segment fails here rather than
    // throwing. The loop treats S_I..S_VIII as consecutive integers.
    EXPECT_EQ(subtreeRoots[segment], 1) << "segment " << segment;
    EXPECT_GE(vessels[segment], 20) << "segment " << segment;
  }
}

TEST_P(PhantomTrees, HepaticStatusesMarkTheTumourRegion)
{
  const PhantomCase & phantom = CachedCase(GetParam(), PhantomSize::Small);
  const PhantomTree & tree = phantom.hepatic;
  const auto byId = ById(tree);
  const std::set<int> trunkCodes{ HS_RSV, HS_SMM, HS_LSV };
  // Regions allowed below each trunk: 4 + 4 + 2 = 10 in all.
  const std::map<int, std::set<int>> regionsOfTrunk{ { HS_RSV, { HS_RRS, HS_RRI, HS_RLS, HS_RLI } },
                                                     { HS_SMM, { HS_MRS, HS_MRI, HS_MLS, HS_MLI } },
                                                     { HS_LSV, { HS_LS, HS_LI } } };
  EXPECT_EQ(tree.vessels[0].segment, SegmentUndefined);
  EXPECT_EQ(tree.vessels[0].resectionStatus, StatusNotToBeResected);
  std::set<int> trunks, regions;
  int toBeResected = 0;
  for (const PhantomVessel & vessel : tree.vessels)
  {
    if (vessel.parentId < 0)
    {
      continue;
    }
    const PhantomVessel & parent = *byId.at(vessel.parentId);
    // A vessel whose parent is the root is a trunk.
    if (parent.parentId < 0)
    {
      EXPECT_TRUE(trunkCodes.count(vessel.segment)) << vessel.segment;
      EXPECT_EQ(vessel.resectionStatus, StatusNotToBeResected);
      trunks.insert(vessel.segment);
    }
    else if (trunkCodes.count(parent.segment))
    {
      // The first branch of a drainage region carries the region's status.
      EXPECT_TRUE(regionsOfTrunk.at(parent.segment).count(vessel.segment)) << vessel.segment;
      EXPECT_TRUE(regions.insert(vessel.segment).second) << "one first branch per region";
      EXPECT_NE(vessel.resectionStatus, StatusNotToBeResected);
      // The bool adds 0 or 1.
      toBeResected += vessel.resectionStatus == StatusToBeResected;
    }
    else
    {
      EXPECT_EQ(vessel.segment, parent.segment);
      EXPECT_EQ(vessel.resectionStatus, StatusUndefined) << "deeper vessels inherit";
    }
  }
  EXPECT_EQ(trunks.size(), 3u);
  EXPECT_EQ(regions.size(), 10u);
  EXPECT_GE(toBeResected, 1);

  // Most of the tumour is drained by vessels whose (inherited) status is "to be resected".
  std::vector<PhantomSample> samples;
  // Parallel to samples: status[i] is the effective status of the vessel that owns samples[i].
  std::vector<int> status;
  const auto effective = EffectiveStatus(tree);
  for (const PhantomVessel & vessel : tree.vessels)
  {
    for (const PhantomSample & sample : vessel.samples)
    {
      samples.push_back(sample);
      status.push_back(effective.at(vessel.id));
    }
  }
  const PhantomVolume & volume = phantom.volume;
  int tumorVoxels = 0, resected = 0;
  // Each tumour voxel centre goes to its nearest hepatic sample. This is brute force, voxels times
  // samples.
  for (int k = 0; k < volume.size[2]; ++k)
    for (int j = 0; j < volume.size[1]; ++j)
      for (int i = 0; i < volume.size[0]; ++i)
        if (volume.tumor[volume.Index(i, j, k)])
        {
          ++tumorVoxels;
          const std::size_t nearest = NearestSample(samples,
                                                    volume.origin[0] + i * volume.spacing[0],
                                                    volume.origin[1] + j * volume.spacing[1],
                                                    volume.origin[2] + k * volume.spacing[2]);
          resected += status[nearest] == StatusToBeResected;
        }
  // Integer division floors: with 521 tumour voxels, more than 260 must be resected.
  EXPECT_GT(resected, tumorVoxels / 2);
}

// Range excludes its end, giving seeds 1 to 8.
INSTANTIATE_TEST_SUITE_P(Seeds, PhantomTrees, testing::Range(std::uint32_t{ 1 }, std::uint32_t{ 9 }));

TEST(LiverPhantom, EverySegmentSuppliesAShareOfTheLiver)
{
  // As a Couinaud proposal does: each liver voxel goes to the nearest sample of a
  // portal vessel with a defined segment. Every fourth voxel along each axis.
  const PhantomCase & phantom = CachedCase(2, PhantomSize::Medium);
  std::vector<PhantomSample> samples;
  std::vector<int> segment;
  for (const PhantomVessel & vessel : phantom.portal.vessels)
  {
    // Only samples of vessels whose segment code lies from S_I through S_All take part.
    if (vessel.segment >= S_I && vessel.segment <= S_All)
    {
      for (const PhantomSample & sample : vessel.samples)
      {
        samples.push_back(sample);
        segment.push_back(vessel.segment);
      }
    }
  }
  const PhantomVolume & volume = phantom.volume;
  std::map<int, int> share;
  int total = 0;
  // A stride of 4 on the 256 × 256 × 160 grid visits 64 × 64 × 40 points.
  for (int k = 0; k < volume.size[2]; k += 4)
    for (int j = 0; j < volume.size[1]; j += 4)
      for (int i = 0; i < volume.size[0]; i += 4)
        if (volume.liver[volume.Index(i, j, k)])
        {
          ++total;
          ++share[segment[NearestSample(samples,
                                        volume.origin[0] + i * volume.spacing[0],
                                        volume.origin[1] + j * volume.spacing[1],
                                        volume.origin[2] + k * volume.spacing[2])]];
        }
  for (int s = S_I; s <= S_VIII; ++s)
  {
    EXPECT_GE(share[s], 0.02 * total) << "segment " << s;
  }
}

TEST(LiverPhantom, TreesAreLargeEnoughForBenchmarks)
{
  // The tree does not depend on the size; the large size samples twice as densely as medium.
  const PhantomCase & phantom = CachedCase(1, PhantomSize::Medium);
  EXPECT_GE(phantom.portal.vessels.size(), 2000u);
  // SampleCount counts samples over all vessels, at least 10 per vessel on average here.
  EXPECT_GE(phantom.portal.SampleCount(), 20000u);
  EXPECT_GE(phantom.hepatic.vessels.size(), 1000u);
}

TEST(LiverPhantom, DescribesTheCaseAsJson)
{
  const PhantomCase & phantom = CachedCase(1, PhantomSize::Small);
  const std::string json = LiverPhantom::DescribeAsJson(phantom);
  const auto number = [&](const std::string & key)
  {
    std::smatch match;
    const std::regex pattern("\"" + key + "\": ([-0-9.e]+)");
    EXPECT_TRUE(std::regex_search(json, match, pattern)) << key;
    // The regex captures the number after "key": . On no match, -1 is returned, so the comparison
    // fails instead of stod throwing.
    return match.empty() ? -1.0 : std::stod(match[1]);
  };
  EXPECT_EQ(number("seed"), 1.0);
  EXPECT_NE(json.find("\"size\": \"small\""), std::string::npos);
  EXPECT_NE(json.find("\"dimensions\": [64, 64, 64]"), std::string::npos);
  // The JSON writes 4.0 as 4.
  EXPECT_NE(json.find("\"spacing\": [5.6, 5.6, 4]"), std::string::npos);
  EXPECT_EQ(number("liverVoxels"), static_cast<double>(Count(phantom.volume.liver)));
  EXPECT_EQ(number("tumorVoxels"), static_cast<double>(Count(phantom.volume.tumor)));
  EXPECT_EQ(number("portalMaskVoxels"), static_cast<double>(Count(phantom.volume.portalMask)));
  EXPECT_EQ(number("hepaticMaskVoxels"), static_cast<double>(Count(phantom.volume.hepaticMask)));
  EXPECT_EQ(number("radius"), 25.0);
  EXPECT_EQ(number("portalVessels"), static_cast<double>(phantom.portal.vessels.size()));
  EXPECT_EQ(number("portalSamples"), static_cast<double>(phantom.portal.SampleCount()));
  EXPECT_EQ(number("hepaticVessels"), static_cast<double>(phantom.hepatic.vessels.size()));
  EXPECT_EQ(number("hepaticSamples"), static_cast<double>(phantom.hepatic.SampleCount()));
  EXPECT_NEAR(number("liverVolumeMl"), Count(phantom.volume.liver) * VoxelVolume(phantom.volume) / 1000.0, 1e-6);
  // Equal numbers of opening and closing braces serve as a quick structural check.
  EXPECT_EQ(std::count(json.begin(), json.end(), '{'), std::count(json.begin(), json.end(), '}'));
}
} // namespace
} // namespace vemo
