/*
 * Runs one planning step at a time in two phases. work() runs on a QtConcurrent worker and returns
 * a commit function, which WorkEnded calls on the GUI thread unless the step was cancelled or
 * threw. Warnings logged during each phase are gathered by a temporary log sink filtered by
 * thread, kept once each, and stored in m_Warnings before finished is emitted. Each job adds one
 * progress bar step and completes it.
 */
#include "vemoPlanningJob.h"

#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <QtConcurrent/QtConcurrentRun>

#include "vemoLogger.h"
#include "vemoProgressBar.h"
#include "vemoUserMessage.h"

namespace vemo
{
namespace
{
/** Collects the warnings and errors of the log written by the threads a
 * predicate accepts, while it exists. */
class WarningCollector
{
public:
  explicit WarningCollector(std::function<bool(std::thread::id)> accepts)
    : m_Accepts(std::move(accepts))
  {
    m_Sink = Logger::AddSink([this](const Logger::Record & record) {
      // The sink may be called from any thread that logs, hence the mutex. Info records and
      // records from threads the predicate rejects are dropped.
      if (record.level == Logger::Level::Info || !m_Accepts(std::this_thread::get_id()))
      {
        return;
      }
      const QString text = QString::fromStdString(UserMessage::FromText(record.message));
      const std::lock_guard<std::mutex> lock(m_Mutex);
      // Empty texts are dropped, and a repeated text is kept once.
      if (!text.isEmpty() && !m_Warnings.contains(text))
      {
        m_Warnings << text;
      }
    });
  }
  ~WarningCollector() { Logger::RemoveSink(m_Sink); }
  WarningCollector(const WarningCollector &) = delete;
  WarningCollector & operator=(const WarningCollector &) = delete;

  QStringList
  Take()
  {
    // The sink is removed before the list is read, so nothing is added after Take().
    Logger::RemoveSink(m_Sink);
    m_Sink = -1;
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Warnings;
  }

private:
  std::function<bool(std::thread::id)> m_Accepts;
  std::mutex m_Mutex;
  QStringList m_Warnings;
  int m_Sink = -1;
};

void
AddNew(QStringList & list, const QStringList & more)
{
  for (const QString & text : more)
  {
    if (!list.contains(text))
    {
      list << text;
    }
  }
}
} // namespace

PlanningJob::PlanningJob(QObject * parent)
  : QObject(parent)
{
  // finished is delivered in this object's thread, so WorkEnded runs there.
  connect(&m_Watcher, &QFutureWatcher<Outcome>::finished, this, &PlanningJob::WorkEnded);
}

PlanningJob::~PlanningJob()
{
  // Destroyed while running: the disconnect keeps WorkEnded from running on a half-destroyed
  // object, the wait blocks until the worker is done (its commit never runs), and Progress(1)
  // closes the step Start opened.
  if (m_Running)
  {
    m_Watcher.disconnect(this);
    m_Watcher.waitForFinished();
    ProgressBar::GetInstance()->Progress(1);
  }
}

bool
PlanningJob::Start(const QString & name, Work work)
{
  // Only one job at a time; a second Start while one runs is refused with false.
  if (m_Running)
  {
    return false;
  }
  m_Name = name;
  m_Warnings.clear();
  m_Running = true;
  m_CancelRequested = false;
  // The matching Progress(1) is in WorkEnded or the destructor.
  ProgressBar::GetInstance()->AddStepsToDo(1);
  // Captured so that the worker's collector leaves out what the GUI thread logs.
  const std::thread::id guiThread = std::this_thread::get_id();
  m_Watcher.setFuture(QtConcurrent::run(
    [work = std::move(work), guiThread]() -> Outcome
    {
      Outcome outcome;
      // What the GUI thread logs meanwhile (drawing, other views) is not the step's.
      WarningCollector warnings([guiThread](std::thread::id thread) { return thread != guiThread; });
      try
      {
        // work may return an empty commit; WorkEnded then commits nothing.
        outcome.commit = work();
      }
      catch (...)
      {
        // Any exception becomes the error text, and the commit stays empty.
        outcome.error = QString::fromStdString(UserMessage::FromException(std::current_exception()));
      }
      outcome.warnings = warnings.Take();
      return outcome;
    }));
  return true;
}

void
PlanningJob::Cancel()
{
  if (m_Running)
  {
    // Cancel does not stop the worker; it only makes WorkEnded skip the commit and report the step
    // as cancelled.
    m_CancelRequested = true;
  }
}

void
PlanningJob::WorkEnded()
{
  Outcome outcome = m_Watcher.result();
  // Read before the flags are reset for the next job.
  const bool cancelled = m_CancelRequested;
  m_Running = false;
  m_CancelRequested = false;
  m_Warnings = outcome.warnings;
  ProgressBar::GetInstance()->Progress(1);
  if (cancelled)
  {
    // Cancellation wins over a worker error. The worker's warnings are kept, but the commit is
    // discarded.
    Q_EMIT finished(m_Name, false, true, QString());
    return;
  }
  if (!outcome.error.isEmpty())
  {
    Q_EMIT finished(m_Name, false, false, outcome.error);
    return;
  }
  QString error;
  {
    const std::thread::id guiThread = std::this_thread::get_id();
    // In the commit phase, only what the GUI thread logs belongs to the step.
    WarningCollector warnings([guiThread](std::thread::id thread) { return thread == guiThread; });
    try
    {
      if (outcome.commit)
      {
        outcome.commit();
      }
    }
    catch (...)
    {
      error = QString::fromStdString(UserMessage::FromException(std::current_exception()));
    }
    AddNew(m_Warnings, warnings.Take());
  }
  // Success means that no error came from the worker and the commit did not throw.
  Q_EMIT finished(m_Name, error.isEmpty(), false, error);
}
} // namespace vemo
