/*
 * Tests for vemo::CheckCover(ct, reconstruction), which returns, as a float percentage, the share
 * of CT points that are the closest CT point to at least one reconstruction point less than 100
 * away. Hand-made cases on a line fix the rules for duplicates, the strict limit and the
 * nearest-neighbour choice. A randomized case compares the result with a brute-force search
 * written out in the test.
 */
#include <random>

#include <gtest/gtest.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>

#include "vemoReconstructionCoverage.h"

namespace
{
// Copies the given coordinates into a new vtkPoints, in order.
vtkSmartPointer<vtkPoints>
Points(const std::vector<std::array<double, 3>> & coordinates)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  for (const auto & p : coordinates)
  {
    points->InsertNextPoint(p.data());
  }
  return points;
}

TEST(CheckCover, FlagsClosestCtPointsWithinOneHundredMillimetres)
{
  const auto ct = Points({ { 0, 0, 0 }, { 10, 0, 0 }, { 500, 0, 0 }, { 1000, 0, 0 } });
  struct Case
  {
    std::vector<std::array<double, 3>> reconstruction;
    float coverage;
  };
  // Each CT point counts once, so two hits on the point at 0 give 1 of 4, or 25. 599.9 is 99.9
  // from 500, so it counts, but 600 is exactly 100 and does not. 740 is 240 from 500 and 260 from
  // 1000, so nothing counts.
  const Case cases[] = {
    { {}, 0.0f },
    { { { 1, 0, 0 }, { 2, 0, 0 } }, 25.0f },              // both hit the same CT point
    { { { 1, 0, 0 }, { 9, 0, 0 } }, 50.0f },              // two different CT points
    { { { 599.9, 0, 0 } }, 25.0f },                       // 99.9 from its closest CT point
    { { { 600, 0, 0 } }, 0.0f },                          // exactly 100: not below
    { { { 740, 0, 0 } }, 0.0f },                          // closest is 1000, 240 away; 500 is not flagged
    { { { 0, 0, 0 }, { 10, 0, 0 }, { 500, 0, 1 }, { 1000, 0, -1 } }, 100.0f },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(vemo::CheckCover(ct, Points(c.reconstruction)), c.coverage) << c.reconstruction.size() << " points";
  }
}

TEST(CheckCover, ComputesPercentInSinglePrecision)
{
  const auto ct = Points({ { 0, 0, 0 }, { 10, 0, 0 }, { 20, 0, 0 } });
  // One of three CT points is covered. The exact comparison requires the division to be done in
  // float, giving 100.0f / 3.0f rather than a rounded double.
  EXPECT_EQ(vemo::CheckCover(ct, Points({ { 0, 0, 0 } })), 100.0f / 3.0f);
}

TEST(CheckCover, IsZeroForNoCtPoints)
{
  // An empty or null CT set gives 0 instead of a division by zero.
  EXPECT_EQ(vemo::CheckCover(Points({}), Points({ { 0, 0, 0 } })), 0.0f);
  EXPECT_EQ(vemo::CheckCover(nullptr, Points({ { 0, 0, 0 } })), 0.0f);
}

TEST(CheckCover, EqualsExhaustiveClosestPointSearch)
{
  // A fixed seed keeps the random points, and so the expected count, the same on every run.
  std::mt19937 random(3);
  std::uniform_real_distribution<double> coordinate(-150.0, 150.0);
  auto ct = vtkSmartPointer<vtkPoints>::New();
  auto reconstruction = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 300; ++i)
  {
    ct->InsertNextPoint(coordinate(random), coordinate(random), coordinate(random));
  }
  for (int i = 0; i < 40; ++i)
  {
    // Doubling the range to about ±300 puts some reconstruction points more than 100 from every CT
    // point.
    reconstruction->InsertNextPoint(coordinate(random) * 2.0, coordinate(random) * 2.0, coordinate(random) * 2.0);
  }
  std::vector<bool> flagged(300, false);
  for (vtkIdType i = 0; i < reconstruction->GetNumberOfPoints(); ++i)
  {
    // The strict less-than below keeps the lowest index on ties.
    vtkIdType best = 0;
    for (vtkIdType j = 1; j < ct->GetNumberOfPoints(); ++j)
    {
      if (vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct->GetPoint(j)) <
          vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct->GetPoint(best)))
      {
        best = j;
      }
    }
    // Squared distances are compared with 100², which gives the same test as distance < 100
    // without a square root.
    if (vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct->GetPoint(best)) < 100.0 * 100.0)
    {
      flagged[best] = true;
    }
  }
  const long count = std::count(flagged.begin(), flagged.end(), true);
  // These bounds make sure the random data exercises both covered and uncovered CT points. The
  // count can be at most 40, one per reconstruction point.
  ASSERT_GT(count, 3);
  ASSERT_LT(count, 40);
  // The count is multiplied by 100 as an integer and then divided in float, matching the
  // single-precision result.
  EXPECT_EQ(vemo::CheckCover(ct, reconstruction), static_cast<float>(count * 100) / 300.0f);
}
} // namespace
