/*
 * Tests PlanInProgress, which runs one named step's work on a worker thread and applies the commit
 * returned by that work on the thread that calls Poll or Wait. When a commit throws, the data
 * storage is rolled back. The tests follow a step from start to its single outcome, and check that
 * failure, cancellation and destruction leave the storage unchanged. They also check which log
 * lines become the outcome's warnings, and exercise the tree preview node that is replaced, kept
 * or cleared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include "vemoHostScene.h"
#include "vemoLogger.h"
#include "vemoPlanInProgress.h"
#include "vemoPointSet.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using Outcome = PlanInProgress::Outcome;

/** A storage with one node, and a plan on it. */
class PlanInProgressTest : public ::testing::Test
{
protected:
  // Each test starts from a storage holding only the node "points", which the expected name lists
  // begin with.
  void
  SetUp() override
  {
    storage = DataStorage::New();
    first = HostScene::Add(storage, PointSet::New(), "points");
    plan = PlanInProgress::New();
    plan->SetDataStorage(storage);
  }

  // The expected lists compare against names in the order the storage returns them.
  std::vector<std::string>
  Names() const
  {
    std::vector<std::string> names;
    const auto all = storage->GetAll();
    for (const auto & node : *all)
    {
      names.push_back(node->GetName());
    }
    return names;
  }

  /** A commit that adds a node and a node below it, then fails when asked to. */
  PlanInProgress::Commit
  AddTwo(const std::string & name, bool fail)
  {
    // The commit holds its own copy of the storage pointer, so it does not depend on the fixture
    // at the time it runs.
    DataStorage::Pointer s = storage;
    return [s, name, fail]()
    {
      auto node = HostScene::Add(s, PointSet::New(), name);
      auto below = DataStorage::SetOfObjects::New();
      below->push_back(node);
      // The second node has the first as its source, so a rollback has to remove a derived node as
      // well.
      HostScene::Add(s, PointSet::New(), name + " below", below);
      if (fail)
      {
        throw std::runtime_error("the result does not fit");
      }
    };
  }

  DataStorage::Pointer storage;
  DataNode::Pointer first;
  PlanInProgress::Pointer plan;
};

TEST_F(PlanInProgressTest, AStepsResultIsAppliedOnceOnTheThreadThatPolls)
{
  // The work blocks on this future, so the checks below run while the step is certainly still
  // running.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> commits{ 0 };
  std::promise<std::thread::id> callbackThread;
  // A second set_value on the promise would throw, so this also rules out a repeated callback.
  plan->SetFinishedCallback([&callbackThread]() { callbackThread.set_value(std::this_thread::get_id()); });
  std::thread::id workThread;
  std::thread::id commitThread;
  DataStorage::Pointer s = storage;
  ASSERT_TRUE(plan->Start("trees",
                          [&, released, s]() -> PlanInProgress::Commit
                          {
                            workThread = std::this_thread::get_id();
                            released.wait();
                            // The work only returns the commit; the test checks that the commit
                            // runs on the polling thread.
                            return [&, s]()
                            {
                              commitThread = std::this_thread::get_id();
                              ++commits;
                              HostScene::Add(s, PointSet::New(), "result");
                            };
                          }));
  EXPECT_TRUE(plan->IsRunning());
  EXPECT_EQ(plan->GetCurrentStep(), "trees");
  // A second Start while a step runs is refused.
  EXPECT_FALSE(plan->Start("margin", [] { return PlanInProgress::Commit(); })) << "one step at a time";
  EXPECT_FALSE(plan->Poll()) << "nothing while the work runs";

  release.set_value();
  auto callback = callbackThread.get_future();
  // The 30 s limit keeps a hung worker from blocking the test forever.
  ASSERT_EQ(callback.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_NE(callback.get(), std::this_thread::get_id()) << "the callback comes from the worker";
  // The callback comes after the result is ready: the first poll gets it.
  const auto outcome = plan->Poll();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->succeeded);
  EXPECT_FALSE(outcome->cancelled);
  EXPECT_EQ(outcome->step, "trees");
  EXPECT_TRUE(outcome->error.empty());
  EXPECT_NE(workThread, std::this_thread::get_id());
  EXPECT_EQ(commitThread, std::this_thread::get_id());
  EXPECT_EQ(commits, 1);
  // After the outcome has been taken, Poll and Wait both give nothing, and the commit does not run
  // again.
  EXPECT_FALSE(plan->Poll()) << "the outcome is given once";
  EXPECT_FALSE(plan->Wait());
  EXPECT_EQ(commits, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{ "points", "result" }));
  EXPECT_FALSE(plan->IsRunning());
  EXPECT_EQ(plan->GetCurrentStep(), "");
  // Start with null work is refused even while no step runs.
  EXPECT_FALSE(plan->Start("empty", nullptr)) << "a step needs work";
}

TEST_F(PlanInProgressTest, AFailingStepLeavesTheStorageAsItWas)
{
  struct Case
  {
    const char * name;
    bool workThrows;
    bool commitThrows;
    bool cancel;
    const char * error;
  };
  // All cases run one after another on the same plan, so each failed step must also leave the plan
  // ready to start the next one. A thrown message becomes the error with a capital first letter
  // and a final period: "the mask holds no vessel voxel" gives "The mask holds no vessel voxel.".
  // A cancelled step has an empty error.
  const Case cases[] = {
    { "commit throws after adding two nodes", false, true, false, "The result does not fit." },
    { "work throws", true, false, false, "The mask holds no vessel voxel." },
    { "cancelled", false, false, true, "" },
  };
  for (const Case & c : cases)
  {
    std::atomic<bool> committed{ false };
    auto commit = AddTwo("new", c.commitThrows);
    ASSERT_TRUE(plan->Start(c.name,
                            [&, c, commit]() -> PlanInProgress::Commit
                            {
                              if (c.workThrows)
                              {
                                throw std::runtime_error("the mask holds no vessel voxel");
                              }
                              return [&, commit]()
                              {
                                committed = true;
                                commit();
                              };
                            }));
    if (c.cancel)
    {
      // Cancel comes right after Start, yet the outcome is still cancelled and the commit is
      // skipped.
      plan->Cancel();
      EXPECT_TRUE(plan->IsCancelRequested());
    }
    const auto outcome = plan->Wait();
    ASSERT_TRUE(outcome) << c.name;
    EXPECT_FALSE(outcome->succeeded) << c.name;
    EXPECT_EQ(outcome->cancelled, c.cancel) << c.name;
    EXPECT_EQ(outcome->error, c.error) << c.name;
    // Only the case whose commit throws reaches the commit; a throwing work or a cancel skips it.
    EXPECT_EQ(committed, c.commitThrows) << c.name << ": only a finished, wanted step commits";
    // Both nodes the throwing commit added are gone again.
    EXPECT_EQ(Names(), (std::vector<std::string>{ "points" })) << c.name;
    // The cancel request is reset once its outcome has been given.
    EXPECT_FALSE(plan->IsCancelRequested());
  }
  // Rollback keeps what was there, also without a background step.
  EXPECT_THROW(plan->ApplyWithRollback(AddTwo("direct", true)), std::runtime_error);
  EXPECT_EQ(Names(), (std::vector<std::string>{ "points" }));
  // ApplyWithRollback runs on the calling thread. A commit that does not throw keeps its nodes, in
  // the order it added them.
  plan->ApplyWithRollback(AddTwo("kept", false));
  EXPECT_EQ(Names(), (std::vector<std::string>{ "points", "kept", "kept below" }));
}

TEST_F(PlanInProgressTest, TheStepsWarningsComeWithItsOutcomeButNotTheHostThreads)
{
  std::promise<void> logged;
  std::shared_future<void> hostLogged = logged.get_future().share();
  // The work logs and then waits until the host thread has logged, so the host's error falls
  // inside the step's run time and still must not be collected.
  ASSERT_TRUE(plan->Start("supply",
                          [hostLogged]() -> PlanInProgress::Commit
                          {
                            // Errors count as warnings; the info line below does not.
                            ornlog_error << "skeleton voxels dropped: 12";
                            ornlog_info << "an information, not a warning";
                            hostLogged.wait();
                            // The commit's error counts too, although the commit runs on the
                            // thread calling Wait, the same thread that logged the host's error.
                            return [] { ornlog_error << "surface decimated"; };
                          }));
  ornlog_error << "a view of the host failed to draw";
  logged.set_value();
  const auto outcome = plan->Wait();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->succeeded);
  ASSERT_EQ(outcome->warnings.size(), 2u);
  // Warnings start with a capital letter: "skeleton voxels dropped: 12" is found as "Skeleton
  // voxels dropped".
  EXPECT_NE(outcome->warnings[0].find("Skeleton voxels dropped"), std::string::npos) << outcome->warnings[0];
  EXPECT_NE(outcome->warnings[1].find("Surface decimated"), std::string::npos) << outcome->warnings[1];
}

TEST_F(PlanInProgressTest, DestroyingThePlanWaitsForTheStepAndDropsItsResult)
{
  std::atomic<bool> committed{ false };
  std::atomic<bool> workEnded{ false };
  plan->Start("margin",
              [&]() -> PlanInProgress::Commit
              {
                // The sleep keeps the work running while the plan is destroyed below.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                workEnded = true;
                return [&] { committed = true; };
              });
  // Dropping the last reference destroys the plan while its step runs.
  plan = nullptr;
  // The destructor waited for the work but never applied its commit.
  EXPECT_TRUE(workEnded);
  EXPECT_FALSE(committed);
  EXPECT_EQ(Names(), (std::vector<std::string>{ "points" }));
}

TEST_F(PlanInProgressTest, APreviewIsReplacedKeptOrCleared)
{
  // Builds a tree with the given number of vessels. vesselsOf counts them by the size of the
  // classifications at index 0.
  auto tree = [](int vessels)
  {
    std::vector<testtrees::VesselDescription> descriptions;
    for (int id = 1; id <= vessels; ++id)
    {
      descriptions.push_back({ id, id == 1 ? -1 : 0 });
    }
    return testtrees::MakeTree(descriptions);
  };
  auto portalData = VesselTreeData::New();
  portalData->SetVesselTreeData(tree(5), 0);
  DataNode::Pointer portal = HostScene::Add(storage, portalData, "portal");
  auto hepaticData = VesselTreeData::New();
  hepaticData->SetVesselTreeData(tree(4), 0);
  DataNode::Pointer hepatic = HostScene::Add(storage, hepaticData, "hepatic");
  const auto vesselsOf = [](DataNode * node)
  { return static_cast<VesselTreeData *>(node->GetData())->GetClassifications(0).size(); };

  // The preview is a helper node named after its source, and it has the source as its storage
  // source.
  DataNode::Pointer preview = plan->ShowTreePreview(portal, tree(3));
  EXPECT_EQ(preview->GetName(), "portal (preview)");
  bool helper = false;
  EXPECT_TRUE(preview->GetBoolProperty("helper object", helper) && helper);
  EXPECT_EQ(storage->GetSources(preview)->at(0), portal.GetPointer());
  auto * previewData = static_cast<VesselTreeData *>(preview->GetData());

  // The same source again: the same node and data object, the new tree.
  EXPECT_EQ(plan->ShowTreePreview(portal, tree(2)), preview.GetPointer());
  // Only the tree inside the data object is replaced: the preview now has 2 vessels.
  EXPECT_EQ(preview->GetData(), previewData);
  EXPECT_EQ(vesselsOf(preview), 2u);
  EXPECT_EQ(vesselsOf(portal), 5u) << "the source stays";

  // Another source replaces the preview.
  DataNode::Pointer other = plan->ShowTreePreview(hepatic, tree(1));
  EXPECT_NE(other, preview);
  EXPECT_FALSE(storage->Exists(preview));
  EXPECT_EQ(plan->GetPreviewSource(), hepatic.GetPointer());
  // Only one preview exists at a time, and it is listed after the nodes added before it.
  EXPECT_EQ(Names(), (std::vector<std::string>{ "points", "portal", "hepatic", "hepatic (preview)" }));

  // Cleared, then kept.
  plan->ClearPreview();
  EXPECT_FALSE(storage->Exists(other));
  EXPECT_EQ(plan->GetPreviewNode(), nullptr);
  // With no preview, KeepPreview returns null.
  EXPECT_EQ(plan->KeepPreview("nothing"), nullptr) << "nothing to keep";
  DataNode::Pointer again = plan->ShowTreePreview(portal, tree(4));
  // Keeping turns the preview into an ordinary node: it is renamed, its helper flag is off and it
  // is no longer the plan's preview.
  const DataNode::Pointer kept = plan->KeepPreview("portal (pruned 1)");
  EXPECT_EQ(kept, again);
  EXPECT_EQ(plan->GetPreviewNode(), nullptr);
  EXPECT_TRUE(kept->GetBoolProperty("helper object", helper) && !helper);
  EXPECT_EQ(kept->GetName(), "portal (pruned 1)");
  EXPECT_TRUE(storage->Exists(kept));
  // A new preview does not take over the kept tree.
  DataNode::Pointer fresh = plan->ShowTreePreview(portal, tree(2));
  EXPECT_NE(fresh, kept);
  // The kept tree keeps its 4 vessels, because the new preview got its own node and data.
  EXPECT_EQ(vesselsOf(kept), 4u);

  // A preview removed by someone else is forgotten.
  storage->Remove(fresh);
  // The plan notices the removal only once StorageChanged is called.
  plan->StorageChanged();
  EXPECT_EQ(plan->GetPreviewNode(), nullptr);
  EXPECT_EQ(plan->GetPreviewSource(), nullptr);
  // A null source throws invalid_argument instead of producing a preview.
  EXPECT_THROW(plan->ShowTreePreview(nullptr, tree(1)), std::invalid_argument);
}
} // namespace
} // namespace vemo
