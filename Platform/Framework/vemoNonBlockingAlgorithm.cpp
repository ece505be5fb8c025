/*
 * StartAlgorithm runs ThreadedUpdateFunction on a std::thread, and Deliver hands the outcome to
 * the host's thread; the host reaches Deliver through WaitForCompletion or DeliverResult. The
 * worker writes m_WorkerSucceeded and m_WorkerError, then the atomic m_WorkerFinished, and Deliver
 * reads them only after joining the thread. Parameter setters call ParameterChanged, which marks
 * changes made during a run and starts runs for trigger parameters.
 */
#include "vemoNonBlockingAlgorithm.h"

#include <itkMacro.h>

#include "vemoLogger.h"

namespace vemo
{
itkEventMacroDefinition(ResultAvailable, itk::AnyEvent);
itkEventMacroDefinition(ProcessingError, itk::AnyEvent);

NonBlockingAlgorithm::NonBlockingAlgorithm()
  : m_Parameters(PropertyList::New())
{
}

NonBlockingAlgorithm::~NonBlockingAlgorithm()
{
  if (m_Thread.joinable())
  {
    // The worker holds a reference while it runs, so the last reference can
    // only go on the worker thread itself, after the work.
    if (m_Thread.get_id() == std::this_thread::get_id())
    {
      // std::thread throws when a thread joins itself, so the worker's own thread is detached
      // instead.
      m_Thread.detach();
    }
    else
    {
      m_Thread.join();
    }
  }
}

void
NonBlockingAlgorithm::Initialize(const NonBlockingAlgorithm *)
{
  // Defining the parameters does not start a run.
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  m_Parameters->SetProperty("Input", SmartPointerProperty::New());
  m_TriggerParameters.insert("Input");
}

void
NonBlockingAlgorithm::SetDataStorage(DataStorage * storage)
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  m_DataStorage = storage;
}

DataStorage *
NonBlockingAlgorithm::GetDataStorage() const
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  return m_DataStorage;
}

void
NonBlockingAlgorithm::SetPointerParameter(const std::string & name, itk::Object * object)
{
  {
    std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
    m_Parameters->SetProperty(name, SmartPointerProperty::New(object));
  }
  this->ParameterChanged(name);
}

bool
NonBlockingAlgorithm::HasParameter(const std::string & name) const
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  return m_Parameters->GetProperty(name) != nullptr;
}

void
NonBlockingAlgorithm::DefineTriggerParameter(const std::string & name)
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  m_TriggerParameters.insert(name);
}

void
NonBlockingAlgorithm::UnDefineTriggerParameter(const std::string & name)
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  m_TriggerParameters.erase(name);
}

bool
NonBlockingAlgorithm::IsTriggerParameter(const std::string & name) const
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  return m_TriggerParameters.count(name) != 0;
}

void
NonBlockingAlgorithm::ParameterChanged(const std::string & name)
{
  if (m_Running)
  {
    // A change during a run is only marked here; StartAlgorithm turns the mark into a rerun.
    m_ParametersChangedDuringRun = true;
  }
  if (this->IsTriggerParameter(name))
  {
    this->TriggerParameterModified(name);
  }
}

void
NonBlockingAlgorithm::TriggerParameterModified(const std::string &)
{
  this->StartAlgorithm();
}

bool
NonBlockingAlgorithm::ReadyToRun()
{
  return true;
}

bool
NonBlockingAlgorithm::StartAlgorithm()
{
  if (m_Running)
  {
    // Example: a trigger parameter set during a run is first marked in ParameterChanged and then
    // arrives here, so the run is repeated after its delivery. Without a change since the start, a
    // second start request does nothing.
    if (m_ParametersChangedDuringRun)
    {
      m_RerunRequested = true;
    }
    return true;
  }
  if (!this->ReadyToRun())
  {
    return false;
  }
  m_Running = true;
  // Resetting m_WorkerFinished before the thread exists keeps DeliverResult from acting on a stale
  // flag left by the previous run.
  m_WorkerFinished = false;
  m_ParametersChangedDuringRun = false;
  m_RerunRequested = false;
  // The lambda's copy keeps the algorithm alive until the worker ends, even if the host drops its
  // reference.
  Pointer self = this;
  m_Thread = std::thread(
    [self]()
    {
      bool succeeded = false;
      std::string error;
      try
      {
        succeeded = self->ThreadedUpdateFunction();
        if (!succeeded)
        {
          error = "the algorithm reported a failure";
        }
      }
      catch (const itk::ExceptionObject & e)
      {
        error = e.GetDescription();
      }
      catch (const std::exception & e)
      {
        error = e.what();
      }
      catch (...)
      {
        error = "unknown exception";
      }
      self->m_WorkerSucceeded = succeeded;
      self->m_WorkerError = error;
      // This flag is set last, so a poller that sees it true also finds the outcome already
      // written.
      self->m_WorkerFinished = true;
    });
  return true;
}

bool
NonBlockingAlgorithm::Deliver()
{
  m_Thread.join();
  // m_Running is cleared before the handlers, so a trigger parameter set in a handler starts a new
  // run at once; the rerun below then finds that run under way.
  m_Running = false;
  m_LastRunSucceeded = m_WorkerSucceeded;
  m_LastError = m_WorkerError;
  const bool rerun = m_RerunRequested;
  m_RerunRequested = false;
  m_ParametersChangedDuringRun = false;
  if (m_LastRunSucceeded)
  {
    this->ThreadedUpdateSuccessful();
  }
  else
  {
    this->ThreadedUpdateFailed();
  }
  if (rerun)
  {
    this->StartAlgorithm();
  }
  return m_LastRunSucceeded;
}

bool
NonBlockingAlgorithm::WaitForCompletion()
{
  bool succeeded = m_LastRunSucceeded;
  // Each delivery may start a rerun, so this loops until no run is under way and returns the
  // outcome of the last one. With nothing running, it returns the stored outcome unchanged.
  while (m_Running)
  {
    succeeded = this->Deliver();
  }
  return succeeded;
}

bool
NonBlockingAlgorithm::DeliverResult()
{
  if (!m_Running || !m_WorkerFinished)
  {
    return false;
  }
  this->Deliver();
  return true;
}

bool
NonBlockingAlgorithm::Run()
{
  // Cleared first so that a run which cannot start reports false. If a run is already under way,
  // StartAlgorithm returns true and this waits for it.
  m_LastRunSucceeded = false;
  if (!this->StartAlgorithm())
  {
    m_LastError = "not ready to run";
    return false;
  }
  return this->WaitForCompletion();
}

void
NonBlockingAlgorithm::ThreadedUpdateSuccessful()
{
  this->InvokeEvent(ResultAvailable());
}

void
NonBlockingAlgorithm::ThreadedUpdateFailed()
{
  // Deliver fills m_LastError just before it calls this handler.
  ornlog_error << this->GetNameOfClass() << " failed: " << m_LastError;
  this->InvokeEvent(ProcessingError());
}
} // namespace vemo
