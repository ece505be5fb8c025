#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "vemoVesselTreeSteps.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using C = VesselClassification;

/** 1(2(3 4) 5(6)); vessel 3 is a hepatic vein in HS_MRI, the others portal
 * veins in S_II; all of status "Undefined resection status". */
VesselTreeHandle
MakeTree()
{
  return testtrees::MakeTree({ { 1, -1, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                               { 2, 0, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                               { 3, 1, C::VT_HepaticVein, C::HS_MRI, C::RS_Undefined },
                               { 4, 1, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                               { 5, 0, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                               { 6, 4, C::VT_PortalVein, C::S_II, C::RS_Undefined } });
}

struct Classes
{
  int type;
  int segment;
  int status;
  bool active;
  bool
  operator==(const Classes & o) const
  {
    return type == o.type && segment == o.segment && status == o.status && active == o.active;
  }
};

std::map<int, Classes>
ClassesOf(const VesselTreeHandle & tree)
{
  std::map<int, Classes> classes;
  VesselTreeTools::ForEachVessel(
    tree,
    [&](const Vessel & v, const Vessel *)
    {
      const VesselProperties & p = v.getProperties();
      classes[v.getId()] = { p.getBloodVesselType(), p.getSegment(), p.getResectionStatus(), p.isActive() };
    });
  return classes;
}

/** The ids whose status became "To be resected". */
std::set<int>
ToBeResected(const VesselTreeHandle & tree)
{
  std::set<int> ids;
  for (const auto & [id, c] : ClassesOf(tree))
  {
    if (c.status == C::RS_ToBeResected)
    {
      ids.insert(id);
    }
  }
  return ids;
}

TEST(VesselTreeStepsClassify, SelectsTheListedVesselsAndTheirSubtrees)
{
  struct Case
  {
    std::vector<int> ids;
    bool subtree;
    std::set<int> expected;
  };
  const Case cases[] = {
    { { 4 }, false, { 4 } },
    { { 4, 4 }, false, { 4 } },
    { { 4, 6, 1 }, false, { 1, 4, 6 } },
    { { 2 }, true, { 2, 3, 4 } },
    // A vessel inside an earlier subtree stays selected; a later ancestor adds its subtree.
    { { 2, 3 }, true, { 2, 3, 4 } },
    { { 3, 2 }, true, { 2, 3, 4 } },
    { { 2, 5 }, true, { 2, 3, 4, 5, 6 } },
    { { 3 }, true, { 3 } },
  };
  VesselTreeSteps::Classification toBeResected;
  toBeResected.status = C::RS_ToBeResected;
  for (const Case & c : cases)
  {
    const VesselTreeHandle tree = MakeTree();
    const auto result = VesselTreeSteps::Classify(tree, c.ids, c.subtree, toBeResected);
    EXPECT_EQ(ToBeResected(result.tree), c.expected) << c.ids.front() << " " << c.subtree;
    EXPECT_EQ(result.selected, c.expected.size());
    EXPECT_EQ(result.withStatus, c.expected.size());
    // The given tree is not changed, and nothing stays selected.
    EXPECT_TRUE(ToBeResected(tree).empty());
    EXPECT_TRUE(testtrees::ActiveIds(result.tree).empty());
  }
}

TEST(VesselTreeStepsClassify, SegmentsAndTypesFollowTheRulesOfTheClassification)
{
  // Segment S_V on 2's subtree: the portal veins 2 and 4 take it, the hepatic
  // vein 3 keeps HS_MRI.
  VesselTreeSteps::Classification segment;
  segment.segment = C::S_V;
  auto result = VesselTreeSteps::Classify(MakeTree(), { 2 }, true, segment);
  auto classes = ClassesOf(result.tree);
  EXPECT_EQ(classes.at(2), (Classes{ C::VT_PortalVein, C::S_V, C::RS_Undefined, false }));
  EXPECT_EQ(classes.at(3), (Classes{ C::VT_HepaticVein, C::HS_MRI, C::RS_Undefined, false }));
  EXPECT_EQ(classes.at(4), (Classes{ C::VT_PortalVein, C::S_V, C::RS_Undefined, false }));
  EXPECT_EQ(classes.at(1), (Classes{ C::VT_PortalVein, C::S_II, C::RS_Undefined, false }));
  EXPECT_EQ(result.selected, 3u);
  EXPECT_EQ(result.withSegment, 2u);

  // Type, segment and status at once on 5's subtree: the portal segment S_II
  // goes with the new type, then the hepatic segment is taken.
  VesselTreeSteps::Classification all;
  all.type = C::VT_HepaticVein;
  all.segment = C::HS_LS;
  all.status = C::RS_AreaAtRisk;
  result = VesselTreeSteps::Classify(MakeTree(), { 5 }, true, all);
  classes = ClassesOf(result.tree);
  for (int id : { 5, 6 })
  {
    EXPECT_EQ(classes.at(id), (Classes{ C::VT_HepaticVein, C::HS_LS, C::RS_AreaAtRisk, false })) << id;
  }
  EXPECT_EQ(classes.at(4), (Classes{ C::VT_PortalVein, C::S_II, C::RS_Undefined, false }));
  EXPECT_EQ(result.withType, 2u);
  EXPECT_EQ(result.withSegment, 2u);
  EXPECT_EQ(result.withStatus, 2u);
}

/** The ids of the vessel and everything below it, by walking the whole tree
 * and following each vessel's parents up to the root. */
std::set<int>
SubtreeByWalk(const VesselTreeHandle & tree, int top)
{
  std::map<int, int> parentOf;
  VesselTreeTools::ForEachVessel(
    tree, [&](const Vessel & v, const Vessel * parent) { parentOf[v.getId()] = parent ? parent->getId() : -1; });
  std::set<int> below;
  for (const auto & [id, parent] : parentOf)
  {
    for (int up = id; up != -1; up = parentOf.at(up))
    {
      if (up == top)
      {
        below.insert(id);
        break;
      }
    }
  }
  return below;
}

/** The workbench's path (a selection in a data object, classified in place
 * with undo and redo states) and the command line's path (ids) classify the
 * same vessels, for inner vessels, leaves and the root, with and without
 * their subtrees. */
TEST(VesselTreeStepsClassify, TheSelectionPathAndTheIdPathAgreeAndUndoRestoresTheSelection)
{
  struct Case
  {
    std::vector<int> selection;
    bool subtree;
  };
  const Case cases[] = {
    { { 2 }, true }, { { 5 }, true },  { { 2, 6 }, true },  { { 1 }, true },
    { { 3 }, true }, { { 2 }, false }, { { 4, 5 }, false },
  };
  for (const Case & c : cases)
  {
    std::set<int> expected;
    for (const int id : c.selection)
    {
      const std::set<int> below = c.subtree ? SubtreeByWalk(MakeTree(), id) : std::set<int>{ id };
      expected.insert(below.begin(), below.end());
    }
    VesselTreeSteps::Classification classification;
    classification.status = C::RS_ToBeResected;

    auto data = VesselTreeData::New();
    data->SetVesselTreeData(MakeTree(), 0);
    const auto original = data->GetClassifications(0);
    data->RestoreSelection(c.selection.front(), c.selection, 0);
    const auto classified = VesselTreeSteps::ClassifySelection(data, c.subtree, classification);
    EXPECT_EQ(ToBeResected(data->GetVesselTreeData(0)), expected) << c.selection.front() << " " << c.subtree;
    EXPECT_EQ(classified.selected, expected.size());
    EXPECT_EQ(classified.withStatus, expected.size());
    EXPECT_TRUE(data->GetActiveVesselIds(0).empty()) << "classifying ends the selection";
    EXPECT_EQ(data->GetActivationMode(0), VesselTreeData::AM_Single) << "the pick mode stays";

    const auto byIds = VesselTreeSteps::Classify(MakeTree(), c.selection, c.subtree, classification);
    EXPECT_EQ(ToBeResected(byIds.tree), expected) << "the command line's path";
    EXPECT_EQ(byIds.selected, classified.selected);

    // Undo puts back every classification and the user's selection; redo
    // classifies again without a selection.
    data->ExecuteOperation(classified.MakeUndo().get());
    EXPECT_TRUE(ToBeResected(data->GetVesselTreeData(0)).empty());
    std::vector<int> sorted = c.selection;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(data->GetActiveVesselIds(0), sorted);
    EXPECT_EQ(data->GetPickedVesselId(0), c.selection.front());
    ASSERT_EQ(data->GetClassifications(0).size(), original.size());
    data->ExecuteOperation(classified.MakeRedo().get());
    EXPECT_EQ(ToBeResected(data->GetVesselTreeData(0)), expected);
    EXPECT_TRUE(data->GetActiveVesselIds(0).empty());
  }
}

TEST(VesselTreeStepsClassify, RefusesUnknownIdsAndEmptyLists)
{
  VesselTreeSteps::Classification status;
  status.status = C::RS_ToBeResected;
  EXPECT_THROW(VesselTreeSteps::Classify(MakeTree(), { 2, 99 }, false, status), std::invalid_argument);
  EXPECT_THROW(VesselTreeSteps::Classify(MakeTree(), {}, false, status), std::invalid_argument);
  EXPECT_THROW(VesselTreeSteps::Classify(VesselTreeHandle(), { 1 }, false, status), std::runtime_error);
  // The selection path: nothing selected, no data.
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(MakeTree(), 0);
  const auto before = data->GetClassifications(0);
  EXPECT_THROW(VesselTreeSteps::ClassifySelection(data, true, status), std::invalid_argument);
  EXPECT_EQ(data->GetClassifications(0).size(), before.size());
  EXPECT_TRUE(ToBeResected(data->GetVesselTreeData(0)).empty()) << "a refused call changes nothing";
  EXPECT_THROW(VesselTreeSteps::ClassifySelection(nullptr, false, status), std::invalid_argument);
}
} // namespace
} // namespace vemo
