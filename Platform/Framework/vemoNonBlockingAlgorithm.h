#ifndef vemoNonBlockingAlgorithm_h
#define vemoNonBlockingAlgorithm_h

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <itkEventObject.h>

#include "vemoDataStorage.h"
#include "vemoProperties.h"
#include "vemoPropertyList.h"
#include "vemoSmartPointerProperty.h"

namespace vemo
{
/** Sent by a non-blocking algorithm after its success handler has run. */
itkEventMacroDeclaration(ResultAvailable, itk::AnyEvent);
/** Sent by a non-blocking algorithm whose run failed (see GetLastError()). */
itkEventMacroDeclaration(ProcessingError, itk::AnyEvent);

/** Base of algorithms whose image work runs on a worker thread.
 *
 * Settings and inputs live in a parameter list guarded by a lock. Setting a
 * trigger parameter ("Input" by default) starts a run when ReadyToRun() says
 * so. A run executes ThreadedUpdateFunction() on a worker thread, which must
 * read parameters only through the parameter accessors and write only the
 * algorithm's own results. The outcome is delivered on the host's thread, by
 * WaitForCompletion() or DeliverResult() (for hosts polling from an event
 * loop): ThreadedUpdateSuccessful() then changes data nodes and the data
 * storage; a failed run (false or an exception from the worker) calls
 * ThreadedUpdateFailed() instead, which logs the error and leaves the
 * storage untouched. Run() runs synchronously from start to delivery.
 *
 * The control operations (StartAlgorithm, WaitForCompletion, DeliverResult,
 * Run) belong to the host's thread, and so does setting a trigger parameter
 * (which calls StartAlgorithm); other parameters may be set from any thread.
 * Subclasses are made with vemoAlgorithmNewMacro, which calls Initialize(). */
class NonBlockingAlgorithm : public itk::Object
{
public:
  vemoClassMacro(NonBlockingAlgorithm, itk::Object);

  /** Defines the parameters. The base defines "Input" (an empty pointer) as
   * trigger parameter. `other` is an algorithm whose settings a subclass may
   * take over. */
  virtual void
  Initialize(const NonBlockingAlgorithm * other = nullptr);

  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const;

  /** Stores a bool, int, float, double or string parameter. */
  template<typename T>
  void
  SetParameter(const std::string & name, const T & value);
  void
  SetParameter(const std::string & name, const char * value)
  {
    this->SetParameter(name, std::string(value));
  }
  /** Stores a pointer parameter (a smart-pointer property; null allowed). */
  void
  SetPointerParameter(const std::string & name, itk::Object * object);

  /** Reads a parameter of the type it was stored with. Throws
   * std::invalid_argument "There is no parameter \"NAME\"" when it is
   * missing or of another type. */
  template<typename T>
  void
  GetParameter(const std::string & name, T & value) const;
  /** The object of a pointer parameter as T, null when it holds none or no T.
   * Throws std::invalid_argument as GetParameter when the parameter is
   * missing or no pointer parameter. */
  template<typename T>
  itk::SmartPointer<T>
  GetPointerParameter(const std::string & name) const;
  bool
  HasParameter(const std::string & name) const;

  /** Setting a trigger parameter starts a run (TriggerParameterModified). */
  void
  DefineTriggerParameter(const std::string & name);
  void
  UnDefineTriggerParameter(const std::string & name);
  bool
  IsTriggerParameter(const std::string & name) const;

  /** True when everything needed for a run is there. */
  virtual bool
  ReadyToRun();

  /** Starts a run on a worker thread when ReadyToRun(); while a run is under
   * way, a later change of parameters makes it run once more after the
   * current result has been delivered. Returns whether a run is started or
   * under way. */
  bool
  StartAlgorithm();
  /** Waits for the runs under way and delivers their results (see above).
   * Returns whether the last run succeeded; false when nothing ran. */
  bool
  WaitForCompletion();
  /** Delivers the result of a finished run (a host's event loop polls this).
   * Returns whether a result was delivered. */
  bool
  DeliverResult();
  /** StartAlgorithm() and WaitForCompletion(). */
  bool
  Run();
  /** A run has been started and its result not yet delivered. */
  bool
  IsRunning() const
  {
    return m_Running;
  }
  /** The error text of the last failed run. */
  std::string
  GetLastError() const
  {
    return m_LastError;
  }

protected:
  NonBlockingAlgorithm();
  ~NonBlockingAlgorithm() override;

  /** The work of a run, on the worker thread. True on success. */
  virtual bool
  ThreadedUpdateFunction() = 0;
  /** After a successful run, on the host's thread: publish the results. The
   * base sends ResultAvailable. */
  virtual void
  ThreadedUpdateSuccessful();
  /** After a failed run, on the host's thread. The base logs the error and
   * sends ProcessingError. */
  virtual void
  ThreadedUpdateFailed();
  /** Called when a trigger parameter has been set; the base starts a run. */
  virtual void
  TriggerParameterModified(const std::string & name);

  /** The lock of the parameter list (recursive: a subclass may hold it while
   * setting several parameters). */
  std::recursive_mutex &
  GetParameterListMutex() const
  {
    return m_ParameterListMutex;
  }

private:
  void
  ParameterChanged(const std::string & name);
  /** Joins the finished worker and runs the success or failure handler. */
  bool
  Deliver();

  mutable std::recursive_mutex m_ParameterListMutex;
  PropertyList::Pointer m_Parameters;
  std::set<std::string> m_TriggerParameters;
  DataStorage::Pointer m_DataStorage;

  std::thread m_Thread;
  std::atomic<bool> m_Running{ false };
  std::atomic<bool> m_WorkerFinished{ false };
  std::atomic<bool> m_ParametersChangedDuringRun{ false };
  bool m_RerunRequested = false;
  bool m_WorkerSucceeded = false;
  bool m_LastRunSucceeded = false;
  std::string m_WorkerError;
  std::string m_LastError;
};

namespace NonBlockingAlgorithmDetail
{
template<typename T>
struct ParameterProperty;
template<>
struct ParameterProperty<bool>
{
  using Type = BoolProperty;
};
template<>
struct ParameterProperty<int>
{
  using Type = IntProperty;
};
template<>
struct ParameterProperty<float>
{
  using Type = FloatProperty;
};
template<>
struct ParameterProperty<double>
{
  using Type = DoubleProperty;
};
template<>
struct ParameterProperty<std::string>
{
  using Type = StringProperty;
};

[[noreturn]] inline void
ThrowMissing(const std::string & name)
{
  throw std::invalid_argument("There is no parameter \"" + name + "\"");
}
} // namespace NonBlockingAlgorithmDetail

template<typename T>
void
NonBlockingAlgorithm::SetParameter(const std::string & name, const T & value)
{
  using PropertyType = typename NonBlockingAlgorithmDetail::ParameterProperty<T>::Type;
  {
    std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
    m_Parameters->SetProperty(name, PropertyType::New(value));
  }
  this->ParameterChanged(name);
}

template<typename T>
void
NonBlockingAlgorithm::GetParameter(const std::string & name, T & value) const
{
  using PropertyType = typename NonBlockingAlgorithmDetail::ParameterProperty<T>::Type;
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  const auto * property = dynamic_cast<const PropertyType *>(m_Parameters->GetProperty(name));
  if (property == nullptr)
  {
    NonBlockingAlgorithmDetail::ThrowMissing(name);
  }
  value = property->GetValue();
}

template<typename T>
itk::SmartPointer<T>
NonBlockingAlgorithm::GetPointerParameter(const std::string & name) const
{
  std::lock_guard<std::recursive_mutex> lock(m_ParameterListMutex);
  const auto * property = dynamic_cast<const SmartPointerProperty *>(m_Parameters->GetProperty(name));
  if (property == nullptr)
  {
    NonBlockingAlgorithmDetail::ThrowMissing(name);
  }
  return dynamic_cast<T *>(property->GetSmartPointer());
}
} // namespace vemo

/** New() of a non-blocking algorithm: asks the object factory first, then
 * constructs, and initialises the parameters (Initialize()). */
#define vemoAlgorithmNewMacro(className)                                                                               \
  static Pointer New()                                                                                                 \
  {                                                                                                                    \
    Pointer smartPtr = ::itk::ObjectFactory<className>::Create();                                                      \
    if (smartPtr == nullptr)                                                                                           \
    {                                                                                                                  \
      smartPtr = new className;                                                                                        \
    }                                                                                                                  \
    smartPtr->UnRegister();                                                                                            \
    smartPtr->Initialize();                                                                                            \
    return smartPtr;                                                                                                   \
  }                                                                                                                    \
  itkCreateAnotherMacro(className);                                                                                    \
  ITK_MACROEND_NOOP_STATEMENT

#endif
