/*
 * Keeps one process-wide pair of counters, steps announced and steps done, under a mutex and tells
 * observers the new pair after each change. Each mutator copies the counts while locked and
 * notifies only after the lock is released, so an observer may call the getters without blocking
 * on the same mutex.
 */
#include "vemoProgressBar.h"

#include <algorithm>

namespace vemo
{
ProgressBar *
ProgressBar::GetInstance()
{
  static ProgressBar instance;
  return &instance;
}

void
ProgressBar::AddStepsToDo(unsigned int steps)
{
  unsigned int done = 0;
  unsigned int total = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_TotalSteps += steps;
    done = m_StepsDone;
    total = m_TotalSteps;
  }
  m_Observers.Notify(done, total);
}

void
ProgressBar::Progress(unsigned int steps)
{
  unsigned int done = 0;
  unsigned int total = 0;
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Done is clamped at the total; reaching it resets both counts to zero after copying them, so
    // observers get e.g. (3, 3) once and later calls start from (0, 0).
    m_StepsDone = std::min(m_TotalSteps, m_StepsDone + steps);
    done = m_StepsDone;
    total = m_TotalSteps;
    if (m_StepsDone == m_TotalSteps)
    {
      m_StepsDone = 0;
      m_TotalSteps = 0;
    }
  }
  m_Observers.Notify(done, total);
}

void
ProgressBar::Reset()
{
  {
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_StepsDone = 0;
    m_TotalSteps = 0;
  }
  m_Observers.Notify(0, 0);
}

unsigned int
ProgressBar::GetTotalSteps() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_TotalSteps;
}

unsigned int
ProgressBar::GetStepsDone() const
{
  std::lock_guard<std::mutex> lock(m_Mutex);
  return m_StepsDone;
}
} // namespace vemo
