#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoRealLiverCase.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeComparison.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using testtrees::MakeTree;
using Element = std::array<float, 4>;

/** Samples every millimetre from `from` to `to` (integer coordinates). */
std::vector<Element>
Line(std::array<int, 3> from, std::array<int, 3> to, float diameter)
{
  std::vector<Element> elements;
  const int steps = std::abs(to[0] - from[0]) + std::abs(to[1] - from[1]) + std::abs(to[2] - from[2]);
  for (int s = 0; s <= steps; ++s)
  {
    const double t = steps == 0 ? 0.0 : static_cast<double>(s) / steps;
    elements.push_back({ static_cast<float>(from[0] + t * (to[0] - from[0])),
                         static_cast<float>(from[1] + t * (to[1] - from[1])),
                         static_cast<float>(from[2] + t * (to[2] - from[2])),
                         diameter });
  }
  return elements;
}

/** A root A along x from (0, 0, 0) to (40, 0, 0) and its child B from (20, 0, 0)
 * to (20, 20, 0), samples every millimetre (62 in all), shifted by `dy`. */
VesselTreeHandle
LTree(int dy)
{
  return MakeTree({ { 1, -1, 2, 1, 1, true, Line({ 0, dy, 0 }, { 40, dy, 0 }, 4.0f) },
                    { 2, 0, 2, 1, 1, true, Line({ 20, dy, 0 }, { 20, 20 + dy, 0 }, 4.0f) } });
}

itk::Index<3>
Index(int i, int j, int k)
{
  itk::Index<3> index;
  index[0] = i;
  index[1] = j;
  index[2] = k;
  return index;
}

double
SegmentDistance(const double p[3], const double a[3], const double b[3])
{
  double ab[3], ap[3];
  double abab = 0.0, apab = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    ab[i] = b[i] - a[i];
    ap[i] = p[i] - a[i];
    abab += ab[i] * ab[i];
    apab += ap[i] * ab[i];
  }
  const double t = abab > 0.0 ? std::clamp(apab / abab, 0.0, 1.0) : 0.0;
  double d = 0.0;
  for (int i = 0; i < 3; ++i)
  {
    d += (ap[i] - t * ab[i]) * (ap[i] - t * ab[i]);
  }
  return std::sqrt(d);
}

/** The L tree's mask: voxels of 1 mm from (-5, -5, -5), set within 2 mm of A or B. */
Image::Pointer
LMask()
{
  auto mask = TestImages::Make<unsigned char>(
    51,
    36,
    11,
    [](int i, int j, int k)
    {
      const double p[3] = { i - 5.0, j - 5.0, k - 5.0 };
      const double a0[3] = { 0, 0, 0 }, a1[3] = { 40, 0, 0 }, b1[3] = { 20, 20, 0 }, b0[3] = { 20, 0, 0 };
      return std::min(SegmentDistance(p, a0, a1), SegmentDistance(p, b0, b1)) <= 2.0 ? 1 : 0;
    });
  Point3D origin;
  origin.Fill(-5.0);
  mask->SetOrigin(origin);
  return mask;
}

VesselTreeComparison::Figures
Compare(const VesselTreeHandle & tree,
        const VesselTreeHandle & reference,
        const Image * mask,
        double tolerance = 0.0,
        double step = 0.25)
{
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree);
  comparison->SetReference(reference);
  comparison->SetMask(mask);
  comparison->SetTolerance(tolerance);
  comparison->SetReferenceStep(step);
  comparison->Compute();
  return comparison->GetFigures();
}

TEST(VesselTreeComparison, ACopyMatchesItsReference)
{
  const auto mask = LMask();
  const auto f = Compare(LTree(0), LTree(0), mask);
  EXPECT_EQ(f.vessels, 2);
  EXPECT_EQ(f.samples, 62);
  EXPECT_DOUBLE_EQ(f.length, 60.0);
  EXPECT_EQ(f.referencePolylines, 2);
  EXPECT_DOUBLE_EQ(f.referenceLength, 60.0);
  EXPECT_DOUBLE_EQ(f.tolerance, 2.0) << "max(2 mm, 2 voxels of 1 mm)";
  EXPECT_DOUBLE_EQ(f.samplesInMask, 1.0);
  EXPECT_DOUBLE_EQ(f.samplesNearReference, 1.0);
  EXPECT_DOUBLE_EQ(f.referenceNearTree, 1.0);
  EXPECT_DOUBLE_EQ(f.largestChildOffset, 0.0);
}

/** The figures of the L tree shifted by 4 mm along y, worked out by hand.
 * In the mask (one voxel of tolerance): A' at y = 4 touches only B's tube, for
 * x = 17..23 (7 samples); B' up to y = 23 (20 samples). Within 2.4 mm of the
 * reference: A' where |x - 20| <= 2.4 (5 samples), B' up to y = 22 (19
 * samples). Reference within 2.4 mm of the tree: nothing of A; B from y = 1.75
 * on (74 of its 81 quarter-millimetre samples); A has 161. */
TEST(VesselTreeComparison, AShiftedCopyGivesTheFiguresWorkedOutByHand)
{
  const auto mask = LMask();
  const auto f = Compare(LTree(4), LTree(0), mask, 2.4);
  EXPECT_DOUBLE_EQ(f.tolerance, 2.4);
  EXPECT_DOUBLE_EQ(f.samplesInMask, 27.0 / 62.0);
  EXPECT_DOUBLE_EQ(f.samplesNearReference, 24.0 / 62.0);
  EXPECT_DOUBLE_EQ(f.referenceNearTree, 74.0 / 242.0);
  EXPECT_DOUBLE_EQ(f.largestChildOffset, 0.0);
}

/** One sample against a mask of one vessel voxel at index (5, 5, 5) on an
 * anisotropic grid; offsets in voxels. */
TEST(VesselTreeComparison, SamplesInTheMaskAllowOneVoxel)
{
  struct Case
  {
    const char * name;
    std::array<double, 3> offset; // voxels from (5, 5, 5)
    bool inside;
  };
  const Case cases[] = {
    { "on the voxel", { 0, 0, 0 }, true },         { "face neighbour", { 1, 0, 0 }, true },
    { "corner neighbour", { -1, 1, -1 }, true },   { "rounds to a neighbour", { 1.45, 0, 0.4 }, true },
    { "rounds beyond", { 0, 1.55, 0 }, false },    { "two voxels away", { 0, 0, 2 }, false },
    { "outside the image", { -40, 0, 0 }, false },
  };
  auto mask = TestImages::Make<short>(9, 9, 9, [](int i, int j, int k) { return i == 5 && j == 5 && k == 5 ? 7 : -3; });
  mask->SetSpacing(TestImages::MakeVector(0.5, 2.0, 1.25));
  for (const Case & c : cases)
  {
    const float x = static_cast<float>((5 + c.offset[0]) * 0.5);
    const float y = static_cast<float>((5 + c.offset[1]) * 2.0);
    const float z = static_cast<float>((5 + c.offset[2]) * 1.25);
    const auto tree = MakeTree({ { 1, -1, 2, 1, 1, true, { { x, y, z, 1.0f } } } });
    const auto f = Compare(tree, tree, mask);
    EXPECT_DOUBLE_EQ(f.samplesInMask, c.inside ? 1.0 : 0.0) << c.name;
  }

  // A vessel voxel on the image's border: a sample one voxel beyond the image still counts.
  auto border =
    TestImages::Make<unsigned char>(4, 4, 4, [](int i, int j, int k) { return i == 0 && j == 1 && k == 1; });
  const auto outside = MakeTree({ { 1, -1, 2, 1, 1, true, { { -1.0f, 1.0f, 1.0f, 1.0f } } } });
  EXPECT_DOUBLE_EQ(Compare(outside, outside, border).samplesInMask, 1.0);
}

/** Brute force: distance from every vessel voxel centre to the nearest
 * background voxel centre, where the voxels just beyond the image count as
 * background. */
TEST(VesselTreeComparison, DistanceToBackgroundMatchesBruteForce)
{
  const int n[3] = { 14, 12, 9 };
  const double s[3] = { 0.7, 0.9, 1.3 };
  // Two overlapping balls and a slab that touches the image's border.
  const auto inside = [](int i, int j, int k)
  {
    const auto ball = [&](double cx, double cy, double cz, double r)
    { return (i - cx) * (i - cx) + (j - cy) * (j - cy) + (k - cz) * (k - cz) <= r * r; };
    return ball(5, 5, 4, 4.2) || ball(9, 7, 5, 3.1) || (i >= 11 && j >= 2 && j <= 6 && k >= 1);
  };
  auto mask =
    TestImages::Make<float>(n[0], n[1], n[2], [&](int i, int j, int k) { return inside(i, j, k) ? 0.5 : 0.0; });
  mask->SetSpacing(TestImages::MakeVector(s[0], s[1], s[2]));
  const auto distance = VesselTreeComparison::ComputeDistanceToBackground(mask);

  int checked = 0;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i)
      {
        if (!inside(i, j, k))
        {
          continue;
        }
        double best = std::numeric_limits<double>::max();
        for (int z = -1; z <= n[2]; ++z)
          for (int y = -1; y <= n[1]; ++y)
            for (int x = -1; x <= n[0]; ++x)
            {
              const bool beyond = x < 0 || y < 0 || z < 0 || x >= n[0] || y >= n[1] || z >= n[2];
              if (beyond || !inside(x, y, z))
              {
                const double dx = (x - i) * s[0], dy = (y - j) * s[1], dz = (z - k) * s[2];
                best = std::min(best, std::sqrt(dx * dx + dy * dy + dz * dz));
              }
            }
        ASSERT_NEAR(distance->GetPixel(Index(i, j, k)), best, 1e-5) << i << " " << j << " " << k;
        ++checked;
      }
  EXPECT_GT(checked, 200);
  EXPECT_EQ(distance->GetPixel(Index(0, 0, 0)), 0.0f) << "background";

  auto empty = TestImages::Make<unsigned char>(3, 3, 3, [](int, int, int) { return 0; });
  EXPECT_THROW(VesselTreeComparison::ComputeDistanceToBackground(empty), itk::ExceptionObject);
}

/** A tube of radius 2.5 mm along x: on its axis the nearest background voxel
 * lies sqrt(8) mm away (brute force below), so a sample of diameter d is off by
 * |d - 2 sqrt(8)|; samples off the tube count their whole diameter. */
TEST(VesselTreeComparison, MedianDiameterErrorComparesWithTheMask)
{
  const auto tube = [](int, int j, int k) { return (j - 5) * (j - 5) + (k - 5) * (k - 5) <= 6.25; };
  const auto mask = TestImages::Make<unsigned char>(20, 11, 11, [&](int i, int j, int k) { return tube(i, j, k); });
  double axisDistance = std::numeric_limits<double>::max();
  for (int k = -1; k <= 11; ++k)
    for (int j = -1; j <= 11; ++j)
      if (!tube(0, j, k))
      {
        axisDistance = std::min(axisDistance, std::hypot(j - 5.0, k - 5.0));
      }

  const auto errorsMedian = [](std::vector<double> errors)
  {
    std::sort(errors.begin(), errors.end());
    const std::size_t m = errors.size() / 2;
    return errors.size() % 2 ? errors[m] : 0.5 * (errors[m - 1] + errors[m]);
  };
  for (const std::vector<float> & diameters :
       { std::vector<float>{ 5, 5, 6, 9, 2 }, std::vector<float>{ 5, 6, 9, 2 }, std::vector<float>{ 4.5f, -6 } })
  {
    std::vector<Element> elements;
    std::vector<double> expected;
    for (std::size_t e = 0; e < diameters.size(); ++e)
    {
      elements.push_back({ static_cast<float>(2 + 2 * e), 5.0f, 5.0f, diameters[e] });
      expected.push_back(std::fabs(std::fabs(diameters[e]) - 2.0 * axisDistance));
    }
    const auto tree = MakeTree({ { 1, -1, 2, 1, 1, true, elements } });
    EXPECT_NEAR(Compare(tree, tree, mask).medianDiameterError, errorsMedian(expected), 1e-5) << diameters.size();
  }
  const auto off = MakeTree({ { 1, -1, 2, 1, 1, true, { { 3.0f, 0.0f, 0.0f, 3.0f } } } });
  EXPECT_NEAR(Compare(off, off, mask).medianDiameterError, 3.0, 1e-6);

  // Voxels of 0.5 x 0.5 x 2 mm have a mean edge of 1 mm: the error keeps its value in mm.
  auto coarse = TestImages::Make<unsigned char>(20, 11, 11, [&](int i, int j, int k) { return tube(i, j, k); });
  coarse->SetSpacing(TestImages::MakeVector(0.5, 0.5, 4.0));
  const auto onAxis = MakeTree({ { 1, -1, 2, 1, 1, true, { { 5.0f, 2.5f, 20.0f, 1.5f } } } });
  // Nearest background from (10, 5, 5): (10, 5, 5 +- 3) is 12 mm away, (10, 5 +- 3, 5) 1.5 mm.
  EXPECT_NEAR(Compare(onAxis, onAxis, coarse).medianDiameterError, 1.5, 1e-6);
}

/** Children that start off their parent's centre line, in voxels of a grid of
 * 1 x 1 x 2 mm: a step along z counts one voxel per 2 mm. */
TEST(VesselTreeComparison, ChildOffsetsCountVoxels)
{
  struct Case
  {
    std::array<float, 3> start;
    double voxels;
  };
  const Case cases[] = { { { 10, 0, 0 }, 0.0 }, { { 10, 3, 0 }, 3.0 }, { { 10, 0, 4 }, 2.0 },
                         { { 45, 0, 0 }, 5.0 }, { { -3, 4, 0 }, 5.0 }, { { 12, 0, -2 }, 1.0 } };
  auto mask = TestImages::Make<unsigned char>(10, 10, 10, [](int i, int, int) { return i < 5; });
  mask->SetSpacing(TestImages::MakeVector(1.0, 1.0, 2.0));
  for (const Case & c : cases)
  {
    const auto tree =
      MakeTree({ { 1, -1, 2, 1, 1, true, Line({ 0, 0, 0 }, { 40, 0, 0 }, 2.0f) },
                 { 2, 0, 2, 1, 1, true, { { c.start[0], c.start[1], c.start[2], 1.0f }, { 50, 50, 50, 1.0f } } },
                 { 3, 0, 2, 1, 1, true, Line({ 20, 0, 0 }, { 20, 10, 0 }, 2.0f) } });
    EXPECT_NEAR(Compare(tree, tree, mask).largestChildOffset, c.voxels, 1e-6) << c.start[0] << " " << c.start[1];
  }
  const auto single = MakeTree({ { 1, -1, 2, 1, 1, true, Line({ 0, 0, 0 }, { 4, 0, 0 }, 2.0f) } });
  EXPECT_TRUE(std::isnan(Compare(single, single, mask).largestChildOffset)) << "no child vessel";
}

/** The first 400 vessels of a phantom's portal tree against vessels 200 to
 * 800 moved by (3, -2, 1) mm and a single point, by brute force over every
 * segment; with a very long reference step only the ends of each reference
 * polyline are sampled. */
TEST(VesselTreeComparison, CentreLineFiguresMatchBruteForce)
{
  const PhantomCase phantom = LiverPhantom::Generate(PhantomParameters{ 4, PhantomSize::Small });
  const auto polylines = [&](std::size_t from, std::size_t to, const std::array<double, 3> & shift)
  {
    std::vector<VesselTreeComparison::Polyline> lines;
    for (std::size_t v = from; v < to; ++v)
    {
      VesselTreeComparison::Polyline line;
      for (const PhantomSample & s : phantom.portal.vessels.at(v).samples)
      {
        // As the tree stores them, in float.
        line.push_back({ static_cast<float>(s.x) + shift[0],
                         static_cast<float>(s.y) + shift[1],
                         static_cast<float>(s.z) + shift[2] });
      }
      lines.push_back(line);
    }
    return lines;
  };
  PhantomTree portal;
  portal.vessels.assign(phantom.portal.vessels.begin(), phantom.portal.vessels.begin() + 400);
  const auto tree = PhantomData::ToVesselTree(portal);
  const auto treeLines = polylines(0, 400, { 0, 0, 0 });
  auto referenceLines = polylines(200, 800, { 3, -2, 1 });
  referenceLines.push_back({ { -20.0, 10.0, 0.0 } });

  const auto near =
    [](const std::array<double, 3> & p, const std::vector<VesselTreeComparison::Polyline> & lines, double tolerance)
  {
    for (const auto & line : lines)
    {
      for (std::size_t i = 0; i < line.size(); ++i)
      {
        const double * a = line[i].data();
        const double * b = line[std::min(i + 1, line.size() - 1)].data();
        if (SegmentDistance(p.data(), a, b) <= tolerance)
        {
          return true;
        }
      }
    }
    return false;
  };
  const double tolerance = 4.0;
  long samples = 0, nearReference = 0, ends = 0, covered = 0;
  for (const auto & line : treeLines)
  {
    for (const auto & p : line)
    {
      ++samples;
      nearReference += near(p, referenceLines, tolerance);
    }
  }
  for (const auto & line : referenceLines)
  {
    const std::size_t count = line.size() == 1 ? 1 : 2;
    for (std::size_t e = 0; e < count; ++e)
    {
      ++ends;
      covered += near(e == 0 ? line.front() : line.back(), treeLines, tolerance);
    }
  }
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree);
  comparison->SetReferencePolylines(referenceLines);
  comparison->SetMask(PhantomData::ToImage(phantom.volume, phantom.volume.portalMask));
  comparison->SetTolerance(tolerance);
  comparison->SetReferenceStep(1e9);
  comparison->Compute();
  const auto & f = comparison->GetFigures();
  EXPECT_EQ(f.samples, samples);
  EXPECT_DOUBLE_EQ(f.samplesNearReference, static_cast<double>(nearReference) / samples);
  EXPECT_DOUBLE_EQ(f.referenceNearTree, static_cast<double>(covered) / ends);
  // Neither figure is trivially 0 or 1 here.
  EXPECT_GT(f.samplesNearReference, 0.05);
  EXPECT_LT(f.samplesNearReference, 0.95);
  EXPECT_GT(f.referenceNearTree, 0.05);
  EXPECT_LT(f.referenceNearTree, 0.95);
}

TEST(VesselTreeComparison, RefusesWhatItCannotCompare)
{
  const auto mask = LMask();
  const auto tree = LTree(0);
  const auto expectRefused = [](const std::function<void(VesselTreeComparison *)> & setUp, const char * what)
  {
    auto comparison = VesselTreeComparison::New();
    setUp(comparison);
    EXPECT_THROW(comparison->Compute(), itk::ExceptionObject) << what;
  };
  expectRefused([&](VesselTreeComparison * c) { c->SetReference(tree), c->SetMask(mask); }, "no tree");
  expectRefused([&](VesselTreeComparison * c) { c->SetTree(tree), c->SetMask(mask); }, "no reference");
  expectRefused([&](VesselTreeComparison * c) { c->SetTree(tree), c->SetReference(tree); }, "no mask");
  const unsigned int flat[2] = { 4, 4 };
  auto flatMask = Image::New();
  flatMask->Initialize(MakePixelType<unsigned char>(), 2, flat);
  expectRefused([&](VesselTreeComparison * c) { c->SetTree(tree), c->SetReference(tree), c->SetMask(flatMask); },
                "2D mask");
  expectRefused([&](VesselTreeComparison * c)
                { c->SetTree(tree), c->SetReference(tree), c->SetMask(mask), c->SetTolerance(-1); },
                "negative tolerance");
  expectRefused([&](VesselTreeComparison * c)
                { c->SetTree(tree), c->SetReference(tree), c->SetMask(mask), c->SetReferenceStep(0); },
                "no reference step");

  // An empty mask and an empty reference leave their figures undefined.
  const auto empty = TestImages::Make<unsigned char>(5, 5, 5, [](int, int, int) { return 0; });
  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree);
  comparison->SetReferencePolylines({});
  comparison->SetMask(empty);
  comparison->Compute();
  EXPECT_DOUBLE_EQ(comparison->GetFigures().samplesInMask, 0.0);
  EXPECT_TRUE(std::isnan(comparison->GetFigures().samplesNearReference));
  EXPECT_TRUE(std::isnan(comparison->GetFigures().referenceNearTree));

  // The default tolerance follows the coarsest voxel edge.
  auto coarse = LMask();
  coarse->SetSpacing(TestImages::MakeVector(1.0, 1.5, 1.2));
  EXPECT_DOUBLE_EQ(Compare(tree, tree, coarse).tolerance, 3.0);
}

/** The real portal reference tree against the real portal masks: the reader
 * gives the tree the case's README describes, and the reference lies in its
 * own masks as far as a centre-line graph of the surface does (91 % of its
 * samples lie inside the surface). */
TEST(VesselTreeComparison, RealPortalReferenceAgainstItsMasks)
{
  for (const char * name : { "portal.vtp", "portal_mask.nii.gz", "portal_mask_05.nii.gz" })
  {
    if (!RealLiverCase::Has(name))
    {
      GTEST_SKIP() << "no shared example data at " << RealLiverCase::Path(name);
    }
  }
  const auto reference = RealLiverCase::ReadPortalTree();
  for (const auto & [name, voxel] :
       { std::make_pair("portal_mask.nii.gz", 1.0), std::make_pair("portal_mask_05.nii.gz", 0.5) })
  {
    const auto f = Compare(reference, reference, RealLiverCase::ReadImage(name));
    EXPECT_EQ(f.vessels, 66) << name;
    EXPECT_EQ(f.samples, 1391) << name;
    EXPECT_DOUBLE_EQ(f.samplesNearReference, 1.0) << name;
    EXPECT_DOUBLE_EQ(f.referenceNearTree, 1.0) << name;
    EXPECT_GE(f.samplesInMask, 0.9) << name;
    EXPECT_LE(f.largestChildOffset, 2.0 / voxel) << name << ": the graph's joined pieces lie within 2 mm";
  }
}
} // namespace
} // namespace vemo
