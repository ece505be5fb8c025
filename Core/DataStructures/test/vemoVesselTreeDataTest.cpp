/*
 * Tests VesselTreeData, which keeps one vessel tree per time step together with an id map, a
 * picked id and an activation mode for each step. Each test builds small trees with the test-tree
 * helpers and hands them over with SetVesselTreeData. It then checks id lookups, how picks and
 * toggles activate vessels under each mode, bulk classification and visibility setters,
 * ExecuteOperation, warnings and the topology and attribute stamps. Activation is read back from
 * the tree's own vessel properties through ActiveIds, so the tests check what the data object did
 * to the tree itself. Parameterised suites cover the activation modes and the misuse cases, with
 * LogCapture collecting the warnings.
 */
#include <functional>

#include <gtest/gtest.h>

#include "vemoLogCapture.h"
#include "vemoVesselGraphOperation.h"
#include "vemoVesselTreeClassificationOperation.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeGeometry3D.h"
#include "vemoVesselTreeOperation.h"
#include "vemoVesselTreeSelectionOperation.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using testtrees::ActiveIds;
using testtrees::FindVessel;
using testtrees::MakeSmallTree;
using testtrees::MakeTree;
using Data = VesselTreeData;

// Path that the data object's warnings carry after "WARNING: In "; tests search for it to tell
// those warnings apart from any others in the capture.
const char * const DataSource = "Core/DataStructures/vemoVesselTreeData";

/** A data object holding R(A(A1 A2) B) (ids 1 to 5) at time step 0. */
class VesselTreeDataFixture : public ::testing::Test
{
protected:
  // Builds the five-vessel tree anew for each test and stores it at time step 0, so each test
  // starts with no vessel active, since storing a tree clears its active flags.
  void
  SetUp() override
  {
    tree = MakeSmallTree();
    data->SetVesselTreeData(tree, 0);
  }

  // Sets active flags straight in the tree, bypassing the data object, so prior activation can be
  // arranged without touching the pick or the mode. Each id must be in the tree, as the result of
  // FindVessel is used without a null test.
  void
  Activate(const std::set<int> & ids)
  {
    for (int id : ids)
    {
      FindVessel(tree, id)->getProperties().setActive(true);
    }
  }

  // The data object holds the same handle as tree at step 0, so edits made through tree are seen
  // by data without another call.
  Data::Pointer data = Data::New();
  VesselTreeHandle tree;
};

// A new object already has one time step, but holds no tree there and so is not initialized; steps
// outside 0..0, such as -1 and 1, give a null tree instead of failing.
TEST(VesselTreeData, NewObjectHasOneEmptyTimeStep)
{
  auto data = Data::New();
  EXPECT_STREQ(data->GetNameOfClass(), "VesselTreeData");
  // ErrorId is the largest 32-bit int; it marks "no vessel picked" and is what failed id queries
  // return.
  EXPECT_EQ(Data::ErrorId, 2147483647);
  EXPECT_EQ(data->GetTimeSteps(), 1u);
  EXPECT_EQ(data->GetPickedVesselId(0), 2147483647);
  EXPECT_EQ(data->GetActivationMode(0), Data::AM_Single);
  EXPECT_FALSE(data->IsInitialized());
  EXPECT_TRUE(data->GetVesselTreeData(0).isNull());
  EXPECT_TRUE(data->GetVesselTreeData(-1).isNull());
  EXPECT_TRUE(data->GetVesselTreeData(1).isNull());
  // The classifications are reachable through the data object.
  EXPECT_EQ(Data::VT_PortalVein, 2);
  EXPECT_EQ(Data::GetNameOfSegmentType(Data::S_II), "S_II");
}

TEST(VesselTreeData, SetTreeBeyondTheTimeStepsGrowsThem)
{
  auto data = Data::New();
  const auto topologyBefore = data->GetTopologyMTime();
  VesselTreeHandle tree = MakeSmallTree();
  // Setting at step 2 on a one-step object grows it to three steps; steps 0 and 1 stay empty with
  // the default pick ErrorId and mode AM_Single.
  data->SetVesselTreeData(tree, 2);
  EXPECT_EQ(data->GetTimeSteps(), 3u);
  EXPECT_TRUE(data->GetVesselTreeData(0).isNull());
  EXPECT_TRUE(data->GetVesselTreeData(1).isNull());
  EXPECT_EQ(data->GetVesselTreeData(2), tree);
  EXPECT_TRUE(data->IsInitialized());
  EXPECT_GT(data->GetTopologyMTime(), topologyBefore);
  EXPECT_EQ(data->GetPickedVesselId(1), Data::ErrorId);
  EXPECT_EQ(data->GetActivationMode(1), Data::AM_Single);
  // Lookups are per step: id 5 is found at step 2 but not at the empty step 0.
  EXPECT_EQ(data->GetVesselById(5, 2)->getId(), 5);
  EXPECT_TRUE(data->GetVesselById(5, 0).isNull());
  // A geometry of the vessel tree kind exists even for a step that holds no tree.
  ASSERT_NE(dynamic_cast<VesselTreeGeometry3D *>(data->GetGeometry(0)), nullptr);

  // A negative time step is ignored.
  data->SetVesselTreeData(MakeSmallTree(), -1);
  EXPECT_EQ(data->GetTimeSteps(), 3u);
}

TEST(VesselTreeData, SetTreeDeactivatesItsVessels)
{
  VesselTreeHandle tree = MakeSmallTree();
  FindVessel(tree, 3)->getProperties().setActive(true);
  auto data = Data::New();
  // Storing clears every active flag, so vessel 3, active beforehand, comes back inactive.
  data->SetVesselTreeData(tree, 0);
  EXPECT_TRUE(ActiveIds(tree).empty());
}

TEST(VesselTreeData, LaterVesselWithTheSameIdWinsTheMap)
{
  // Root 1 with two children that are both numbered 7.
  VesselTreeHandle tree = MakeTree({ { 1, -1 }, { 7, 0 }, { 7, 0 } });
  auto data = Data::New();
  data->SetVesselTreeData(tree, 0);
  VesselHandle second;
  {
    // Three next() calls walk root 1, the first 7 and the second 7, so second is the vessel met
    // last in preorder, and the map must return it.
    VesselTreeIteratorHandle it(tree->preorderIterator());
    it->next();
    it->next();
    second = it->next();
  }
  EXPECT_EQ(data->GetVesselById(7, 0), second);
  // An absent id and a real id at a step past the last one both give a null handle.
  EXPECT_TRUE(data->GetVesselById(8, 0).isNull());
  EXPECT_TRUE(data->GetVesselById(7, 3).isNull());
}

// The id map is made from the tree as it is after the last update, whether
// it was asked for before the change or not.
TEST(VesselTreeData, RenumberedVesselsAreFoundByTheirNewIdsAfterAnUpdate)
{
  // Runs once without and once with an id query before renumbering, so a map built by that early
  // query must still be rebuilt by UpdateVesselMapSeries.
  for (const bool askedBefore : { false, true })
  {
    VesselTreeHandle tree = MakeSmallTree();
    auto data = Data::New();
    data->SetVesselTreeData(tree, 0);
    if (askedBefore)
    {
      EXPECT_EQ(data->GetMaxVesselId(0), 5);
    }
    const VesselHandle renumbered = FindVessel(tree, 3);
    // Only the tree changes here; the data object learns of the new id on UpdateVesselMapSeries.
    renumbered->setId(40);
    data->UpdateVesselMapSeries();
    EXPECT_EQ(data->GetVesselById(40, 0), renumbered) << askedBefore;
    EXPECT_TRUE(data->GetVesselById(3, 0).isNull()) << askedBefore;
    // The ids are now 1, 2, 40, 4, 5, so the max becomes 40 and the min stays 1.
    EXPECT_EQ(data->GetMaxVesselId(0), 40) << askedBefore;
    EXPECT_EQ(data->GetMinVesselId(0), 1) << askedBefore;
  }
}

TEST(VesselTreeData, ResizeTimestepsDropsSurplusTrees)
{
  auto data = Data::New();
  VesselTreeHandle tree = MakeSmallTree();
  data->SetVesselTreeData(tree, 1);
  const auto handles = tree.useCount();
  // Shrinking to one step releases the data object's handle on the tree at step 1, so the use
  // count falls by exactly one.
  data->ResizeTimesteps(1);
  EXPECT_EQ(tree.useCount(), handles - 1);
  EXPECT_TRUE(data->GetVesselTreeData(1).isNull());
  // Rebuilding the maps after the shrink finds nothing at step 1.
  data->UpdateVesselMapSeries();
  EXPECT_TRUE(data->GetVesselById(1, 1).isNull());
  // Growing again brings step 1 back empty with the default pick, not the dropped tree.
  data->ResizeTimesteps(2);
  EXPECT_TRUE(data->GetVesselTreeData(1).isNull());
  EXPECT_EQ(data->GetPickedVesselId(1), Data::ErrorId);
}

TEST_F(VesselTreeDataFixture, IdRangeAndVisibility)
{
  EXPECT_EQ(data->GetMinVesselId(0), 1);
  EXPECT_EQ(data->GetMaxVesselId(0), 5);
  // Visibility is read from the tree when asked, so hiding vessel 4 after storing shows at once.
  FindVessel(tree, 4)->getProperties().setVisible(false);
  EXPECT_TRUE(data->GetVisibility(3, 0));
  EXPECT_FALSE(data->GetVisibility(4, 0));

  LogCapture log;
  // An unknown id gives false and one warning that names the id.
  EXPECT_FALSE(data->GetVisibility(42, 0));
  EXPECT_TRUE(log.HasWarning("unknown vessel id (42) given."));

  // On an object without a tree, each of the three queries returns ErrorId or false and warns once
  // about the empty map at step 0.
  auto empty = Data::New();
  log.Clear();
  EXPECT_EQ(empty->GetMinVesselId(0), Data::ErrorId);
  EXPECT_EQ(empty->GetMaxVesselId(0), Data::ErrorId);
  EXPECT_FALSE(empty->GetVisibility(1, 0));
  // Exactly three warnings, one per query, each carrying the source path and the class name.
  ASSERT_EQ(log.Warnings().size(), 3u);
  for (const std::string & warning : log.Warnings())
  {
    EXPECT_NE(warning.find("vessel map at timestep 0 is empty!"), std::string::npos) << warning;
    EXPECT_NE(warning.find(std::string("WARNING: In ") + DataSource + ", line "), std::string::npos) << warning;
    EXPECT_NE(warning.find("VesselTreeData ("), std::string::npos) << warning;
  }
}

// ---------------------------------------------------------------------------
// Activation by picks

struct PickCase
{
  // One pick scenario: name becomes the test name suffix, activeBefore is set in the tree before
  // the pick, picked goes to SetPickedVesselId, expected is the active set afterwards, and a null
  // warning means no warning may be logged.
  const char * name;
  Data::ActivationMode mode;
  std::set<int> activeBefore;
  int picked;
  std::set<int> expected;
  const char * warning;
};

// Pick fixture; each instance gets the fresh tree of VesselTreeDataFixture.
class VesselTreeDataPick
  : public VesselTreeDataFixture
  , public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(VesselTreeDataPick, ActivatesByMode)
{
  // Example PathToRootOfLeaf: with 5 active, picking 3 activates 3, its parent 2 and root 1, and
  // drops 5, giving {1, 2, 3}. Of the unknown-id cases, only PathToRoot warns; Single with 99 just
  // clears.
  const PickCase & c = GetParam();
  // The mode is set before Activate because changing the mode reapplies the stored pick, which
  // could otherwise alter the prepared activation.
  data->SetActivationMode(c.mode, 0);
  Activate(c.activeBefore);
  const auto before = data->GetAttributesMTime();
  LogCapture log;
  data->SetPickedVesselId(c.picked, 0);
  // The pick is stored as given, even ErrorId or an unknown id.
  EXPECT_EQ(data->GetPickedVesselId(0), c.picked);
  EXPECT_EQ(ActiveIds(tree), c.expected);
  if (c.warning)
  {
    EXPECT_TRUE(log.HasWarning(c.warning));
  }
  else
  {
    EXPECT_TRUE(log.Warnings().empty());
  }
  // The stamp advances in every listed case, even those that activate nothing.
  EXPECT_GT(data->GetAttributesMTime(), before);
}

// R 1 (A 2 (A1 3, A2 4), B 5)
INSTANTIATE_TEST_SUITE_P(
  Modes,
  VesselTreeDataPick,
  ::testing::Values(
    PickCase{ "NoneDeactivatesAll", Data::AM_None, { 1, 5 }, 2, {}, nullptr },
    PickCase{ "SingleReplacesActive", Data::AM_Single, { 5 }, 2, { 2 }, nullptr },
    PickCase{ "SingleWithoutPick", Data::AM_Single, { 5 }, Data::ErrorId, {}, nullptr },
    PickCase{ "SingleUnknownId", Data::AM_Single, { 5 }, 99, {}, nullptr },
    PickCase{ "MultipleKeepsActive", Data::AM_Multiple, { 5 }, 2, { 2, 5 }, nullptr },
    PickCase{ "PathToRootOfLeaf", Data::AM_PathToRoot, { 5 }, 3, { 1, 2, 3 }, nullptr },
    PickCase{ "PathToRootOfRoot", Data::AM_PathToRoot, {}, 1, { 1 }, nullptr },
    PickCase{ "PathToRootWithoutPick", Data::AM_PathToRoot, { 5 }, Data::ErrorId, {}, nullptr },
    PickCase{ "PathToRootUnknownId", Data::AM_PathToRoot, { 5 }, 99, {}, "vessel with id 99 not found " },
    PickCase{ "SubTreeOfInnerVessel", Data::AM_SubTree, { 5 }, 2, { 2, 3, 4 }, nullptr },
    PickCase{ "SubTreeOfLeafIsTheLeaf", Data::AM_SubTree, {}, 4, { 4 }, nullptr },
    PickCase{ "SubTreeOfRootIsAll", Data::AM_SubTree, {}, 1, { 1, 2, 3, 4, 5 }, nullptr }),
  [](const ::testing::TestParamInfo<PickCase> & info) { return std::string(info.param.name); });

// One toggle scenario: each id in toggles goes through SetMultiplePickedVesselId in order. toggles
// must not be empty, because the test reads its last entry.
struct ToggleCase
{
  const char * name;
  Data::ActivationMode mode;
  std::vector<int> toggles;
  std::set<int> expected;
};

class VesselTreeDataToggle
  : public VesselTreeDataFixture
  , public ::testing::WithParamInterface<ToggleCase>
{
};

// Toggling adds to the current activation in every mode listed, AM_Single included, and the last
// id given becomes the pick, even when it is ErrorId or unknown.
TEST_P(VesselTreeDataToggle, TogglesByMode)
{
  const ToggleCase & c = GetParam();
  data->SetActivationMode(c.mode, 0);
  for (int id : c.toggles)
  {
    data->SetMultiplePickedVesselId(id, 0);
  }
  // Example SubTreeThenLeafOff: toggling 2 turns on 2, 3 and 4, then toggling leaf 4 turns off
  // only 4, leaving {2, 3}.
  EXPECT_EQ(ActiveIds(tree), c.expected);
  EXPECT_EQ(data->GetPickedVesselId(0), c.toggles.back());
}

INSTANTIATE_TEST_SUITE_P(
  Modes,
  VesselTreeDataToggle,
  ::testing::Values(ToggleCase{ "MultipleTwiceIsInactive", Data::AM_Multiple, { 2, 2 }, {} },
                    ToggleCase{ "MultipleAccumulates", Data::AM_Multiple, { 2, 5 }, { 2, 5 } },
                    ToggleCase{ "SingleModeAlsoAccumulates", Data::AM_Single, { 3, 5 }, { 3, 5 } },
                    ToggleCase{ "PathToRootOn", Data::AM_PathToRoot, { 3 }, { 1, 2, 3 } },
                    ToggleCase{ "PathToRootOnAndOff", Data::AM_PathToRoot, { 3, 3 }, {} },
                    ToggleCase{ "SubTreeOn", Data::AM_SubTree, { 2 }, { 2, 3, 4 } },
                    ToggleCase{ "SubTreeThenLeafOff", Data::AM_SubTree, { 2, 4 }, { 2, 3 } },
                    ToggleCase{ "ErrorIdTogglesNothing", Data::AM_Multiple, { 5, Data::ErrorId }, { 5 } },
                    ToggleCase{ "UnknownIdTogglesNothing", Data::AM_Multiple, { 5, 99 }, { 5 } }),
  [](const ::testing::TestParamInfo<ToggleCase> & info) { return std::string(info.param.name); });

TEST_F(VesselTreeDataFixture, ChangingTheModeReappliesThePick)
{
  data->SetPickedVesselId(3, 0);
  ASSERT_EQ(ActiveIds(tree), std::set<int>({ 3 }));
  // Changing the mode reapplies pick 3 under the new mode, widening {3} to the path {1, 2, 3}.
  data->SetActivationMode(Data::AM_PathToRoot, 0);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 1, 2, 3 }));

  // Setting the same mode again changes nothing, not even the stamp.
  FindVessel(tree, 5)->getProperties().setActive(true);
  // Vessel 5 was activated by hand; setting the unchanged mode must neither reapply the pick,
  // which would drop 5, nor stamp.
  const auto stamp = data->GetAttributesMTime();
  data->SetActivationMode(Data::AM_PathToRoot, 0);
  EXPECT_EQ(data->GetAttributesMTime(), stamp);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 1, 2, 3, 5 }));
}

TEST_F(VesselTreeDataFixture, ExecutesPickOperationsOnTimeStepZero)
{
  VesselTreeOperation pick(705, 2);
  // Each operation code is judged only by its effect on activation and the pick at step 0.
  data->ExecuteOperation(&pick);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2 }));

  data->SetActivationMode(Data::AM_Multiple, 0);
  VesselTreeOperation toggle(703, 5);
  data->ExecuteOperation(&toggle);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2, 5 }));
  EXPECT_EQ(data->GetPickedVesselId(0), 5);

  VesselTreeOperation other(704, 3);
  data->ExecuteOperation(&other);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2, 5 }));

  data->SetActivationMode(Data::AM_Single, 0);
  // Under AM_Single this code clears both the pick and all activation.
  VesselTreeOperation clear(805, 3);
  data->ExecuteOperation(&clear);
  EXPECT_EQ(data->GetPickedVesselId(0), Data::ErrorId);
  EXPECT_TRUE(ActiveIds(tree).empty());

  LogCapture log;
  // Another operation type and a null pointer each log one warning and change nothing, two
  // warnings in all.
  VesselGraphOperation graph(705, 2);
  data->ExecuteOperation(&graph);
  data->ExecuteOperation(nullptr);
  EXPECT_EQ(log.Warnings().size(), 2u);
  EXPECT_TRUE(log.HasWarning("Operation is not of type vemo::VesselTreeOperation!"));
  EXPECT_TRUE(ActiveIds(tree).empty());
}

TEST_F(VesselTreeDataFixture, RestoresASelectionExactlyWithoutApplyingTheMode)
{
  // Under AM_SubTree, picking 2 activates 2, 3 and 4.
  data->SetActivationMode(Data::AM_SubTree, 0);
  data->SetPickedVesselId(2, 0);
  ASSERT_EQ(ActiveIds(tree), std::set<int>({ 2, 3, 4 }));
  // The list comes in tree preorder, not in activation order, and is kept to restore later.
  const std::vector<int> active = data->GetActiveVesselIds(0);
  EXPECT_EQ(active, (std::vector<int>{ 2, 3, 4 })) << "in preorder";

  // A selection that no single pick in this mode gives: picked 5, active 1 and 3.
  const auto attributes = data->GetAttributesMTime();
  // Ids come unordered and include the unknown 99, which is skipped. The result is exactly {1, 3},
  // and pick 5 is stored without being activated, so the mode is not applied.
  VesselTreeSelectionOperation restore(5, { 3, 1, 99 });
  data->ExecuteOperation(&restore);
  EXPECT_EQ(data->GetPickedVesselId(0), 5);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 1, 3 }));
  EXPECT_GT(data->GetAttributesMTime(), attributes);

  // Feeding the saved list back restores the earlier selection.
  VesselTreeSelectionOperation back(2, active);
  data->ExecuteOperation(&back);
  EXPECT_EQ(data->GetPickedVesselId(0), 2);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2, 3, 4 }));

  // The type code alone, without the selection, is ignored.
  VesselTreeOperation bare(VesselTreeSelectionOperation::OpRestoreSelection, 1);
  data->ExecuteOperation(&bare);
  EXPECT_EQ(data->GetPickedVesselId(0), 2);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2, 3, 4 }));
}

TEST_F(VesselTreeDataFixture, RestoresClassificationsAndSelectionAsOneOperation)
{
  FindVessel(tree, 3)->getProperties().setSegment(Data::S_II);
  // One entry per vessel in preorder, with id, type, segment and status; kept to undo the change
  // later.
  const auto before = data->GetClassifications(0);
  ASSERT_EQ(before.size(), 5u);
  EXPECT_EQ(before[2].id, 3) << "in preorder";
  EXPECT_EQ(before[2].segment, Data::S_II);

  // Codes that no classification rule would give, an unknown id that is skipped.
  const auto attributes = data->GetAttributesMTime();
  // Judging by what is read back, each entry is id, type, segment, status: vessel 3 gets type 4,
  // segment 26 and status 4. Pick 5 and active {1, 5} are restored along with them.
  VesselTreeClassificationOperation change({ { 3, 4, 26, 4 }, { 5, 1, 13, 3 }, { 99, 2, 2, 2 } }, 5, { 1, 5 });
  data->ExecuteOperation(&change);
  EXPECT_GT(data->GetAttributesMTime(), attributes);
  const VesselProperties & three = FindVessel(tree, 3)->getProperties();
  EXPECT_EQ(three.getBloodVesselType(), 4);
  EXPECT_EQ(three.getSegment(), 26);
  EXPECT_EQ(three.getResectionStatus(), 4);
  EXPECT_EQ(FindVessel(tree, 5)->getProperties().getSegment(), 13);
  EXPECT_EQ(FindVessel(tree, 1)->getProperties().getSegment(), before[0].segment) << "unlisted vessels stay";
  EXPECT_EQ(data->GetPickedVesselId(0), 5);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 1, 5 }));

  // Restoring the saved entries with pick ErrorId and no active ids undoes the change and clears
  // the selection.
  VesselTreeClassificationOperation back(before, Data::ErrorId, {});
  data->ExecuteOperation(&back);
  const auto restored = data->GetClassifications(0);
  // Entries are compared by index, which relies on the preorder staying the same between the two
  // calls.
  for (std::size_t i = 0; i < before.size(); ++i)
  {
    EXPECT_EQ(restored[i].type, before[i].type);
    EXPECT_EQ(restored[i].segment, before[i].segment);
    EXPECT_EQ(restored[i].status, before[i].status);
  }
  EXPECT_TRUE(ActiveIds(tree).empty());
  EXPECT_EQ(data->GetPickedVesselId(0), Data::ErrorId);
}

// ---------------------------------------------------------------------------
// Classification of the active vessels

TEST(VesselTreeData, ClassificationAppliesToActiveVesselsAndDeactivatesThem)
{
  // Root (undefined), portal vein 2 with S_III, hepatic vein 3 with HS_LS, portal vein 4 inactive.
  VesselTreeHandle tree = MakeTree({ { 1, -1 },
                                     { 2, 0, Data::VT_PortalVein, Data::S_III },
                                     { 3, 0, Data::VT_HepaticVein, Data::HS_LS },
                                     { 4, 0, Data::VT_PortalVein, Data::S_V } });
  auto data = Data::New();
  data->SetVesselTreeData(tree, 0);
  // Marks 2 and 3 active again before each setter, because each ForActive setter clears activation
  // afterwards.
  const auto activate = [&tree]
  {
    FindVessel(tree, 2)->getProperties().setActive(true);
    FindVessel(tree, 3)->getProperties().setActive(true);
  };
  // Returns a copy of the properties, read fresh each time it is called.
  const auto properties = [&tree](int id) { return FindVessel(tree, id)->getProperties(); };

  activate();
  auto stamp = data->GetAttributesMTime();
  // Only active vessels change and the stamp advances; vessel 4, inactive, keeps S_V.
  data->SetSegmentTypeForActive(Data::S_II, 0);
  EXPECT_EQ(properties(2).getSegment(), Data::S_II);
  EXPECT_EQ(properties(3).getSegment(), Data::HS_LS); // a hepatic vein cannot carry S_II
  EXPECT_EQ(properties(4).getSegment(), Data::S_V);
  EXPECT_TRUE(ActiveIds(tree).empty());
  EXPECT_GT(data->GetAttributesMTime(), stamp);

  activate();
  // Changing the type resets a segment the new type cannot carry; vessel 3 was already hepatic and
  // keeps HS_LS.
  data->SetBloodVesselTypeForActive(Data::VT_HepaticVein, 0);
  EXPECT_EQ(properties(2).getBloodVesselType(), Data::VT_HepaticVein);
  EXPECT_EQ(properties(2).getSegment(), Data::S_Undefined); // S_II is not a hepatic segment
  EXPECT_EQ(properties(3).getSegment(), Data::HS_LS);
  EXPECT_EQ(properties(4).getBloodVesselType(), Data::VT_PortalVein);
  EXPECT_TRUE(ActiveIds(tree).empty());

  activate();
  // Resection status and visibility apply to every active vessel, whatever its type.
  data->SetResectionStatusForActive(Data::RS_ToBeResected, 0);
  EXPECT_EQ(properties(2).getResectionStatus(), Data::RS_ToBeResected);
  EXPECT_EQ(properties(3).getResectionStatus(), Data::RS_ToBeResected);
  EXPECT_EQ(properties(4).getResectionStatus(), Data::RS_Undefined);
  EXPECT_TRUE(ActiveIds(tree).empty());

  activate();
  data->SetVisibilityForActive(false, 0);
  EXPECT_FALSE(properties(2).isVisible());
  EXPECT_FALSE(properties(3).isVisible());
  EXPECT_TRUE(properties(4).isVisible());
  EXPECT_TRUE(ActiveIds(tree).empty());

  // By type: activation stays untouched.
  FindVessel(tree, 4)->getProperties().setActive(true);
  stamp = data->GetAttributesMTime();
  // By-type visibility reaches every vessel of that type, active or not. Only vessel 4 is a portal
  // vein, and vessels 2 (now hepatic) and 3 become visible again.
  data->SetVisibilityForType(Data::VT_PortalVein, false, 0);
  data->SetVisibilityForType(Data::VT_HepaticVein, true, 0);
  EXPECT_FALSE(properties(4).isVisible());
  EXPECT_TRUE(properties(2).isVisible());
  EXPECT_TRUE(properties(3).isVisible());
  // Root 1 has the undefined type, so neither call touches it.
  EXPECT_TRUE(properties(1).isVisible());
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 4 }));
  EXPECT_GT(data->GetAttributesMTime(), stamp);
}

// ---------------------------------------------------------------------------
// Misuse: warnings and no change

struct MisuseCase
{
  // call performs one misuse on the data object; warning is a fragment that the single logged
  // warning must contain.
  const char * name;
  std::function<void(Data &)> call;
  const char * warning;
};

class VesselTreeDataMisuse
  : public VesselTreeDataFixture
  , public ::testing::WithParamInterface<MisuseCase>
{
};

// Each call targets step 5, past both steps, or step 1, which exists but is empty, and must log
// exactly one warning from the data object's source.
TEST_P(VesselTreeDataMisuse, WarnsAndChangesNothing)
{
  const MisuseCase & c = GetParam();
  // Time step 1 exists but holds no tree.
  data->ResizeTimesteps(2);
  // Two active vessels and a hidden vessel 3 give each misused setter something it would change,
  // so a silent partial change shows up.
  Activate({ 2, 3 });
  FindVessel(tree, 3)->getProperties().setVisible(false);
  const auto attributes = data->GetAttributesMTime();
  LogCapture log;
  c.call(*data);
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_NE(log.Warnings().front().find(c.warning), std::string::npos) << log.Warnings().front();
  EXPECT_NE(log.Warnings().front().find(DataSource), std::string::npos);
  EXPECT_EQ(ActiveIds(tree), std::set<int>({ 2, 3 }));
  EXPECT_FALSE(FindVessel(tree, 3)->getProperties().isVisible());
  EXPECT_EQ(FindVessel(tree, 2)->getProperties().getResectionStatus(), Data::RS_Undefined);
  // The stamp and pick stay too, so no call reached the tree before failing.
  EXPECT_EQ(data->GetAttributesMTime(), attributes);
  EXPECT_EQ(data->GetPickedVesselId(0), Data::ErrorId);
}

// Some methods put the step number into the warning and others do not; both strings are matched as
// fragments.
const char * const OutOfRange = "timestep t is out of range!";
const char * const OutOfRange5 = "timestep t (5) is out of range!";

INSTANTIATE_TEST_SUITE_P(
  Calls,
  VesselTreeDataMisuse,
  ::testing::Values(
    MisuseCase{ "DeactivateAll", [](Data & d) { d.DeactivateAll(5); }, OutOfRange },
    MisuseCase{ "DeactivateAllNullTree",
                [](Data & d) { d.DeactivateAll(1); },
                "internal vessel tree at time step 1 is NULL!" },
    MisuseCase{ "VisibilityForActive", [](Data & d) { d.SetVisibilityForActive(true, 5); }, OutOfRange },
    MisuseCase{ "VisibilityForActiveNegative", [](Data & d) { d.SetVisibilityForActive(true, -1); }, OutOfRange },
    MisuseCase{ "VisibilityForActiveNullTree",
                [](Data & d) { d.SetVisibilityForActive(true, 1); },
                "internal vessel tree at time step 1 is NULL!" },
    MisuseCase{ "VisibilityForType",
                [](Data & d) { d.SetVisibilityForType(Data::VT_Undefined, true, 5); },
                OutOfRange },
    MisuseCase{ "ResectionStatusForActive",
                [](Data & d) { d.SetResectionStatusForActive(Data::RS_ToBeResected, 5); },
                OutOfRange },
    MisuseCase{ "ResectionStatusForActiveNullTree",
                [](Data & d) { d.SetResectionStatusForActive(Data::RS_ToBeResected, 1); },
                "internal vessel tree at time step 1 is NULL!" },
    MisuseCase{ "SegmentForActive", [](Data & d) { d.SetSegmentTypeForActive(Data::S_II, 5); }, OutOfRange },
    MisuseCase{ "TypeForActive", [](Data & d) { d.SetBloodVesselTypeForActive(Data::VT_Artery, 5); }, OutOfRange },
    MisuseCase{ "RestoreSelection", [](Data & d) { d.RestoreSelection(3, { 1 }, 5); }, OutOfRange },
    MisuseCase{ "RestoreSelectionNullTree",
                [](Data & d) { d.RestoreSelection(3, { 1 }, 1); },
                "internal vessel tree at time step 1 is NULL!" },
    MisuseCase{ "ActiveVesselIds", [](Data & d) { EXPECT_TRUE(d.GetActiveVesselIds(5).empty()); }, OutOfRange },
    MisuseCase{ "SetActivationMode", [](Data & d) { d.SetActivationMode(Data::AM_None, 5); }, OutOfRange },
    MisuseCase{ "GetActivationMode", [](Data & d) { EXPECT_EQ(d.GetActivationMode(5), Data::AM_None); }, OutOfRange5 },
    MisuseCase{ "SetPickedVesselId", [](Data & d) { d.SetPickedVesselId(1, 5); }, OutOfRange5 },
    MisuseCase{ "GetPickedVesselId", [](Data & d) { EXPECT_EQ(d.GetPickedVesselId(5), Data::ErrorId); }, OutOfRange },
    MisuseCase{ "SetMultiplePickedVesselId", [](Data & d) { d.SetMultiplePickedVesselId(2, 5); }, OutOfRange5 },
    MisuseCase{ "UpdateActivation", [](Data & d) { d.UpdateActivation(5); }, OutOfRange },
    MisuseCase{ "MaxVesselId", [](Data & d) { EXPECT_EQ(d.GetMaxVesselId(5), Data::ErrorId); }, OutOfRange },
    MisuseCase{ "Visibility", [](Data & d) { EXPECT_FALSE(d.GetVisibility(2, 5)); }, OutOfRange },
    MisuseCase{ "EstimatedVisibility",
                [](Data & d)
                {
                  // All five outputs start false, so the check shows that an out-of-range step
                  // leaves them unset.
                  bool a = false, b = false, c = false, e = false, f = false;
                  d.GetEstimatedVisibility(a, b, c, e, f, 5);
                  EXPECT_FALSE(a || b || c || e || f);
                },
                OutOfRange }),
  [](const ::testing::TestParamInfo<MisuseCase> & info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Estimated visibility

TEST(VesselTreeData, EstimatedVisibilityNeedsAtLeastHalfVisible)
{
  struct Case
  {
    const char * name;
    int arteries;
    int visibleArteries;
    bool expected;
  };
  // Arteries count as visible when at least half of them are: 1 of 2 passes, 1 of 3 fails, and
  // with no arteries the answer is true.
  const Case cases[] = {
    { "one of three", 3, 1, false }, { "one of two", 2, 1, true },  { "none of one", 1, 0, false },
    { "two of three", 3, 2, true },  { "no arteries", 0, 0, true },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.name);
    // Root: an invisible hepatic vein; the arteries hang below it.
    std::vector<testtrees::VesselDescription> descriptions{ { 1, -1, Data::VT_HepaticVein, 1, 1, false } };
    for (int i = 0; i < c.arteries; ++i)
    {
      // The first visibleArteries arteries are visible; artery ids start at 10.
      descriptions.push_back({ 10 + i, 0, Data::VT_Artery, 1, 1, i < c.visibleArteries });
    }
    auto data = Data::New();
    data->SetVesselTreeData(MakeTree(descriptions), 0);
    bool answers[5] = { false, false, false, false, false };
    // Outputs come in type index order, so they can be indexed by the type constants. Types with
    // no vessels report true, and the invisible hepatic root makes the hepatic answer false.
    data->GetEstimatedVisibility(answers[0], answers[1], answers[2], answers[3], answers[4], 0);
    EXPECT_TRUE(answers[Data::VT_Undefined]);
    EXPECT_FALSE(answers[Data::VT_HepaticVein]);
    EXPECT_TRUE(answers[Data::VT_PortalVein]);
    EXPECT_EQ(answers[Data::VT_Artery], c.expected);
    EXPECT_TRUE(answers[Data::VT_BileDuct]);
  }

  // An empty map: true for all five.
  auto empty = Data::New();
  bool answers[5] = { false, false, false, false, false };
  empty->GetEstimatedVisibility(answers[0], answers[1], answers[2], answers[3], answers[4], 0);
  for (bool answer : answers)
  {
    EXPECT_TRUE(answer);
  }
}

// ---------------------------------------------------------------------------
// Stamps

TEST_F(VesselTreeDataFixture, PicksAdvanceAttributesButNotTopology)
{
  const auto topology = data->GetTopologyMTime();
  const auto attributes = data->GetAttributesMTime();
  // A pick changes only the attributes stamp; the object's overall MTime stays at least that
  // stamp.
  data->SetPickedVesselId(2, 0);
  EXPECT_GT(data->GetAttributesMTime(), attributes);
  EXPECT_EQ(data->GetTopologyMTime(), topology);
  EXPECT_GE(data->GetMTime(), data->GetAttributesMTime());

  // Deactivating and resizing give no stamp.
  const auto afterPick = data->GetAttributesMTime();
  // Clearing activation and growing the steps leave both stamps alone.
  data->DeactivateAll(0);
  data->ResizeTimesteps(3);
  EXPECT_EQ(data->GetAttributesMTime(), afterPick);
  EXPECT_EQ(data->GetTopologyMTime(), topology);

  // TopologyModified advances the topology stamp on request.
  data->TopologyModified();
  EXPECT_GT(data->GetTopologyMTime(), topology);
}
} // namespace
} // namespace vemo
