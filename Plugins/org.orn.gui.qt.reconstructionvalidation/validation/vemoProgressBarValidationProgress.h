#ifndef vemoProgressBarValidationProgress_h
#define vemoProgressBarValidationProgress_h

#include "vemoValidationProgress.h"

namespace vemo
{
/** Shows the progress of a validation run on the framework's process-wide
 * progress bar. */
class ProgressBarValidationProgress : public ValidationProgress
{
public:
  void
  AddStepsToDo(unsigned int steps) override;
  void
  Progress(unsigned int steps) override;
};
} // namespace vemo

#endif
