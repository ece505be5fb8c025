#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "vemoCuttingSurface.h"
#include "vemoFunctionalRemnant.h"
#include "vemoSupplyAreaTestTrees.h"

namespace vemo
{
namespace
{
using supplytest::MakeTree;
using supplytest::TestVessel;
using Descriptor = ResectionProposalDescriptorProperty;

constexpr std::uint8_t ResectedLabel = 1;
constexpr std::uint8_t RemnantLabel = 2;

/** A proposal's label image: `label(x, y, z)` per voxel index. */
template<typename F>
Image::Pointer
MakeLabels(std::array<unsigned int, 3> size, std::array<double, 3> spacing, std::array<double, 3> origin, F label)
{
  auto image = Image::New();
  image->Initialize(MakePixelType<unsigned char>(), 3, size.data());
  Vector3D s;
  Point3D o;
  for (int a = 0; a < 3; ++a)
  {
    s[a] = spacing[a];
    o[a] = origin[a];
  }
  image->SetSpacing(s);
  image->SetOrigin(o);
  auto * voxels = static_cast<std::uint8_t *>(image->GetData());
  for (unsigned int z = 0; z < size[2]; ++z)
    for (unsigned int y = 0; y < size[1]; ++y)
      for (unsigned int x = 0; x < size[0]; ++x)
        voxels[x + size[0] * (y + size[1] * z)] = label(x, y, z);
  return image;
}

Descriptor::Pointer
MakeDescriptor()
{
  auto descriptor = Descriptor::New();
  Descriptor::LabelDescriptor resected;
  resected.label = ResectedLabel;
  resected.name = "Resected part";
  resected.resectionType = Descriptor::ResectedPart;
  descriptor->AddLabelDescriptor(resected);
  Descriptor::LabelDescriptor remnant;
  remnant.label = RemnantLabel;
  remnant.name = "Remaining part";
  remnant.resectionType = Descriptor::RemainingPart;
  remnant.surfaceIndex = 1;
  descriptor->AddLabelDescriptor(remnant);
  return descriptor;
}

/** Samples every millimetre from a to b, both included. */
std::vector<std::array<float, 3>>
Line(std::array<float, 3> a, std::array<float, 3> b)
{
  float length = 0.0f;
  for (int i = 0; i < 3; ++i)
    length = std::max(length, std::abs(b[i] - a[i]));
  const int steps = static_cast<int>(length + 0.5f);
  std::vector<std::array<float, 3>> points;
  for (int k = 0; k <= steps; ++k)
  {
    const float t = steps == 0 ? 0.0f : static_cast<float>(k) / static_cast<float>(steps);
    points.push_back({ a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1]), a[2] + t * (b[2] - a[2]) });
  }
  return points;
}

std::array<std::size_t, 5>
CountLabels(const Image * labels)
{
  std::array<std::size_t, 5> counts{};
  const auto * voxels = static_cast<const std::uint8_t *>(labels->GetData());
  for (std::size_t i = 0; i < labels->GetNumberOfVoxelsPerVolume(); ++i)
  {
    EXPECT_LE(voxels[i], 4);
    ++counts[std::min<std::uint8_t>(voxels[i], 4)];
  }
  return counts;
}

// --- Cases whose answer is worked out by hand --------------------------------
//
// A box of 24 x 12 x 3 voxels of 1 mm; the voxels with x index 10 and 11 are
// resected, the rest is the remnant (10 columns on the left, 12 on the right,
// 36 voxels per column). A vessel along y = 6, z = 1 with a sample at every
// whole x is, for every voxel, nearest at the sample of the voxel's own x.

constexpr std::size_t Column = 12 * 3;

Image::Pointer
SlabLabels()
{
  return MakeLabels({ 24, 12, 3 },
                    { 1, 1, 1 },
                    { 0, 0, 0 },
                    [](unsigned int x, unsigned int, unsigned int)
                    { return x == 10 || x == 11 ? ResectedLabel : RemnantLabel; });
}

struct HandCase
{
  const char * name;
  std::vector<TestVessel> portal;
  std::vector<TestVessel> hepatic;
  /** Voxels per output label 0..4. */
  std::array<std::size_t, 5> counts;
  /** Severed vessels, largest first: (tree, vessel id, voxels). */
  std::vector<std::tuple<FunctionalRemnant::Tree, int, std::size_t>> byVessel;
};

void
PrintTo(const HandCase & c, std::ostream * os)
{
  *os << c.name;
}

const int Portal = 1;
const int Hepatic = 2;

std::vector<HandCase>
HandCases()
{
  using T = FunctionalRemnant::Tree;
  // Portal: enters from the left outside the organ; vessel 2 runs right
  // through the resected slab; vessel 3 branches off vessel 2 behind the cut.
  const std::vector<TestVessel> portalThroughCut = {
    { 1, -1, Portal, 0, 0, Line({ -4, 6, 1 }, { 2, 6, 1 }) },
    { 2, 0, Portal, 0, 0, Line({ 3, 6, 1 }, { 23, 6, 1 }) },
    { 3, 1, Portal, 0, 0, Line({ 17, 7, 1 }, { 17, 11, 1 }) },
  };
  // Hepatic: leaves to the right; vessel 11 runs left through the slab.
  const std::vector<TestVessel> hepaticThroughCut = {
    { 10, -1, Hepatic, 0, 0, Line({ 28, 6, 1 }, { 23, 6, 1 }) },
    { 11, 0, Hepatic, 0, 0, Line({ 22, 6, 1 }, { 0, 6, 1 }) },
  };
  // A root sample inside the resected slab cuts off the whole tree.
  const std::vector<TestVessel> portalRootResected = {
    { 7, -1, Portal, 0, 0, Line({ 10, 6, 1 }, { 0, 6, 1 }) },
    { 8, 0, Portal, 0, 0, Line({ 11, 6, 1 }, { 23, 6, 1 }) },
  };
  // A side branch that leaves the trunk before the cut keeps its inflow:
  // vessel 20 runs along y = 6 through the slab; vessel 22 leaves it at x = 5
  // and vessel 23 runs on along y = -2, outside the organ, to the far end.
  const std::vector<TestVessel> sideBranch = {
    { 20, -1, Portal, 0, 0, Line({ -3, 6, 1 }, { 23, 6, 1 }) },
    { 22, 0, Portal, 0, 0, Line({ 5, 5, 1 }, { 5, -2, 1 }) },
    { 23, 1, Portal, 0, 0, Line({ 6, -2, 1 }, { 23, -2, 1 }) },
  };
  const std::size_t left = 10 * Column;
  const std::size_t right = 12 * Column;
  const std::size_t resected = 2 * Column;
  // Right of the slab, the rows y = 0 and 1 are nearer to vessel 23 (y = -2)
  // and keep their inflow; row 2 lies as near to both (the smaller id, 20,
  // wins) and the rows above are nearer to vessel 20: they lose it.
  const std::size_t sideKept = 12 * 2 * 3;
  return {
    { "PortalCutDownstreamLosesInflow",
      portalThroughCut,
      {},
      { resected, left, right, 0, 0 },
      { { T::Portal, 2, right } } },
    { "HepaticCutUpstreamLosesOutflow",
      {},
      hepaticThroughCut,
      { resected, right, 0, left, 0 },
      { { T::Hepatic, 11, left } } },
    { "BothTreesSplitTheRemnant",
      portalThroughCut,
      hepaticThroughCut,
      { resected, 0, right, left, 0 },
      { { T::Portal, 2, right }, { T::Hepatic, 11, left } } },
    { "ResectedRootCutsOffEverything",
      portalRootResected,
      {},
      { resected, 0, left + right, 0, 0 },
      { { T::Portal, 7, left + right } } },
    { "BothLostWhereTheTreesShareTheSide",
      portalThroughCut,
      { { 30, -1, Hepatic, 0, 0, Line({ -4, 6, 1 }, { 23, 6, 1 }) } },
      { resected, left, 0, 0, right },
      { { T::Portal, 2, right }, { T::Hepatic, 30, right } } },
    { "SideBranchBeforeTheCutKeepsItsInflow",
      sideBranch,
      {},
      { resected, left + sideKept, right - sideKept, 0, 0 },
      { { T::Portal, 20, right - sideKept } } },
  };
}

class FunctionalRemnantByHand : public ::testing::TestWithParam<HandCase>
{
};

TEST_P(FunctionalRemnantByHand, LabelsAndFiguresMatchTheWorkedAnswer)
{
  const HandCase & c = GetParam();
  auto remnant = FunctionalRemnant::New();
  const Image::Pointer proposal = SlabLabels();
  remnant->SetProposal(proposal, MakeDescriptor());
  if (!c.portal.empty())
    remnant->SetTree(FunctionalRemnant::Tree::Portal, MakeTree(c.portal));
  if (!c.hepatic.empty())
    remnant->SetTree(FunctionalRemnant::Tree::Hepatic, MakeTree(c.hepatic));
  remnant->SetNumberOfThreads(2);
  remnant->Compute();

  EXPECT_EQ(CountLabels(remnant->GetLabels()), c.counts);
  const auto & f = remnant->GetFigures();
  EXPECT_DOUBLE_EQ(f.organMl, 24 * Column / 1000.0);
  EXPECT_DOUBLE_EQ(f.remnantMl, 22 * Column / 1000.0);
  EXPECT_DOUBLE_EQ(f.functionalMl, c.counts[1] / 1000.0);
  EXPECT_DOUBLE_EQ(f.noInflowMl, (c.counts[2] + c.counts[4]) / 1000.0);
  EXPECT_DOUBLE_EQ(f.noOutflowMl, (c.counts[3] + c.counts[4]) / 1000.0);
  EXPECT_NEAR(f.Percent(f.remnantMl), 22.0 / 24.0 * 100.0, 1e-9);
  ASSERT_EQ(f.byVessel.size(), c.byVessel.size());
  for (std::size_t i = 0; i < c.byVessel.size(); ++i)
  {
    EXPECT_EQ(f.byVessel[i].tree, std::get<0>(c.byVessel[i])) << i;
    EXPECT_EQ(f.byVessel[i].vesselId, std::get<1>(c.byVessel[i])) << i;
    EXPECT_EQ(f.byVessel[i].voxels, std::get<2>(c.byVessel[i])) << i;
  }

  // Released, the labels go and the proposal's image is no longer held; the
  // figures stay as computed.
  const double functionalMl = f.functionalMl;
  const std::size_t severed = f.byVessel.size();
  remnant->ReleaseVoxels();
  EXPECT_EQ(remnant->GetLabels(), nullptr);
  EXPECT_EQ(proposal->GetReferenceCount(), 1);
  EXPECT_DOUBLE_EQ(remnant->GetFigures().functionalMl, functionalMl);
  EXPECT_EQ(remnant->GetFigures().byVessel.size(), severed);
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         FunctionalRemnantByHand,
                         ::testing::ValuesIn(HandCases()),
                         [](const ::testing::TestParamInfo<HandCase> & info) { return std::string(info.param.name); });

// --- A plane cut decides the side of samples beyond the organ ----------------
//
// 16 x 12 x 3 voxels; the cut is the plane x = 10.5 and resects the side
// above it (x index 11 and more). The portal vein comes from x = 28, beyond the
// organ on the resected side, runs below the box (z = -4) and rises into the
// remnant at x = 5 without crossing a resected voxel. By the labels alone (every
// sample outside the organ is kept) the remnant keeps its inflow; by the cut,
// the root lies on the resected side and the whole remnant loses it.
TEST(FunctionalRemnant, ACutCarriedBeyondTheOrganDecidesWhereTheLabelsCannot)
{
  const Image::Pointer labels =
    MakeLabels({ 16, 12, 3 },
               { 1, 1, 1 },
               { 0, 0, 0 },
               [](unsigned int x, unsigned int, unsigned int) { return x >= 11 ? ResectedLabel : RemnantLabel; });
  const std::vector<TestVessel> portal = {
    { 5, -1, Portal, 0, 0, Line({ 28, 6, -4 }, { 5, 6, -4 }) },
    { 6, 0, Portal, 0, 0, Line({ 5, 6, -3 }, { 5, 6, 2 }) },
  };
  auto cut = CuttingSurface::New();
  cut->Fit(labels,
           { Point3D(std::array<double, 3>{ 10.5, 0, 0 }.data()),
             Point3D(std::array<double, 3>{ 10.5, 11, 0 }.data()),
             Point3D(std::array<double, 3>{ 10.5, 0, 2 }.data()),
             Point3D(std::array<double, 3>{ 10.5, 11, 2 }.data()) });
  ASSERT_EQ(cut->GetPlaneChoice(), CuttingSurface::PlaneChoice::BestFit);
  // The side test agrees with the labels at the voxel centres on both sides.
  EXPECT_LT(cut->SideOf(Point3D(std::array<double, 3>{ 10, 5, 1 }.data())), 0.0);
  EXPECT_GT(cut->SideOf(Point3D(std::array<double, 3>{ 11, 5, 1 }.data())), 0.0);

  const std::size_t remnantVoxels = 11 * 12 * 3;
  for (const bool byCut : { false, true })
  {
    auto remnant = FunctionalRemnant::New();
    remnant->SetProposal(labels, MakeDescriptor());
    remnant->SetTree(FunctionalRemnant::Tree::Portal, MakeTree(portal));
    if (byCut)
      remnant->SetCut(cut, true);
    remnant->Compute();
    const auto counts = CountLabels(remnant->GetLabels());
    EXPECT_EQ(counts[1], byCut ? 0 : remnantVoxels) << byCut;
    EXPECT_EQ(counts[2], byCut ? remnantVoxels : 0) << byCut;
    const auto & f = remnant->GetFigures();
    EXPECT_EQ(f.portalCutOffSamples, byCut ? f.portalSamples : 0) << byCut;
    ASSERT_EQ(f.byVessel.size(), byCut ? 1u : 0u);
    if (byCut)
      EXPECT_EQ(f.byVessel[0].vesselId, 5);
  }

  // The other side resected: the root's side is kept, the remnant is now the
  // right part and its nearest samples (the rising vessel at x = 5 and the
  // run below the box) are all connected.
  auto flipped = FunctionalRemnant::New();
  const Image::Pointer flippedLabels =
    MakeLabels({ 16, 12, 3 },
               { 1, 1, 1 },
               { 0, 0, 0 },
               [](unsigned int x, unsigned int, unsigned int) { return x >= 11 ? RemnantLabel : ResectedLabel; });
  flipped->SetProposal(flippedLabels, MakeDescriptor());
  flipped->SetTree(FunctionalRemnant::Tree::Portal, MakeTree(portal));
  flipped->SetCut(cut, false);
  flipped->Compute();
  // Samples at x <= 10.5 are cut off: the run below the box from x = 10 on
  // (6 samples) and the rising vessel (6). The right part's voxels are nearest to the run
  // below the box at their own x (x >= 11), all connected.
  EXPECT_EQ(CountLabels(flipped->GetLabels())[1], 5u * 12 * 3);
  EXPECT_EQ(flipped->GetFigures().portalCutOffSamples, 6u + 6u);
}

// --- Agreement with brute force over random small cases ----------------------

struct RandomTree
{
  std::vector<TestVessel> vessels;
};

RandomTree
MakeRandomTree(std::mt19937 & random, int firstId, int vessels, const std::array<double, 3> & extent, float rootX)
{
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  RandomTree tree;
  for (int v = 0; v < vessels; ++v)
  {
    TestVessel vessel{ firstId + v, v == 0 ? -1 : static_cast<int>(random() % v), Portal, 0, 0, {} };
    std::array<float, 3> p;
    if (v == 0)
      p = { rootX, static_cast<float>(extent[1] * unit(random)), static_cast<float>(extent[2] * unit(random)) };
    else
    {
      // Starts near a random sample of its parent.
      const auto & parent = tree.vessels[vessel.parent].points;
      p = parent[random() % parent.size()];
      for (int a = 0; a < 3; ++a)
        p[a] += unit(random) - 0.5f;
    }
    // The root heads into the box; the others wander.
    const float drift = v == 0 ? (rootX < 0.0f ? 0.35f : -0.35f) : 0.0f;
    const int samples = (v == 0 ? 6 : 1) + static_cast<int>(random() % 10);
    for (int s = 0; s < samples; ++s)
    {
      vessel.points.push_back(p);
      for (int a = 0; a < 3; ++a)
        p[a] += static_cast<float>(extent[a] / 5.0) * (unit(random) - 0.5f + (a == 0 ? drift : 0.0f));
    }
    tree.vessels.push_back(vessel);
  }
  return tree;
}

/** Every sample's cut-off vessel id (or 0), walked by the test's own rule. */
std::vector<std::pair<Point3D, int>>
ClassifyByWalking(const RandomTree & tree, const std::function<bool(const Point3D &)> & resected)
{
  // For each vessel: the severed id at each sample, 0 when connected.
  std::vector<std::vector<int>> severed(tree.vessels.size());
  std::vector<std::pair<Point3D, int>> all;
  for (std::size_t v = 0; v < tree.vessels.size(); ++v)
  {
    const TestVessel & vessel = tree.vessels[v];
    int state = 0;
    if (vessel.parent >= 0)
    {
      const auto & parent = tree.vessels[vessel.parent].points;
      double best = std::numeric_limits<double>::infinity();
      for (std::size_t k = 0; k < parent.size(); ++k)
      {
        double d = 0.0;
        for (int a = 0; a < 3; ++a)
          d += (double(parent[k][a]) - vessel.points[0][a]) * (double(parent[k][a]) - vessel.points[0][a]);
        if (d < best)
        {
          best = d;
          state = severed[vessel.parent][k];
        }
      }
    }
    for (const auto & q : vessel.points)
    {
      Point3D p;
      for (int a = 0; a < 3; ++a)
        p[a] = q[a];
      if (state == 0 && resected(p))
        state = vessel.id;
      severed[v].push_back(state);
      all.emplace_back(p, state);
    }
  }
  return all;
}

TEST(FunctionalRemnant, MatchesBruteForceNearestSamplesOverRandomCases)
{
  // Expected labels over all cases, so that every kind of loss is exercised.
  std::array<std::size_t, 5> seen{};
  for (unsigned int seed = 1; seed <= 6; ++seed)
  {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    const std::array<unsigned int, 3> size = { 19, 14, 9 };
    const std::array<double, 3> spacing = { 0.8, 1.1, 2.0 };
    const std::array<double, 3> origin = { -2.5, 4.0, 1.0 };
    const std::array<double, 3> extent = { size[0] * spacing[0], size[1] * spacing[1], size[2] * spacing[2] };
    // An ellipsoid organ; a wavy band across it is resected, so that vessels
    // cross it and come back into the remnant.
    const double wave = 1.0 + 0.3 * seed;
    const auto label = [&](unsigned int x, unsigned int y, unsigned int z) -> std::uint8_t
    {
      const double u = (x + 0.5) / size[0] - 0.5;
      const double v = (y + 0.5) / size[1] - 0.5;
      const double w = (z + 0.5) / size[2] - 0.5;
      if (u * u + v * v + w * w > 0.26)
        return 0;
      return std::abs(x - size[0] * 0.5 - 2.0 * std::sin(wave * y)) < 2.5 ? ResectedLabel : RemnantLabel;
    };
    const Image::Pointer labels = MakeLabels(size, spacing, origin, label);
    const RandomTree portal = MakeRandomTree(random, 1, 14, extent, -3.0f);
    const RandomTree hepatic = MakeRandomTree(random, 100, 12, extent, static_cast<float>(extent[0]) + 3.0f);
    // Trees in world mm: shift by the origin.
    RandomTree portalWorld = portal;
    RandomTree hepaticWorld = hepatic;
    for (RandomTree * t : { &portalWorld, &hepaticWorld })
      for (auto & v : t->vessels)
        for (auto & p : v.points)
          for (int a = 0; a < 3; ++a)
            p[a] += static_cast<float>(origin[a]);

    auto remnant = FunctionalRemnant::New();
    remnant->SetProposal(labels, MakeDescriptor());
    remnant->SetTree(FunctionalRemnant::Tree::Portal, MakeTree(portalWorld.vessels));
    remnant->SetTree(FunctionalRemnant::Tree::Hepatic, MakeTree(hepaticWorld.vessels));
    remnant->SetNumberOfThreads(1 + seed % 3);
    remnant->Compute();

    // The side of a world point: the label of its nearest voxel.
    const auto resected = [&](const Point3D & p)
    {
      int index[3];
      for (int a = 0; a < 3; ++a)
      {
        const double c = (p[a] - origin[a]) / spacing[a];
        index[a] = static_cast<int>(std::floor(c + 0.5));
        if (index[a] < 0 || index[a] >= static_cast<int>(size[a]))
          return false;
      }
      return label(index[0], index[1], index[2]) == ResectedLabel;
    };
    const auto portalSamples = ClassifyByWalking(portalWorld, resected);
    const auto hepaticSamples = ClassifyByWalking(hepaticWorld, resected);
    // Nearest sample by brute force; on exact ties the smaller vessel id, then
    // the sample given first (the walk lists samples vessel by vessel).
    const auto nearestSevered =
      [](const std::vector<std::pair<Point3D, int>> & samples, const std::vector<int> & ids, const Point3D & p)
    {
      double best = std::numeric_limits<double>::infinity();
      int bestId = 0;
      int state = 0;
      for (std::size_t s = 0; s < samples.size(); ++s)
      {
        const double d = p.SquaredEuclideanDistanceTo(samples[s].first);
        if (d < best || (d == best && ids[s] < bestId))
        {
          best = d;
          bestId = ids[s];
          state = samples[s].second;
        }
      }
      return state;
    };
    const auto idsOf = [](const RandomTree & t)
    {
      std::vector<int> ids;
      for (const auto & v : t.vessels)
        for (std::size_t k = 0; k < v.points.size(); ++k)
          ids.push_back(v.id);
      return ids;
    };
    const std::vector<int> portalIds = idsOf(portal);
    const std::vector<int> hepaticIds = idsOf(hepatic);

    std::map<std::pair<int, int>, std::size_t> expectedByVessel;
    std::size_t mismatches = 0;
    const auto * out = static_cast<const std::uint8_t *>(remnant->GetLabels()->GetData());
    for (unsigned int z = 0; z < size[2]; ++z)
      for (unsigned int y = 0; y < size[1]; ++y)
        for (unsigned int x = 0; x < size[0]; ++x)
        {
          std::uint8_t expected = 0;
          if (label(x, y, z) == RemnantLabel)
          {
            const Point3D p(std::array<double, 3>{
              origin[0] + x * spacing[0], origin[1] + y * spacing[1], origin[2] + z * spacing[2] }
                              .data());
            const int lostIn = nearestSevered(portalSamples, portalIds, p);
            const int lostOut = nearestSevered(hepaticSamples, hepaticIds, p);
            expected = lostIn ? (lostOut ? 4 : 2) : (lostOut ? 3 : 1);
            if (lostIn)
              ++expectedByVessel[{ 0, lostIn }];
            if (lostOut)
              ++expectedByVessel[{ 1, lostOut }];
          }
          mismatches += out[x + size[0] * (y + size[1] * z)] != expected;
          ++seen[expected];
        }
    EXPECT_EQ(mismatches, 0u);
    std::map<std::pair<int, int>, std::size_t> byVessel;
    for (const auto & v : remnant->GetFigures().byVessel)
      byVessel[{ v.tree == FunctionalRemnant::Tree::Portal ? 0 : 1, v.vesselId }] = v.voxels;
    EXPECT_EQ(byVessel, expectedByVessel);
    // Largest first.
    const auto & list = remnant->GetFigures().byVessel;
    for (std::size_t i = 1; i < list.size(); ++i)
      EXPECT_GE(list[i - 1].voxels, list[i].voxels);
  }
  for (int l = 1; l <= 4; ++l)
    EXPECT_GT(seen[l], 50u) << FunctionalRemnant::LabelName(l);
}

TEST(FunctionalRemnant, RefusesMissingInputs)
{
  const Image::Pointer labels = SlabLabels();
  const VesselTreeHandle tree = MakeTree({ { 1, -1, Portal, 0, 0, Line({ 0, 6, 1 }, { 5, 6, 1 }) } });
  auto flat = Image::New();
  const unsigned int dims[2] = { 4, 4 };
  flat->Initialize(MakePixelType<unsigned char>(), 2, dims);
  struct Case
  {
    const char * what;
    Image::Pointer labels;
    bool descriptor;
    bool tree;
  };
  for (const Case & c : { Case{ "no labels", nullptr, true, true },
                          Case{ "2D labels", flat, true, true },
                          Case{ "no descriptor", labels, false, true },
                          Case{ "no tree", labels, true, false } })
  {
    auto remnant = FunctionalRemnant::New();
    remnant->SetProposal(c.labels, c.descriptor ? MakeDescriptor().GetPointer() : nullptr);
    if (c.tree)
      remnant->SetTree(FunctionalRemnant::Tree::Portal, tree);
    EXPECT_THROW(remnant->Compute(), std::runtime_error) << c.what;
    EXPECT_EQ(remnant->GetLabels(), nullptr) << c.what;
  }
}
} // namespace
} // namespace vemo
