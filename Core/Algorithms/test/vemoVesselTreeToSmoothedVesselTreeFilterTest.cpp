#include <gtest/gtest.h>

#include <cmath>

#include "vemoLogCapture.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeToSmoothedVesselTreeFilter.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using Samples = std::vector<std::array<float, 4>>;

VesselTreeData::Pointer
InputOf(const VesselTreeHandle & tree)
{
  auto input = VesselTreeData::New();
  input->SetVesselTreeData(tree);
  return input;
}

/** The tree of the input smoothed by the filter with that many passes. */
VesselTreeHandle
Smoothed(const VesselTreeHandle & tree, unsigned int iterations)
{
  auto filter = VesselTreeToSmoothedVesselTreeFilter::New();
  filter->SetNumberOfIterations(iterations);
  filter->SetInput(InputOf(tree));
  filter->Update();
  return filter->GetOutput()->GetVesselTreeData(0);
}

/** x, y, z, diameter of every element of the vessel with that id. */
Samples
SamplesOf(const VesselTreeHandle & tree, int id)
{
  Samples samples;
  const VesselHandle vessel = testtrees::FindVessel(tree, id);
  for (auto e = vessel->elementsBegin(); e != vessel->elementsEnd(); ++e)
  {
    samples.push_back({ e->x, e->y, e->z, e->diameter });
  }
  return samples;
}

/** One vessel with these samples. */
VesselTreeHandle
OneVessel(const Samples & samples)
{
  return testtrees::MakeTree({ { 1, -1, 2, 1, 1, true, samples } });
}

std::vector<float>
Diameters(const Samples & samples)
{
  std::vector<float> diameters;
  for (const auto & s : samples)
  {
    diameters.push_back(s[3]);
  }
  return diameters;
}

TEST(VesselTreeToSmoothedVesselTreeFilter, SmoothsDiametersWithTheBinomialKernel)
{
  struct Case
  {
    const char * what;
    std::vector<float> diameters;
    unsigned int iterations;
    std::vector<float> expected;
  };
  // A single spike of 8 spreads as 8 x (1 2 1)/4 and then 8 x (1 4 6 4 1)/16
  // while it does not reach the ends.
  const Case cases[] = {
    { "1 5 1, one pass", { 1, 5, 1 }, 1, { 1, 3, 1 } },
    { "1 5 1, two passes", { 1, 5, 1 }, 2, { 1, 2, 1 } },
    { "spike, one pass", { 0, 0, 0, 8, 0, 0, 0 }, 1, { 0, 0, 2, 4, 2, 0, 0 } },
    { "spike, two passes", { 0, 0, 0, 8, 0, 0, 0 }, 2, { 0, 0.5f, 2, 3, 2, 0.5f, 0 } },
    { "two samples", { 3, 9 }, 7, { 3, 9 } },
    { "one sample", { 4 }, 3, { 4 } },
    { "no pass", { 1, 5, 1 }, 0, { 1, 5, 1 } },
  };
  for (const Case & c : cases)
  {
    Samples samples;
    for (std::size_t i = 0; i < c.diameters.size(); ++i)
    {
      samples.push_back({ static_cast<float>(i), 0, 0, c.diameters[i] });
    }
    EXPECT_EQ(Diameters(SamplesOf(Smoothed(OneVessel(samples), c.iterations), 1)), c.expected) << c.what;
  }
}

TEST(VesselTreeToSmoothedVesselTreeFilter, StraightVesselsStayStraightAndEndsStay)
{
  // Unevenly spaced samples on the line p(t) = a + t d: smoothing moves them
  // along the line only; evenly spaced samples do not move at all.
  const std::array<float, 3> a{ 1, -2, 3 };
  const std::array<float, 3> d{ 2, 1, -2 }; // length 3
  for (bool even : { true, false })
  {
    Samples samples;
    for (int i = 0; i < 9; ++i)
    {
      const float t = even ? static_cast<float>(i) : static_cast<float>(i * i) / 8.0f;
      samples.push_back({ a[0] + t * d[0], a[1] + t * d[1], a[2] + t * d[2], 2 });
    }
    const Samples result = SamplesOf(Smoothed(OneVessel(samples), 5), 1);
    ASSERT_EQ(result.size(), samples.size());
    EXPECT_EQ(result.front(), samples.front());
    EXPECT_EQ(result.back(), samples.back());
    for (std::size_t i = 0; i < result.size(); ++i)
    {
      // Distance from the line: |(p - a) x d| / |d|.
      const double p[3] = { result[i][0] - a[0], result[i][1] - a[1], result[i][2] - a[2] };
      const double cross[3] = { p[1] * d[2] - p[2] * d[1], p[2] * d[0] - p[0] * d[2], p[0] * d[1] - p[1] * d[0] };
      EXPECT_NEAR(std::sqrt(cross[0] * cross[0] + cross[1] * cross[1] + cross[2] * cross[2]) / 3.0, 0.0, 1e-4)
        << (even ? "even " : "uneven ") << i;
      if (even)
      {
        for (int k = 0; k < 3; ++k)
        {
          EXPECT_NEAR(result[i][k], samples[i][k], 1e-5) << i;
        }
      }
    }
  }
}

TEST(VesselTreeToSmoothedVesselTreeFilter, ZigZagConvergesToTheLineBetweenItsEnds)
{
  // y alternates +1/-1 along x; the limit of repeated smoothing with fixed
  // ends is the straight line between the ends (here y = 1 - 2 x / 11).
  Samples samples;
  for (int i = 0; i <= 11; ++i)
  {
    samples.push_back({ static_cast<float>(i), i % 2 == 0 ? 1.0f : -1.0f, 0, 1 });
  }
  const auto deviation = [](const Samples & s)
  {
    double largest = 0.0;
    for (std::size_t i = 0; i < s.size(); ++i)
    {
      largest = std::max(largest, std::fabs(s[i][1] - (1.0 - 2.0 * s[i][0] / 11.0)));
    }
    return largest;
  };
  double previous = deviation(samples);
  for (unsigned int passes : { 1u, 4u, 16u, 64u, 256u, 1024u })
  {
    const double now = deviation(SamplesOf(Smoothed(OneVessel(samples), passes), 1));
    EXPECT_LE(now, previous) << passes;
    previous = now;
  }
  EXPECT_LT(previous, 1e-5);
}

TEST(VesselTreeToSmoothedVesselTreeFilter, DiametersAreSmoothedLikeCoordinates)
{
  // Diameter equal to x at every sample: after smoothing it still is.
  Samples samples;
  for (int i = 0; i < 12; ++i)
  {
    const float x = static_cast<float>((i * 7) % 5 + i);
    samples.push_back({ x, static_cast<float>(i % 3), 0, x });
  }
  for (const auto & s : SamplesOf(Smoothed(OneVessel(samples), 3), 1))
  {
    EXPECT_FLOAT_EQ(s[3], s[0]);
  }
}

TEST(VesselTreeToSmoothedVesselTreeFilter, SmoothsACopyOfEveryVessel)
{
  const Samples bent{ { 0, 0, 0, 2 }, { 4, 4, 0, 6 }, { 8, 0, 0, 2 } };
  const VesselTreeHandle tree = testtrees::MakeTree(
    { { 1, -1, 2, 1, 1, true, bent }, { 2, 0, 2, 1, 1, false, bent }, { 3, 1, 2, 1, 1, true, bent } });
  VesselTreeTools::ForEachVessel(tree,
                                 [](const Vessel & vessel, const Vessel *)
                                 {
                                   for (auto & e : const_cast<Vessel &>(vessel).getElementsList())
                                   {
                                     e.tag = 17;
                                   }
                                 });
  auto input = InputOf(tree);
  input->SetActivationMode(VesselTreeData::AM_SubTree, 0);
  input->SetPickedVesselId(2, 0);

  auto filter = VesselTreeToSmoothedVesselTreeFilter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "VesselTreeToSmoothedVesselTreeFilter");
  EXPECT_EQ(filter->GetNumberOfIterations(), 2u);
  filter->SetInput(input);
  filter->Update();
  VesselTreeData * output = filter->GetOutput();
  const VesselTreeHandle result = output->GetVesselTreeData(0);
  ASSERT_TRUE(result);
  EXPECT_NE(result, tree);

  // Two passes: the middle sample goes 4 -> 2 -> 1 in y, 6 -> 4 -> 3 in diameter.
  const Samples expected{ { 0, 0, 0, 2 }, { 4, 1, 0, 3 }, { 8, 0, 0, 2 } };
  for (int id : { 1, 2, 3 })
  {
    EXPECT_EQ(SamplesOf(result, id), expected) << id;
    EXPECT_EQ(SamplesOf(tree, id), bent) << "input changed, vessel " << id;
    for (const VesselElement & e : testtrees::FindVessel(result, id)->getElementsList())
    {
      EXPECT_EQ(e.tag, 17u);
    }
  }
  // Classification, activation mode and the pick go over to the output.
  EXPECT_FALSE(testtrees::FindVessel(result, 2)->getProperties().isVisible());
  EXPECT_EQ(output->GetActivationMode(0), VesselTreeData::AM_SubTree);
  EXPECT_EQ(output->GetPickedVesselId(0), 2);
  EXPECT_EQ(testtrees::ActiveIds(result), (std::set<int>{ 2, 3 }));
}

TEST(VesselTreeToSmoothedVesselTreeFilter, WarnsWithoutInput)
{
  LogCapture log;
  auto filter = VesselTreeToSmoothedVesselTreeFilter::New();
  filter->Update();
  EXPECT_TRUE(log.HasWarning("input object is null!"));
  EXPECT_FALSE(filter->GetOutput()->GetVesselTreeData(0));
}
} // namespace
} // namespace vemo
