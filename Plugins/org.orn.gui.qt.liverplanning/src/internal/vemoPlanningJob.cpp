#include "vemoPlanningJob.h"

#include <exception>

#include <QtConcurrent/QtConcurrentRun>

#include <itkMacro.h>

#include "vemoProgressBar.h"

namespace vemo
{
PlanningJob::PlanningJob(QObject * parent)
  : QObject(parent)
{
  connect(&m_Watcher, &QFutureWatcher<Outcome>::finished, this, &PlanningJob::WorkEnded);
}

PlanningJob::~PlanningJob()
{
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
  if (m_Running)
  {
    return false;
  }
  m_Name = name;
  m_Running = true;
  m_CancelRequested = false;
  ProgressBar::GetInstance()->AddStepsToDo(1);
  m_Watcher.setFuture(QtConcurrent::run(
    [work = std::move(work)]() -> Outcome
    {
      Outcome outcome;
      try
      {
        outcome.commit = work();
      }
      catch (const itk::ExceptionObject & e)
      {
        outcome.error = QString::fromStdString(e.GetDescription());
      }
      catch (const std::exception & e)
      {
        outcome.error = QString::fromStdString(e.what());
      }
      catch (...)
      {
        outcome.error = tr("the step failed for an unknown reason");
      }
      return outcome;
    }));
  return true;
}

void
PlanningJob::Cancel()
{
  if (m_Running)
  {
    m_CancelRequested = true;
  }
}

void
PlanningJob::WorkEnded()
{
  Outcome outcome = m_Watcher.result();
  const bool cancelled = m_CancelRequested;
  m_Running = false;
  m_CancelRequested = false;
  ProgressBar::GetInstance()->Progress(1);
  if (cancelled)
  {
    Q_EMIT finished(m_Name, false, true, QString());
    return;
  }
  if (!outcome.error.isEmpty())
  {
    Q_EMIT finished(m_Name, false, false, outcome.error);
    return;
  }
  QString error;
  try
  {
    if (outcome.commit)
    {
      outcome.commit();
    }
  }
  catch (const itk::ExceptionObject & e)
  {
    error = QString::fromStdString(e.GetDescription());
  }
  catch (const std::exception & e)
  {
    error = QString::fromStdString(e.what());
  }
  Q_EMIT finished(m_Name, error.isEmpty(), false, error);
}
} // namespace vemo
