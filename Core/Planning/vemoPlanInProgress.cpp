/*
 * Runs one planning step at a time on a worker thread and applies its result on the host's thread.
 * Start hands the work to a std::thread. That thread fills a promise with the commit or the error
 * text, plus the warnings a WarningCollector gathered from every thread but the host's, and then
 * calls the finished callback under m_FinishedMutex. Poll takes the future once it is ready, joins
 * the worker and runs the commit through ApplyWithRollback, while a second collector gathers the
 * host thread's warnings. The preview members hold one helper node below a source node, which is
 * reused while the source stays the same.
 */
#include "vemoPlanInProgress.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <stdexcept>

#include "vemoHostScene.h"
#include "vemoLogger.h"
#include "vemoProgressBar.h"
#include "vemoUserMessage.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
/** Collects, while it exists, the warnings and errors of the log written by
 * the threads a predicate accepts, each once, as sentences for the user. */
class WarningCollector
{
public:
  // The sink is registered from construction until Take or destruction, and the lambda captures
  // this, so the collector must outlive every call the logger makes to it.
  explicit WarningCollector(std::function<bool(std::thread::id)> accepts)
    : m_Accepts(std::move(accepts))
  {
    m_Sink = Logger::AddSink(
      [this](const Logger::Record & record)
      {
        // Info records are dropped, as are records for which the predicate rejects the thread the
        // sink is running on.
        if (record.level == Logger::Level::Info || !m_Accepts(std::this_thread::get_id()))
        {
          return;
        }
        const std::string text = UserMessage::FromText(record.message);
        // The mutex guards m_Warnings against sinks running on several threads at once and against
        // Take. A text already kept is not added again, so a warning logged three times shows
        // once; a record that UserMessage turns into empty text is dropped.
        const std::lock_guard<std::mutex> lock(m_Mutex);
        if (!text.empty() && std::find(m_Warnings.begin(), m_Warnings.end(), text) == m_Warnings.end())
        {
          m_Warnings.push_back(text);
        }
      });
  }
  // The sink is removed only when Take has not already done so (m_Sink is -1 then), so the logger
  // keeps no sink that points at a destroyed collector.
  ~WarningCollector()
  {
    if (m_Sink >= 0)
    {
      Logger::RemoveSink(m_Sink);
    }
  }
  WarningCollector(const WarningCollector &) = delete;
  WarningCollector &
  operator=(const WarningCollector &) = delete;

  // The sink is unregistered before the list is copied, so the list returned is final.
  std::vector<std::string>
  Take()
  {
    Logger::RemoveSink(m_Sink);
    m_Sink = -1;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Warnings;
  }

private:
  std::function<bool(std::thread::id)> m_Accepts;
  std::mutex m_Mutex;
  std::vector<std::string> m_Warnings;
  int m_Sink = -1;
};

// Appends each text of `more` that is not yet in `list`, keeping the order they came in; for
// example, list {a, b} and more {b, c} give {a, b, c}.
void
AddNew(std::vector<std::string> & list, const std::vector<std::string> & more)
{
  for (const std::string & text : more)
  {
    if (std::find(list.begin(), list.end(), text) == list.end())
    {
      list.push_back(text);
    }
  }
}
} // namespace

// The callback is cleared first, under its mutex, so a worker that ends during destruction calls
// nothing. Then the worker is joined and its result dropped, and the progress-bar step that Start
// added is closed, as Poll would have done.
PlanInProgress::~PlanInProgress()
{
  {
    const std::lock_guard<std::mutex> lock(m_FinishedMutex);
    m_Finished = nullptr;
  }
  this->JoinWorker();
  if (m_Running)
  {
    ProgressBar::GetInstance()->Progress(1);
  }
}

void
PlanInProgress::JoinWorker()
{
  if (m_Worker.joinable())
  {
    m_Worker.join();
  }
}

void
PlanInProgress::SetDataStorage(DataStorage * storage)
{
  // A preview belongs to the storage it was added to. Switching storages forgets the preview
  // without removing it from the old one.
  if (storage != m_Storage)
  {
    m_PreviewNode = nullptr;
    m_PreviewSource = nullptr;
  }
  m_Storage = storage;
}

void
PlanInProgress::SetFinishedCallback(std::function<void()> callback)
{
  const std::lock_guard<std::mutex> lock(m_FinishedMutex);
  m_Finished = std::move(callback);
}

bool
PlanInProgress::Start(const std::string & name, Work work)
{
  // m_Running stays true until Poll has taken a finished step's outcome, so an unpolled step also
  // blocks the next one. This keeps m_Worker joined before it is assigned again.
  if (m_Running || !work)
  {
    return false;
  }
  m_Step = name;
  m_Running = true;
  m_CancelRequested = false;
  m_HostThread = std::this_thread::get_id();
  // The progress step added here is closed either by Poll or by the destructor.
  ProgressBar::GetInstance()->AddStepsToDo(1);
  const std::thread::id host = m_HostThread;
  std::promise<Result> promise;
  m_Work = promise.get_future();
  m_Worker = std::thread(
    [this, work = std::move(work), host, promise = std::move(promise)]() mutable
    {
      Result result;
      {
        // What the host's thread logs meanwhile (drawing, other views) is not the step's.
        WarningCollector warnings([host](std::thread::id thread) { return thread != host; });
        // An exception of any type from the work becomes the user's error text, and the commit
        // then stays empty.
        try
        {
          result.commit = work();
        }
        catch (...)
        {
          result.error = UserMessage::FromException(std::current_exception());
        }
        // The warnings are taken before set_value, so the list is complete by the time Poll can
        // read it.
        result.warnings = warnings.Take();
      }
      // The result is ready before the host hears of it.
      promise.set_value(std::move(result));
      // The callback runs under m_FinishedMutex, so the destructor cannot clear it while it is
      // being called.
      const std::lock_guard<std::mutex> lock(m_FinishedMutex);
      if (m_Finished)
      {
        m_Finished();
      }
    });
  return true;
}

void
PlanInProgress::Cancel()
{
  if (m_Running)
  {
    m_CancelRequested = true;
  }
}

std::optional<PlanInProgress::Outcome>
PlanInProgress::Poll()
{
  // wait_for with zero seconds only tests whether the promise is fulfilled. Once an outcome is
  // given, m_Running is false and a second Poll gives nothing, so each outcome comes once.
  if (!m_Running || m_Work.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
  {
    return std::nullopt;
  }
  Result result = m_Work.get();
  // The promise is set before the finished callback runs, so joining here also waits for that
  // callback to return.
  this->JoinWorker();
  Outcome outcome;
  outcome.step = m_Step;
  // Cancel is read only now: a cancelled step's work has already run to its end, and its commit is
  // dropped here.
  outcome.cancelled = m_CancelRequested;
  outcome.warnings = result.warnings;
  m_Running = false;
  m_CancelRequested = false;
  ProgressBar::GetInstance()->Progress(1);
  // A cancel takes precedence over an error of the work; in both cases succeeded stays false.
  if (outcome.cancelled)
  {
    return outcome;
  }
  if (!result.error.empty())
  {
    outcome.error = result.error;
    return outcome;
  }
  const std::thread::id host = std::this_thread::get_id();
  // This collector keeps only the host thread's records, the opposite of the worker's, so the
  // commit's warnings are added after the work's, each text once.
  WarningCollector warnings([host](std::thread::id thread) { return thread == host; });
  try
  {
    // A work that returns an empty commit still succeeds, with nothing applied.
    if (result.commit)
    {
      this->ApplyWithRollback(result.commit);
    }
    outcome.succeeded = true;
  }
  catch (...)
  {
    outcome.error = UserMessage::FromException(std::current_exception());
  }
  AddNew(outcome.warnings, warnings.Take());
  return outcome;
}

std::optional<PlanInProgress::Outcome>
PlanInProgress::Wait()
{
  if (m_Running)
  {
    m_Work.wait();
  }
  return this->Poll();
}

void
PlanInProgress::ApplyWithRollback(const Commit & commit)
{
  // Without a storage there is nothing to roll back, so the commit runs as is and its exception
  // passes straight on.
  if (!m_Storage)
  {
    commit();
    return;
  }
  // The node list from before the commit marks the nodes to keep.
  const auto before = m_Storage->GetAll();
  try
  {
    commit();
  }
  catch (...)
  {
    // Nodes added by the commit are removed, those below them first.
    const std::set<DataNode *> kept(before->begin(), before->end());
    const auto all = m_Storage->GetAll();
    // Walking the list backwards removes nodes added later before earlier ones, for example a
    // surface added below a proposal before the proposal. Exists skips any node that has already
    // left the storage by the time it is reached.
    for (auto node = all->rbegin(); node != all->rend(); ++node)
    {
      if (kept.count(*node) == 0 && m_Storage->Exists(*node))
      {
        m_Storage->Remove(*node);
      }
    }
    // After the rollback the commit's exception is thrown on unchanged, so Poll reports it as the
    // error.
    throw;
  }
}

DataNode *
PlanInProgress::ShowTreePreview(DataNode * source, const VesselTreeHandle & tree)
{
  if (!m_Storage || source == nullptr)
  {
    throw std::invalid_argument("a preview needs a storage and the tree it shows");
  }
  // The node is reused only for the same source and only while it is still in the storage. Data
  // that is not a VesselTreeData makes the preview be built anew.
  if (m_PreviewNode && m_PreviewSource == source && m_Storage->Exists(m_PreviewNode))
  {
    if (auto * data = dynamic_cast<VesselTreeData *>(m_PreviewNode->GetData()))
    {
      data->SetVesselTreeData(tree, 0);
      m_PreviewNode->Modified();
      return m_PreviewNode;
    }
  }
  // Any other preview, whether of another source or one that left the storage, is removed first,
  // so at most one preview exists.
  this->ClearPreview();
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  auto parents = DataStorage::SetOfObjects::New();
  parents->push_back(source);
  m_PreviewSource = source;
  m_PreviewNode = HostScene::Add(m_Storage, data, source->GetName() + " (preview)", parents);
  // The "helper object" flag marks the node as a preview; KeepPreview clears it.
  m_PreviewNode->SetBoolProperty("helper object", true);
  return m_PreviewNode;
}

DataNode::Pointer
PlanInProgress::KeepPreview(const std::string & name)
{
  // The node stays in the storage under its new name; only the plan stops tracking it.
  DataNode::Pointer kept = m_PreviewNode;
  if (kept)
  {
    kept->SetName(name);
    kept->SetBoolProperty("helper object", false);
  }
  m_PreviewNode = nullptr;
  m_PreviewSource = nullptr;
  return kept;
}

void
PlanInProgress::ClearPreview()
{
  // The members are cleared before Remove, so the preview is forgotten even when the node has
  // already left the storage.
  DataNode::Pointer node = m_PreviewNode;
  m_PreviewNode = nullptr;
  m_PreviewSource = nullptr;
  if (node && m_Storage && m_Storage->Exists(node))
  {
    m_Storage->Remove(node);
  }
}

void
PlanInProgress::StorageChanged()
{
  // Only forgets the node, never removes anything; this covers a node deleted by the user and a
  // storage that was unset.
  if (m_PreviewNode && (!m_Storage || !m_Storage->Exists(m_PreviewNode)))
  {
    m_PreviewNode = nullptr;
    m_PreviewSource = nullptr;
  }
}
} // namespace vemo
