#ifndef vemoPlanInProgress_h
#define vemoPlanInProgress_h

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <itkObject.h>

#include "vemoDataNode.h"
#include "vemoDataStorage.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** A plan in progress in a data storage, as a host with a window holds it:
 * the step that runs in the background, its result applied to the storage
 * once, and the preview of a tree being pruned and smoothed.
 *
 * A step is a function that computes on a worker thread (std::async; it must
 * not touch the storage) and returns a commit: what to do with the result on
 * the host's thread. One step runs at a time. When the work ends the worker
 * calls the finished callback (on the worker thread: a host with an event
 * loop passes it on to its own thread); the host then calls Poll on its own
 * thread, which runs the commit and tells how the step ended. A commit that
 * throws takes back every node it added to the storage (rollback); a step
 * whose work threw, or that was cancelled meanwhile, commits nothing (the
 * algorithms cannot stop early: a cancelled step runs to its end on the
 * worker and its result is dropped). What the step logged as warnings and
 * errors (the worker's log lines, and the host thread's during the commit)
 * comes with the outcome as sentences for the user (UserMessage).
 *
 * Refuses a second step while one runs (Start returns false) and a step
 * without work. Destroying the plan waits for a running step and drops its
 * result. Not thread-safe except for the finished callback: call it from one
 * thread, the one that owns the storage. */
class PlanInProgress : public itk::Object
{
public:
  using Self = PlanInProgress;
  using Superclass = itk::Object;
  using Pointer = itk::SmartPointer<Self>;
  using ConstPointer = itk::SmartPointer<const Self>;
  itkNewMacro(Self);
  itkTypeMacro(PlanInProgress, itk::Object);

  using Commit = std::function<void()>;
  using Work = std::function<Commit()>;

  /** How a step ended. */
  struct Outcome
  {
    std::string step;
    /** The result was applied. */
    bool succeeded = false;
    bool cancelled = false;
    /** Why it failed, for the user; empty on success and on cancel. */
    std::string error;
    /** Each warning once, in the order they came. */
    std::vector<std::string> warnings;
  };

  /** The storage the commits and the preview work on. */
  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const
  {
    return m_Storage;
  }

  /** Called on the worker thread when a step's work has ended, after its
   * result is ready for Poll. */
  void
  SetFinishedCallback(std::function<void()> callback);

  /** Starts the step `name`; false while another one runs. */
  bool
  Start(const std::string & name, Work work);

  /** Drops the running step's result when it arrives. */
  void
  Cancel();

  bool
  IsRunning() const
  {
    return m_Running;
  }
  bool
  IsCancelRequested() const
  {
    return m_CancelRequested;
  }
  /** The running step's name; empty when none runs. */
  std::string
  GetCurrentStep() const
  {
    return m_Running ? m_Step : std::string();
  }

  /** When the running step's work has ended: commits its result (unless it
   * failed or was cancelled) and gives the outcome, once. Nothing while the
   * work runs or when no step was started. */
  std::optional<Outcome>
  Poll();

  /** Waits until the running step's work has ended (for hosts without an
   * event loop and tests), then polls. */
  std::optional<Outcome>
  Wait();

  /** Runs the commit on this thread; when it throws, removes every node it
   * added to the storage and throws on. */
  void
  ApplyWithRollback(const Commit & commit);

  /** Shows the tree as the preview of `source`: the first call adds a helper
   * node "<source> (preview)" below the source; later calls for the same
   * source put the tree into that node's data; another source replaces the
   * preview. Returns the preview node. */
  DataNode *
  ShowTreePreview(DataNode * source, const VesselTreeHandle & tree);
  /** Keeps the preview as a node of its own named `name` (no longer a helper
   * object) and ends the preview; null when there is none. */
  DataNode::Pointer
  KeepPreview(const std::string & name);
  /** Removes the preview node from the storage. */
  void
  ClearPreview();
  DataNode *
  GetPreviewNode() const
  {
    return m_PreviewNode;
  }
  DataNode *
  GetPreviewSource() const
  {
    return m_PreviewSource;
  }
  /** Forgets a preview node that left the storage some other way. */
  void
  StorageChanged();

protected:
  PlanInProgress() = default;
  ~PlanInProgress() override;

  /** Waits for the worker thread to end. */
  void
  JoinWorker();

private:
  struct Result
  {
    Commit commit;
    std::string error;
    std::vector<std::string> warnings;
  };

  DataStorage::Pointer m_Storage;
  std::function<void()> m_Finished;
  std::mutex m_FinishedMutex;
  std::thread m_Worker;
  std::future<Result> m_Work;
  std::string m_Step;
  bool m_Running = false;
  bool m_CancelRequested = false;
  std::thread::id m_HostThread;
  DataNode::Pointer m_PreviewNode;
  DataNode::Pointer m_PreviewSource;
};
} // namespace vemo

#endif
