/*
 * Tests VesselTreeTypeToPointSetFilter on one five-vessel tree that MakeInput builds afresh for
 * each filter. The tests check which vessels each selection type and the visibility switch let
 * through, and that shared points appear once, sorted by z, then y, then x. They also check that
 * indices run without gaps, that no point is selected, that the bounds fit the points, and what
 * the log says. Further tests cover subsampling driven by std::rand, the range of the random
 * numbers, the point comparison and its warning, a run without input, and replacing the points on
 * a second update.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <tuple>

#include "vemoLogCapture.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTypeToPointSetFilter.h"

namespace vemo
{
namespace
{
using Filter = VesselTreeTypeToPointSetFilter;

/** Vessels of every type; 2 and 3 start at 1's end point, 4 repeats a point of 3.
 *  id type      visible active  elements (x, y, z)
 *  1  undefined yes     no      (0 0 0) (1 0 0)
 *  2  hepatic   yes     yes     (1 0 0) (1 2 0)
 *  3  portal    no      no      (1 0 0) (0 0 5) (3 1 -2)
 *  4  artery    yes     yes     (0 0 5) (2 1 5)
 *  5  bile duct yes     no      (9 9 9) */
VesselTreeData::Pointer
MakeInput()
{
  auto input = VesselTreeData::New();
  input->SetVesselTreeData(
    testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, { { 0, 0, 0, 1 }, { 1, 0, 0, 1 } } },
                          { 2, 0, 1, 1, 1, true, { { 1, 0, 0, 1 }, { 1, 2, 0, 1 } } },
                          { 3, 0, 2, 1, 1, false, { { 1, 0, 0, 1 }, { 0, 0, 5, 1 }, { 3, 1, -2, 1 } } },
                          { 4, 2, 3, 1, 1, true, { { 0, 0, 5, 1 }, { 2, 1, 5, 1 } } },
                          { 5, 0, 4, 1, 1, true, { { 9, 9, 9, 1 } } } }));
  // With multiple activation, picking 2 and then 4 gives the two active vessels that the table
  // lists.
  input->SetActivationMode(VesselTreeData::AM_Multiple);
  input->SetPickedVesselId(2);
  input->SetPickedVesselId(4);
  return input;
}

/** Points as (x, y, z) in the order of the output's indices. */
using Points = std::vector<std::array<double, 3>>;

Points
PointsOf(const PointSet * points)
{
  Points result;
  // Reads time step 0; the comparisons rely on the map yielding its entries in ascending id order.
  for (const auto & [id, data] : points->GetPointMap(0))
  {
    result.push_back({ data.position[0], data.position[1], data.position[2] });
  }
  return result;
}

TEST(VesselTreeTypeToPointSetFilter, CollectsTheSelectedVesselsPointsOnceInZYXOrder)
{
  // Expected points listed by hand in the order z, then y, then x.
  const std::array<double, 3> p000{ 0, 0, 0 }, p100{ 1, 0, 0 }, p120{ 1, 2, 0 }, p005{ 0, 0, 5 }, p31m2{ 3, 1, -2 },
    p215{ 2, 1, 5 }, p999{ 9, 9, 9 };
  struct Case
  {
    int selection;
    bool onlyVisible;
    Points expected;
  };
  // ST_All without the visibility filter: z = -2 comes first, (3 1 -2); then z = 0 with y = 0
  // before y = 2, (0 0 0) (1 0 0) (1 2 0); then z = 5 and z = 9. That makes 7 points, with (1 0 0)
  // kept once although vessels 1, 2 and 3 all hold it. Selections 6 and -1 name no type and give
  // nothing.
  const Case cases[] = {
    { Filter::ST_All, false, { p31m2, p000, p100, p120, p005, p215, p999 } },
    { Filter::ST_All, true, { p000, p100, p120, p005, p215, p999 } },
    { Filter::ST_Active, false, { p100, p120, p005, p215 } },
    { Filter::ST_Undefined, false, { p000, p100 } },
    { Filter::ST_HepaticVein, false, { p100, p120 } },
    { Filter::ST_PortalVein, false, { p31m2, p100, p005 } },
    { Filter::ST_PortalVein, true, {} },
    { Filter::ST_Artery, false, { p005, p215 } },
    { 6, false, {} },
    { -1, false, {} },
  };
  for (const Case & c : cases)
  {
    LogCapture log;
    auto filter = Filter::New();
    filter->SetSelectionType(c.selection);
    filter->SetOnlyVisible(c.onlyVisible);
    filter->SetInput(MakeInput());
    filter->Update();
    const PointSet * output = filter->GetOutput();
    EXPECT_EQ(PointsOf(output), c.expected) << "selection " << c.selection << " visible " << c.onlyVisible;
    // Indices 0..n-1 without gaps, all deselected.
    int expectedId = 0;
    // Ids must count 0, 1, 2, … in iteration order, so the first id is 0 and a gap fails at once.
    for (const auto & [id, data] : output->GetPointMap(0))
    {
      EXPECT_EQ(id, expectedId++);
      EXPECT_FALSE(data.selected);
    }
    // The point set's box is that of its own points, not of the whole tree.
    if (!c.expected.empty())
    {
      // Bounds come as (xmin, xmax, ymin, ymax, zmin, zmax), hence the indices 2·axis and 2·axis +
      // 1.
      const auto bounds = output->GetGeometry(0)->GetBounds();
      for (int axis = 0; axis < 3; ++axis)
      {
        double low = c.expected[0][axis], high = low;
        for (const auto & p : c.expected)
        {
          low = std::min(low, p[axis]);
          high = std::max(high, p[axis]);
        }
        EXPECT_DOUBLE_EQ(bounds[2 * axis], low) << "selection " << c.selection << " axis " << axis;
        EXPECT_DOUBLE_EQ(bounds[2 * axis + 1], high) << "selection " << c.selection << " axis " << axis;
      }
    }
    EXPECT_TRUE(log.HasLog("VesselTreeTypeToPointSetFilter::GenerateData()"));
    // The logged count must equal the expected number of points, so an empty selection must log 0.
    EXPECT_TRUE(log.HasLog("Number of stored points: " + std::to_string(c.expected.size())));
  }
}

// Reseeds std::rand before the expected draws and again before Update, so that both see the same
// sequence and a point i is kept exactly when its draw is at most the factor.
TEST(VesselTreeTypeToPointSetFilter, SubsamplingKeepsPointsWithTheRandomNumberAtMostTheFactor)
{
  const unsigned int seed = 20240611;
  const int n = 7; // points of the input with ST_All
  for (float factor : { 0.0f, 0.5f, 1.0f })
  {
    // The draws the filter will make, one per point in order.
    std::srand(seed);
    std::vector<int> expectedIds;
    for (int i = 0; i < n; ++i)
    {
      // rand() returns an int below 2^31, so the draw lies in [0, 1). A factor of 0 keeps only
      // draws of exactly 0, and a factor of 1 keeps all 7 points.
      if (std::rand() / 2147483648.0 <= factor)
      {
        expectedIds.push_back(i);
      }
    }
    auto filter = Filter::New();
    filter->SubsampleOn();
    filter->SetReductionFactor(factor);
    filter->SetInput(MakeInput());
    std::srand(seed);
    filter->Update();
    std::vector<int> ids;
    for (const auto & entry : filter->GetOutput()->GetPointMap(0))
    {
      ids.push_back(entry.first);
    }
    EXPECT_EQ(ids, expectedIds) << factor;
    if (factor == 1.0f)
    {
      EXPECT_EQ(ids.size(), static_cast<std::size_t>(n));
    }
  }
}

// Over 10000 draws every value must be at least 0 and below 1, and the largest must pass 0.9,
// which shows the values spread up towards 1.
TEST(VesselTreeTypeToPointSetFilter, RandomNumbersStayBelowOne)
{
  float largest = 0.0f;
  for (int i = 0; i < 10000; ++i)
  {
    const float r = Filter::GetRandomNumber();
    EXPECT_GE(r, 0.0f);
    largest = std::max(largest, r);
  }
  EXPECT_LT(largest, 1.0f);
  EXPECT_GT(largest, 0.9f);
}

TEST(VesselTreeTypeToPointSetFilter, OrderAndRefusals)
{
  LogCapture log;
  auto filter = Filter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "VesselTreeTypeToPointSetFilter");
  EXPECT_STREQ(VesselTreeToPointSetFilter::New()->GetNameOfClass(), "VesselTreeToPointSetFilter");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case
  {
    std::array<double, 3> a;
    std::array<double, 3> b;
    bool less;
  };
  // The z coordinate decides first, then y, then x. For example, (5 1 0) against (0 2 0) has equal
  // z, and y = 1 < 2 decides, so the answer is true. Equal points are not less.
  const Case cases[] = {
    { { 5, 5, 1 }, { 0, 0, 2 }, true }, { { 0, 0, 2 }, { 5, 5, 1 }, false }, { { 5, 1, 0 }, { 0, 2, 0 }, true },
    { { 1, 0, 0 }, { 2, 0, 0 }, true }, { { 2, 0, 0 }, { 1, 0, 0 }, false }, { { 1, 2, 3 }, { 1, 2, 3 }, false },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(filter->PointIsLess(Point3D(c.a.data()), Point3D(c.b.data())), c.less);
  }
  EXPECT_TRUE(log.Warnings().empty());
  // A NaN z fits none of the cases, so the test expects the answer false together with the
  // warning, while the valid cases above gave none.
  EXPECT_FALSE(filter->PointIsLess(Point3D(std::array<double, 3>{ 0, 0, nan }.data()), Point3D(0.0)));
  EXPECT_TRUE(log.HasWarning("The impossible happened!"));

  log.Clear();
  // No input has been set, so the update must only warn and leave step 0 without points.
  filter->Update();
  EXPECT_TRUE(log.HasWarning("the input vessel tree is NULL!"));
  EXPECT_EQ(filter->GetOutput()->GetSize(0), 0);
}

TEST(VesselTreeTypeToPointSetFilter, AnotherUpdateReplacesThePoints)
{
  auto filter = Filter::New();
  auto input = MakeInput();
  filter->SetInput(input);
  filter->Update();
  EXPECT_EQ(filter->GetOutput()->GetSize(0), 7);
  filter->SetSelectionType(Filter::ST_Artery);
  // The second update must replace the first run's 7 points with the artery's 2, not add them.
  filter->Update();
  EXPECT_EQ(PointsOf(filter->GetOutput()), (Points{ { 0, 0, 5 }, { 2, 1, 5 } }));
}
} // namespace
} // namespace vemo
