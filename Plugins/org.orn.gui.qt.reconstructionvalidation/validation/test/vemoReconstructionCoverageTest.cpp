/*
 * Tests CheckCover, expected to give the percentage of CT points that are the closest CT point of
 * some reconstruction point lying less than 100 mm from it. Each CT point counts once however many
 * reconstruction points reach it. Fixed cases run on CT sets with consecutive and scattered point
 * indices, and a random case is compared with a brute-force search.
 */
#include <random>

#include <gtest/gtest.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPoints.h>

#include "vemoReconstructionCoverage.h"

namespace
{
// Builds a vtkPoints in the order given, ids 0, 1, 2 and so on.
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

/** A point set holding the points under the given indices (0, 1, 2 ... by default). */
vemo::PointSet::Pointer
CtPoints(const std::vector<std::array<double, 3>> & coordinates, std::vector<int> indices = {})
{
  auto pointSet = vemo::PointSet::New();
  for (size_t i = 0; i < coordinates.size(); ++i)
  {
    // Inserts under the given id rather than at the next free slot, so sparse ids can be tested;
    // when given, indices must be as long as coordinates.
    pointSet->InsertPoint(indices.empty() ? static_cast<int>(i) : indices[i], vemo::Point3D(coordinates[i].data()));
  }
  return pointSet;
}

TEST(CheckCover, FlagsClosestCtPointsWithinOneHundredMillimetres)
{
  const auto ct = CtPoints({ { 0, 0, 0 }, { 10, 0, 0 }, { 500, 0, 0 }, { 1000, 0, 0 } });
  // The same points under scattered indices give the same coverage.
  const auto scattered = CtPoints({ { 1000, 0, 0 }, { 0, 0, 0 }, { 500, 0, 0 }, { 10, 0, 0 } }, { 2, 9, 40, 1000000 });
  struct Case
  {
    std::vector<std::array<double, 3>> reconstruction;
    float coverage;
  };
  const Case cases[] = {
    { {}, 0.0f },
    { { { 1, 0, 0 }, { 2, 0, 0 } }, 25.0f }, // both hit the same CT point
    { { { 1, 0, 0 }, { 9, 0, 0 } }, 50.0f }, // two different CT points
    { { { 599.9, 0, 0 } }, 25.0f },          // 99.9 from its closest CT point
    { { { 600, 0, 0 } }, 0.0f },             // exactly 100: not below
    { { { 740, 0, 0 } }, 0.0f },             // closest is 1000, 240 away; 500 is not flagged
    { { { 0, 0, 0 }, { 10, 0, 0 }, { 500, 0, 1 }, { 1000, 0, -1 } }, 100.0f },
  };
  for (const Case & c : cases)
  {
    // Every case runs on both CT sets, so coverage must not depend on the index values or their
    // gaps.
    EXPECT_EQ(vemo::CheckCover(ct, Points(c.reconstruction)), c.coverage) << c.reconstruction.size() << " points";
    EXPECT_EQ(vemo::CheckCover(scattered, Points(c.reconstruction)), c.coverage)
      << c.reconstruction.size() << " points";
  }
}

TEST(CheckCover, ComputesPercentInSinglePrecision)
{
  const auto ct = CtPoints({ { 0, 0, 0 }, { 10, 0, 0 }, { 20, 0, 0 } });
  // One of three CT points covered: the result must equal 100 / 3 computed in float, exactly.
  EXPECT_EQ(vemo::CheckCover(ct, Points({ { 0, 0, 0 } })), 100.0f / 3.0f);
}

TEST(CheckCover, IsZeroForNoCtPoints)
{
  EXPECT_EQ(vemo::CheckCover(CtPoints({}), Points({ { 0, 0, 0 } })), 0.0f);
  // Both an empty point set and a null pointer give 0 instead of a division by zero CT points.
  EXPECT_EQ(vemo::CheckCover(nullptr, Points({ { 0, 0, 0 } })), 0.0f);
}

TEST(CheckCover, EqualsExhaustiveClosestPointSearch)
{
  std::mt19937 random(3);
  // Reconstruction coordinates span twice the CT range, so some points lie 100 mm or more from
  // every CT point.
  std::uniform_real_distribution<double> coordinate(-150.0, 150.0);
  std::vector<std::array<double, 3>> ct;
  auto reconstruction = vtkSmartPointer<vtkPoints>::New();
  for (int i = 0; i < 300; ++i)
  {
    ct.push_back({ coordinate(random), coordinate(random), coordinate(random) });
  }
  for (int i = 0; i < 40; ++i)
  {
    reconstruction->InsertNextPoint(coordinate(random) * 2.0, coordinate(random) * 2.0, coordinate(random) * 2.0);
  }
  std::vector<bool> flagged(300, false);
  for (vtkIdType i = 0; i < reconstruction->GetNumberOfPoints(); ++i)
  {
    // Index 0 starts as best and only a strictly smaller squared distance replaces it, so ties
    // keep the lower index.
    size_t best = 0;
    for (size_t j = 1; j < ct.size(); ++j)
    {
      if (vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct[j].data()) <
          vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct[best].data()))
      {
        best = j;
      }
    }
    // Squared distance against 100 squared avoids square roots; strictly less, matching the
    // exactly-100 case above.
    if (vtkMath::Distance2BetweenPoints(reconstruction->GetPoint(i), ct[best].data()) < 100.0 * 100.0)
    {
      flagged[best] = true;
    }
  }
  const long count = std::count(flagged.begin(), flagged.end(), true);
  // Keeps the random data away from both extremes, so the comparison is not trivial.
  ASSERT_GT(count, 3);
  ASSERT_LT(count, 40);
  // count * 100 becomes a float before dividing by 300 in float, and the result must match to the
  // last bit.
  EXPECT_EQ(vemo::CheckCover(CtPoints(ct), reconstruction), static_cast<float>(count * 100) / 300.0f);
}
} // namespace
