/*
 * Forwards a validation run's step counts, those to do and those done, to the framework's
 * process-wide progress bar.
 */
#include "vemoProgressBarValidationProgress.h"

#include "vemoProgressBar.h"

namespace vemo
{
void
ProgressBarValidationProgress::AddStepsToDo(unsigned int steps)
{
  ProgressBar::GetInstance()->AddStepsToDo(steps);
}

void
ProgressBarValidationProgress::Progress(unsigned int steps)
{
  ProgressBar::GetInstance()->Progress(steps);
}
} // namespace vemo
