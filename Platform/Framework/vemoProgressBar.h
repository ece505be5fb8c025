#ifndef vemoProgressBar_h
#define vemoProgressBar_h

#include <mutex>

#include "vemoObserverList.h"

namespace vemo
{
/** The process-wide progress display. Work announces its steps with
 * AddStepsToDo and reports them with Progress; a host observes the counts
 * (the command-line host prints them, a GUI host draws a bar). When every
 * announced step is done the counts return to zero. Thread-safe. */
class ProgressBar
{
public:
  static ProgressBar *
  GetInstance();

  /** Called with (steps done, total steps) after every change. */
  using Observer = ObserverList<unsigned int, unsigned int>::Observer;
  int
  AddObserver(Observer observer)
  {
    return m_Observers.Add(std::move(observer));
  }
  void
  RemoveObserver(int handle)
  {
    m_Observers.Remove(handle);
  }

  void
  AddStepsToDo(unsigned int steps);
  /** Reports done steps (never more than announced). */
  void
  Progress(unsigned int steps = 1);
  /** Back to zero steps. */
  void
  Reset();

  unsigned int
  GetTotalSteps() const;
  unsigned int
  GetStepsDone() const;

private:
  ProgressBar() = default;

  mutable std::mutex m_Mutex;
  unsigned int m_TotalSteps = 0;
  unsigned int m_StepsDone = 0;
  ObserverList<unsigned int, unsigned int> m_Observers;
};
} // namespace vemo

#endif
