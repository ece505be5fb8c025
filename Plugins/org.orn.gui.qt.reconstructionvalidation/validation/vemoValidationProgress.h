#ifndef vemoValidationProgress_h
#define vemoValidationProgress_h

namespace vemo
{
/** Progress of a validation run, in the manner of the framework's progress
 * bar: the run first announces its steps, then reports the steps it has done.
 * At the end it reports 10000 steps, more than remain, to complete the bar. */
class ValidationProgress
{
public:
  virtual ~ValidationProgress() = default;

  /** Adds steps to the steps still to do (one per dataset folder). */
  virtual void
  AddStepsToDo(unsigned int steps) = 0;

  /** Reports steps as done. */
  virtual void
  Progress(unsigned int steps) = 0;
};
} // namespace vemo

#endif
