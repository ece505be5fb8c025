/*
 * Drives NonBlockingAlgorithm through a small SegmentationSink whose worker adds "Offset" to each
 * byte of the input. On success it puts an "offset N" node below the group node in the storage.
 * The fixture gives each test a storage holding one group node with a 3^3 image, plus an
 * OffsetSink wired to both. Setting "Input" starts a run by default, so tests that want to start
 * runs themselves call UnDefineTriggerParameter first. The tests cover parameter errors, the ready
 * check, triggering, coalesced reruns, polling, the parameter lock, release during a run and where
 * results are inserted. Two short tests at the end check the ProgressBar and StatusBar singletons
 * through their observers.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "vemoImage.h"
#include "vemoLogCapture.h"
#include "vemoProgressBar.h"
#include "vemoSegmentationSink.h"
#include "vemoStatusBar.h"

namespace vemo
{
namespace
{
/** Adds "Offset" to every voxel of the input on the worker thread and puts the
 * result below the group node. "Fail" makes the worker throw; "Delay" (ms)
 * makes it wait first. */
class OffsetSink : public SegmentationSink
{
public:
  vemoClassMacro(OffsetSink, SegmentationSink);
  vemoAlgorithmNewMacro(OffsetSink);

  void
  Initialize(const NonBlockingAlgorithm * other = nullptr) override
  {
    // The parameter mutex is held while the superclass and the three defaults are set. It is
    // recursive, so the same thread may take it again inside these calls.
    std::lock_guard<std::recursive_mutex> lock(this->GetParameterListMutex());
    Superclass::Initialize(other);
    // "Offset" is stored as an int, so reading it as a float throws (see the parameter-error
    // test).
    this->SetParameter("Offset", 1);
    this->SetParameter("Fail", false);
    this->SetParameter("Delay", 0);
  }

  bool
  ReadyToRun() override
  {
    // A run needs both an input image and a group node. If either is missing, a triggered or
    // explicit run never starts the worker.
    return this->GetPointerParameter<Image>("Input").IsNotNull() && this->GetGroupNode().IsNotNull();
  }

  std::recursive_mutex &
  ParameterLock()
  {
    // Exposed so a test can hold the lock the worker needs to read its parameters.
    return this->GetParameterListMutex();
  }
  DataNode::Pointer
  Target(const std::string & name) const
  {
    return this->LookForPointerTargetBelowGroupNode(name);
  }

  // The counters are atomic because the worker thread increments them while the test thread reads
  // them. lastOffset and result are plain and are read only after a run has completed.
  std::atomic<int> workerStarted{ 0 };
  std::atomic<int> successes{ 0 };
  std::atomic<int> failures{ 0 };
  int lastOffset = 0;
  Image::Pointer result;

protected:
  OffsetSink() = default;

  bool
  ThreadedUpdateFunction() override
  {
    // Runs on the worker thread. The delay comes before any other parameter is read, so a test can
    // change parameters or call Run while a run is still under way.
    ++workerStarted;
    int delay = 0;
    this->GetParameter("Delay", delay);
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    bool fail = false;
    this->GetParameter("Fail", fail);
    if (fail)
    {
      // The exception message becomes GetLastError() and appears in the log as "OffsetSink failed:
      // …"; nothing is inserted.
      throw std::runtime_error("the image work broke");
    }
    int offset = 0;
    this->GetParameter("Offset", offset);
    Image::Pointer input = this->GetPointerParameter<Image>("Input");
    auto output = Image::New();
    // The output takes its size and pixel type from the input. Bytes wrap modulo 256, for example
    // 250 + 9 gives 3.
    output->Initialize(input);
    for (std::size_t i = 0; i < input->GetSizeInBytes(); ++i)
    {
      static_cast<unsigned char *>(output->GetData())[i] =
        static_cast<unsigned char>(static_cast<const unsigned char *>(input->GetData())[i] + offset);
    }
    // Kept for ThreadedUpdateSuccessful, which builds the node from them after the worker
    // finishes.
    lastOffset = offset;
    result = output;
    return true;
  }

  void
  ThreadedUpdateSuccessful() override
  {
    ++successes;
    auto node = DataNode::New();
    node->SetData(result);
    // Tests find results by this name, for example "offset 4" after Offset 4.
    node->SetName("offset " + std::to_string(lastOffset));
    this->InsertBelowGroupNode(node);
    Superclass::ThreadedUpdateSuccessful();
  }

  void
  ThreadedUpdateFailed() override
  {
    ++failures;
    Superclass::ThreadedUpdateFailed();
  }
};

class NonBlockingAlgorithmTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    storage = DataStorage::New();
    image = Image::New();
    const unsigned int dims[] = { 3, 3, 3 };
    // The tests expect every voxel to read 0 here, so a run with Offset N yields N at each voxel.
    image->Initialize(MakePixelType<unsigned char>(), 3, dims);
    group = DataNode::New();
    group->SetName("Tumor");
    group->SetData(image);
    storage->Add(group);
    algorithm = OffsetSink::New();
    algorithm->SetDataStorage(storage);
    // Storage and group node are set before any parameter, so the first "Input" set already finds
    // the algorithm ready.
    algorithm->SetGroupNode(group);
  }

  std::size_t
  NodeCount() const
  {
    // 1 means only the group node is present and no result has been inserted.
    return storage->GetAll()->size();
  }

  DataStorage::Pointer storage;
  Image::Pointer image;
  DataNode::Pointer group;
  OffsetSink::Pointer algorithm;
};

TEST_F(NonBlockingAlgorithmTest, MissingOrMistypedParametersNameTheParameter)
{
  struct Case
  {
    std::string name;
    std::function<void()> read;
  };
  // Each case must throw std::invalid_argument naming the parameter: one name is unknown, one is
  // read with the wrong type, one pointer name is unknown, and one reads a plain parameter as a
  // pointer.
  const Case cases[] = {
    { "Margin",
      [this]
      {
        float m;
        algorithm->GetParameter("Margin", m);
      } },
    { "Offset",
      [this]
      {
        float m;
        algorithm->GetParameter("Offset", m);
      } }, // stored as int
    { "Proposal node", [this] { algorithm->GetPointerParameter<DataNode>("Proposal node"); } },
    { "Fail", [this] { algorithm->GetPointerParameter<DataNode>("Fail"); } }, // no pointer parameter
  };
  for (const Case & c : cases)
  {
    try
    {
      c.read();
      ADD_FAILURE() << "no exception for " << c.name;
    }
    catch (const std::invalid_argument & e)
    {
      EXPECT_EQ(std::string(e.what()), "There is no parameter \"" + c.name + "\"");
    }
  }
  // A pointer parameter holding another kind of object reads as null.
  EXPECT_TRUE(algorithm->GetPointerParameter<DataNode>("Input").IsNull());
  // "Input" is still a trigger here, so this set starts a run. WaitForCompletion lets that run
  // finish before the fixture is torn down.
  algorithm->SetPointerParameter("Input", image);
  EXPECT_TRUE(algorithm->GetPointerParameter<DataNode>("Input").IsNull());
  algorithm->WaitForCompletion();
}

TEST_F(NonBlockingAlgorithmTest, SuccessAddsTheResultBelowTheGroupNode)
{
  // With the trigger removed, setting "Input" starts nothing. Run() then does the work and has
  // delivered the result by the time it returns, as the success count right after it shows.
  algorithm->UnDefineTriggerParameter("Input");
  algorithm->SetPointerParameter("Input", image);
  EXPECT_FALSE(algorithm->IsRunning());
  algorithm->SetParameter("Offset", 4);
  ASSERT_TRUE(algorithm->Run());
  EXPECT_EQ(algorithm->successes, 1);
  DataNode * result = storage->GetNamedNode("offset 4");
  ASSERT_NE(result, nullptr);
  // The inserted node's first source is the group node, so the result sits below it.
  EXPECT_EQ(storage->GetSources(result)->ElementAt(0), group);
  EXPECT_DOUBLE_EQ(static_cast<Image *>(result->GetData())->GetPixelValueByIndex(Index3D{ { 1, 1, 1 } }), 4.0);
}

TEST_F(NonBlockingAlgorithmTest, FailingWorkerLeavesTheStorageUntouched)
{
  LogCapture capture;
  algorithm->UnDefineTriggerParameter("Input");
  algorithm->SetPointerParameter("Input", image);
  algorithm->SetParameter("Fail", true);
  const auto before = NodeCount();
  // Run() returns false when the worker throws, and the node count shows nothing was added.
  EXPECT_FALSE(algorithm->Run());
  EXPECT_EQ(NodeCount(), before);
  EXPECT_EQ(algorithm->failures, 1);
  EXPECT_EQ(algorithm->successes, 0);
  EXPECT_EQ(algorithm->GetLastError(), "the image work broke");
  EXPECT_TRUE(capture.HasLog("OffsetSink failed: the image work broke"));
}

TEST_F(NonBlockingAlgorithmTest, NotReadyDoesNotRun)
{
  algorithm->SetGroupNode(nullptr);
  // Setting the trigger starts nothing, because ReadyToRun fails without a group node.
  algorithm->SetPointerParameter("Input", image); // trigger, but not ready
  EXPECT_FALSE(algorithm->IsRunning());
  EXPECT_FALSE(algorithm->Run());
  EXPECT_EQ(algorithm->workerStarted, 0);
  EXPECT_EQ(NodeCount(), 1u);
}

TEST_F(NonBlockingAlgorithmTest, TriggerParameterStartsARunDeliveredOnce)
{
  // The 50 ms delay keeps the triggered run busy long enough for Run() to meet it in progress.
  algorithm->SetParameter("Delay", 50);
  algorithm->SetPointerParameter("Input", image);
  EXPECT_TRUE(algorithm->IsRunning());
  // Run() while the triggered run is under way waits for it instead of running twice.
  EXPECT_TRUE(algorithm->Run());
  EXPECT_EQ(algorithm->workerStarted, 1);
  EXPECT_EQ(NodeCount(), 2u);
}

TEST_F(NonBlockingAlgorithmTest, ChangedParametersDuringARunGiveOneMoreRun)
{
  algorithm->SetParameter("Delay", 50);
  algorithm->SetPointerParameter("Input", image);
  // Offset is changed while the triggered run is still sleeping. After waiting, the worker has
  // started exactly twice, and the last run used offset 9.
  algorithm->SetParameter("Offset", 9);
  algorithm->StartAlgorithm();
  EXPECT_TRUE(algorithm->WaitForCompletion());
  EXPECT_EQ(algorithm->workerStarted, 2);
  EXPECT_NE(storage->GetNamedNode("offset 9"), nullptr);
}

TEST_F(NonBlockingAlgorithmTest, HostPollsForTheResult)
{
  algorithm->SetPointerParameter("Input", image);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // DeliverResult returns true once, when it hands over the finished run's result; the 10 s
  // deadline stops the loop if that never happens. Afterwards it returns false because nothing is
  // left to deliver.
  while (!algorithm->DeliverResult() && std::chrono::steady_clock::now() < deadline)
  {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_FALSE(algorithm->IsRunning());
  EXPECT_EQ(NodeCount(), 2u);
  EXPECT_FALSE(algorithm->DeliverResult());
}

TEST_F(NonBlockingAlgorithmTest, WorkerReadsParametersUnderTheLock)
{
  algorithm->UnDefineTriggerParameter("Input");
  algorithm->SetPointerParameter("Input", image);
  {
    // While the host holds the parameter lock, the started worker cannot read its parameters. An
    // Offset set under the lock is therefore the one the worker uses: 6, not the default 1.
    std::lock_guard<std::recursive_mutex> lock(algorithm->ParameterLock());
    ASSERT_TRUE(algorithm->StartAlgorithm());
    // The worker cannot read its parameters while the host holds the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(algorithm->lastOffset, 0);
    EXPECT_EQ(algorithm->successes, 0);
    algorithm->SetParameter("Offset", 6);
  }
  EXPECT_TRUE(algorithm->WaitForCompletion());
  EXPECT_EQ(algorithm->lastOffset, 6);
  EXPECT_EQ(algorithm->workerStarted, 1);
}

TEST_F(NonBlockingAlgorithmTest, ReleasingTheAlgorithmDuringARunIsSafe)
{
  algorithm->SetParameter("Delay", 30);
  algorithm->SetPointerParameter("Input", image);
  EXPECT_TRUE(algorithm->IsRunning());
  // Dropping the last reference while the worker sleeps must not crash. 100 ms later the storage
  // still holds only the group node.
  algorithm = nullptr; // the worker finishes on its own; no result is delivered
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(NodeCount(), 1u);
}

TEST_F(NonBlockingAlgorithmTest, PointerTargetMustLieBelowTheGroupNode)
{
  auto below = DataNode::New();
  storage->Add(below, group);
  auto deeper = DataNode::New();
  storage->Add(deeper, below);
  auto elsewhere = DataNode::New();
  storage->Add(elsewhere);

  // A target counts only if it lies below the group node at any depth, as the grandchild "deeper"
  // does. A node elsewhere, an object that is not a node, or a missing property all give null.
  group->ReplaceProperty("Binary segmentation", SmartPointerProperty::New(deeper));
  EXPECT_EQ(algorithm->Target("Binary segmentation"), deeper);
  group->ReplaceProperty("Binary segmentation", SmartPointerProperty::New(elsewhere));
  EXPECT_TRUE(algorithm->Target("Binary segmentation").IsNull());
  group->ReplaceProperty("Binary segmentation", SmartPointerProperty::New(image)); // not a node
  EXPECT_TRUE(algorithm->Target("Binary segmentation").IsNull());
  EXPECT_TRUE(algorithm->Target("missing").IsNull());
}

TEST_F(NonBlockingAlgorithmTest, InsertionWithoutGroupNodeOrStorage)
{
  // A group node that is not in the storage: the result goes in without source.
  auto loose = DataNode::New();
  loose->SetData(image);
  algorithm->UnDefineTriggerParameter("Input");
  // The loose group node is not in the storage, so the result is added at the top level with no
  // source.
  algorithm->SetGroupNode(loose);
  algorithm->SetPointerParameter("Input", image);
  ASSERT_TRUE(algorithm->Run());
  DataNode * result = storage->GetNamedNode("offset 1");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(storage->GetSources(result)->size(), 0u);

  LogCapture capture;
  // Without a storage, Run() still reports success and logs that the node could not be inserted.
  algorithm->SetDataStorage(nullptr);
  ASSERT_TRUE(algorithm->Run());
  EXPECT_TRUE(capture.HasLog("OffsetSink has no data storage to insert \"offset 1\" into"));
}

TEST(ProgressBar, CountsStepsAndResetsWhenDone)
{
  ProgressBar * bar = ProgressBar::GetInstance();
  // The bar is a shared singleton, so it is reset first to drop steps left by other tests.
  bar->Reset();
  std::vector<std::pair<unsigned int, unsigned int>> seen;
  const int handle =
    bar->AddObserver([&seen](unsigned int done, unsigned int total) { seen.emplace_back(done, total); });
  bar->AddStepsToDo(3);
  bar->Progress();
  // Progress is capped at the announced total: 1 + 5 is reported as 3 of 3. Reaching the total
  // resets both counts to 0.
  bar->Progress(5); // never beyond the announced steps
  EXPECT_EQ(bar->GetTotalSteps(), 0u);
  EXPECT_EQ(bar->GetStepsDone(), 0u);
  // With the observer removed, the later AddStepsToDo and Reset are not seen, so exactly three
  // pairs are recorded.
  bar->RemoveObserver(handle);
  bar->AddStepsToDo(1);
  bar->Reset();
  const std::vector<std::pair<unsigned int, unsigned int>> expected = { { 0, 3 }, { 1, 3 }, { 3, 3 } };
  EXPECT_EQ(seen, expected);
}

TEST(StatusBar, ObserversSeeTexts)
{
  StatusBar * bar = StatusBar::GetInstance();
  std::vector<StatusBar::Message> seen;
  const int handle = bar->AddObserver([&seen](const StatusBar::Message & m) { seen.push_back(m); });
  // Each message carries its text, a display time in ms and an error flag. The Clear() after
  // RemoveObserver is not seen, and it leaves the current text empty.
  bar->DisplayText("Picked vessel 12", 2000);
  bar->DisplayErrorText("No vessel tree");
  bar->RemoveObserver(handle);
  bar->Clear();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, "Picked vessel 12");
  EXPECT_EQ(seen[0].milliseconds, 2000);
  EXPECT_FALSE(seen[0].error);
  EXPECT_TRUE(seen[1].error);
  EXPECT_EQ(bar->GetMessage().text, "");
}
} // namespace
} // namespace vemo
