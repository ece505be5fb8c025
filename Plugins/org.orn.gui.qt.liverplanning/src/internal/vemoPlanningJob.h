#ifndef vemoPlanningJob_h
#define vemoPlanningJob_h

#include <functional>

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vemo
{
/** Runs one long planning step at a time on a worker thread and hands its
 * result back to the GUI thread.
 *
 * Takes the step's work: a function that computes on the worker thread
 * (without touching the data storage) and returns what to do with the result
 * on the GUI thread. The framework's progress bar gets one step to do while
 * the work runs. When the work ends, the returned function runs on the GUI
 * thread, unless the work threw (its message is the step's error) or the
 * user cancelled the step in the meantime (the result is dropped: the
 * algorithms have no way to stop early, so a cancelled step runs to its end
 * on the worker and nothing of it is kept). finished() tells the outcome.
 * Refuses a second step while one runs (Start returns false). Waits for a
 * running step when destroyed, dropping its result. */
class PlanningJob : public QObject
{
  Q_OBJECT

public:
  using Commit = std::function<void()>;
  using Work = std::function<Commit()>;

  explicit PlanningJob(QObject * parent = nullptr);
  ~PlanningJob() override;

  bool
  Start(const QString & name, Work work);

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
  const QString &
  GetName() const
  {
    return m_Name;
  }
  /** The warnings of the step that finished last (read them when finished()
   * arrives), each once, in the order they came; empty for a clean step. */
  const QStringList &
  GetWarnings() const
  {
    return m_Warnings;
  }

Q_SIGNALS:
  /** On the GUI thread after the step ended: succeeded when its result was
   * applied; the error is empty on success and on cancel. */
  void
  finished(const QString & name, bool succeeded, bool cancelled, const QString & error);

private Q_SLOTS:
  void
  WorkEnded();

private:
  struct Outcome
  {
    Commit commit;
    QString error;
    QStringList warnings;
  };

  QFutureWatcher<Outcome> m_Watcher;
  QString m_Name;
  QStringList m_Warnings;
  bool m_Running = false;
  bool m_CancelRequested = false;
};
} // namespace vemo

#endif
