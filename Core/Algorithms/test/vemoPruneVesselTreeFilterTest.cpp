/*
 * Tests PruneVesselTreeFilter. The filter removes terminal branches whose relevance falls below a
 * threshold, 0.4 by default. Each input tree is cleaned as a copy into the output of the same
 * index, and the input trees keep every vessel. A missing first input stops the filter with a
 * warning and leaves its outputs without trees.
 */
#include <gtest/gtest.h>

#include "vemoLogCapture.h"
#include "vemoPruneVesselTreeFilter.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
/** Relevance = length of a terminal branch / parent's diameter at the branch:
 * vessel 2: 2 / 10 = 0.2 (goes at 0.4), vessel 3: 6 / 10 = 0.6 (stays). */
VesselTreeHandle
MakeFirstTree()
{
  return testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, { { 0, 0, 0, 10 }, { 10, 0, 0, 10 } } },
                               { 2, 0, 0, 1, 1, true, { { 10, 0, 0, 2 }, { 10, 2, 0, 2 } } },
                               { 3, 0, 0, 1, 1, true, { { 10, 0, 0, 2 }, { 10, 0, 6, 2 } } } });
}

/** Vessel 2: 1 / 1 = 1 (stays), vessel 3 without elements: 0 (goes). */
VesselTreeHandle
MakeSecondTree()
{
  return testtrees::MakeTree({ { 1, -1, 0, 1, 1, true, { { 0, 0, 0, 1 }, { 5, 0, 0, 1 } } },
                               { 2, 0, 0, 1, 1, true, { { 5, 0, 0, 1 }, { 5, 1, 0, 1 } } },
                               { 3, 0 } });
}

std::set<int>
Ids(const VesselTreeHandle & tree)
{
  std::set<int> ids;
  // Collects the id of every vessel the traversal visits; the parent argument is not used.
  VesselTreeTools::ForEachVessel(tree, [&ids](const Vessel & vessel, const Vessel *) { ids.insert(vessel.getId()); });
  return ids;
}

VesselTreeData::Pointer
InputOf(const VesselTreeHandle & tree)
{
  auto input = VesselTreeData::New();
  input->SetVesselTreeData(tree);
  return input;
}

TEST(PruneVesselTreeFilter, CleansACopyOfEveryInputIntoItsOwnOutput)
{
  const VesselTreeHandle first = MakeFirstTree();
  const VesselTreeHandle second = MakeSecondTree();
  auto filter = PruneVesselTreeFilter::New();
  EXPECT_STREQ(filter->GetNameOfClass(), "PruneVesselTreeFilter");
  // The default threshold is 0.4.
  EXPECT_FLOAT_EQ(filter->GetThreshold(), 0.4f);
  filter->SetInput(0, InputOf(first));
  filter->SetInput(1, InputOf(second));
  filter->Update();

  ASSERT_EQ(filter->GetNumberOfOutputs(), 2u);
  // In the first tree, vessel 2 (0.2) goes and vessel 3 (0.6) stays. In the second tree, vessel 3
  // (relevance 0) goes and vessel 2 (1.0) stays.
  EXPECT_EQ(Ids(filter->GetOutput(0)->GetVesselTreeData(0)), (std::set<int>{ 1, 3 }));
  EXPECT_EQ(Ids(filter->GetOutput(1)->GetVesselTreeData(0)), (std::set<int>{ 1, 2 }));
  // The inputs keep every vessel.
  EXPECT_EQ(Ids(first), (std::set<int>{ 1, 2, 3 }));
  EXPECT_EQ(Ids(second), (std::set<int>{ 1, 2, 3 }));
  // The output holds a different handle from the input, so pruning did not work in place.
  EXPECT_NE(filter->GetOutput(0)->GetVesselTreeData(0), first);

  // A threshold above both relevances of the first tree removes both branches.
  filter->SetThreshold(0.7f);
  // At 0.7, vessel 3's 0.6 is also below the threshold, leaving only the root.
  filter->Update();
  EXPECT_EQ(Ids(filter->GetOutput(0)->GetVesselTreeData(0)), (std::set<int>{ 1 }));
}

TEST(PruneVesselTreeFilter, AMissingInputStopsWithAWarning)
{
  LogCapture log;
  auto filter = PruneVesselTreeFilter::New();
  filter->SetInput(1, InputOf(MakeSecondTree()));
  filter->Update();
  // With only input 1 set, the missing input 0 gives the warning, and neither output gets a tree.
  EXPECT_TRUE(log.HasWarning("0'th input object is null!"));
  ASSERT_EQ(filter->GetNumberOfOutputs(), 2u);
  EXPECT_FALSE(filter->GetOutput(0)->GetVesselTreeData(0));
  EXPECT_FALSE(filter->GetOutput(1)->GetVesselTreeData(0));

  // Without any input the filter keeps its output and only warns.
  log.Clear();
  auto empty = PruneVesselTreeFilter::New();
  empty->Update();
  EXPECT_TRUE(log.HasWarning("0'th input object is null!"));
  // Without inputs the filter keeps its single default output.
  EXPECT_EQ(empty->GetNumberOfOutputs(), 1u);
}
} // namespace
} // namespace vemo
