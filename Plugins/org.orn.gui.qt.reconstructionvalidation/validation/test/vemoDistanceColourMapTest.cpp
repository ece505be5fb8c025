#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "vemoDistanceColourMap.h"

namespace
{
using Map = vemo::DistanceColourMap;

TEST(DistanceColourMap, RunsFromGreenOverYellowToRed)
{
  struct Case
  {
    double distance;
    double scale;
    Map::Colour colour;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
    { 0.0, 4.0, { 0, 200, 0 } },   // green at 0
    { 2.0, 4.0, { 255, 220, 0 } }, // yellow at half the scale
    { 4.0, 4.0, { 220, 0, 0 } },   // red at the top
    { 40.0, 4.0, { 220, 0, 0 } },  // and beyond
    { 1.0, 4.0, { 128, 210, 0 } }, // a quarter: halfway from green to yellow (127.5 rounds up)
    { 3.0, 4.0, { 238, 110, 0 } }, // three quarters: halfway from yellow to red (237.5 rounds up)
    { -1.0, 4.0, { 0, 200, 0 } },  // a negative distance counts as 0
    { nan, 4.0, { 0, 200, 0 } },   { 1.0, 0.0, { 0, 200, 0 } }, // an unusable scale colours everything green
    { 1.0, -2.0, { 0, 200, 0 } },  { 1.0, nan, { 0, 200, 0 } }, { 1.0, inf, { 0, 200, 0 } },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(Map::ColourOf(c.distance, c.scale), c.colour) << c.distance << " on " << c.scale;
  }
  // The reference's blue is no colour of the scale: blue is 0 on every scale colour.
  EXPECT_GT(Map::ReferenceColour[2], 0.9f);
}

TEST(DistanceColourMap, ScaleTopIsTheRoundedUp95thPercentile)
{
  std::vector<double> hundred;
  for (int i = 1; i <= 100; ++i)
  {
    hundred.push_back(i * 0.01); // 0.01 .. 1.00 mm, 95th percentile 0.95
  }
  std::vector<double> withOutliers(95, 0.3);
  withOutliers.insert(withOutliers.end(), 5, 80.0); // 5 % gross outliers stay off the scale
  struct Case
  {
    std::vector<double> distances;
    double top;
  };
  const Case cases[] = {
    { hundred, 1.0 },      { withOutliers, 0.5 }, { { 2.0 }, 2.0 },
    { { 2.1 }, 5.0 },      { { 0.3 }, 0.5 },      { { 7.0, 3.0 }, 10.0 },
    { { 0.0, 0.0 }, 1.0 }, { {}, 1.0 },           { { std::numeric_limits<double>::quiet_NaN(), 0.15 }, 0.2 },
  };
  for (const Case & c : cases)
  {
    EXPECT_DOUBLE_EQ(Map::ScaleMaximum(c.distances), c.top) << c.distances.size() << " distances";
  }
}

TEST(DistanceColourMap, ColoursOnePointPerDistance)
{
  const auto colours = Map::ColourPoints({ 0.0, 5.0, 10.0 }, 10.0);
  ASSERT_EQ(colours->GetNumberOfTuples(), 3);
  ASSERT_EQ(colours->GetNumberOfComponents(), 3);
  EXPECT_STREQ(colours->GetName(), "distance colours");
  const unsigned char expected[3][3] = { { 0, 200, 0 }, { 255, 220, 0 }, { 220, 0, 0 } };
  for (int i = 0; i < 3; ++i)
  {
    for (int c = 0; c < 3; ++c)
    {
      EXPECT_EQ(colours->GetValue(3 * i + c), expected[i][c]) << i << " " << c;
    }
  }
}
} // namespace
