#ifndef vemoLoadingProgress_h
#define vemoLoadingProgress_h

#include <atomic>

#include <itkObject.h>

#include "vemoMacros.h"

namespace vemo
{
/** How far one loading of files has come, and whether the user asked to
 * cancel it: shared between the thread that reads and the one that shows the
 * progress.
 *
 * The reading thread makes the progress current while it reads (Scope, for
 * a share of the whole: the second of four files is 0.25 to 0.5); readers
 * report how far they are with Report(fraction of their file), which finds
 * the progress current on their thread (none: nothing happens). Every report
 * that moves the fraction invokes itk::ProgressEvent on the reporting
 * thread: observers hand it on to their own thread. Once Cancel() was
 * called (from any thread), the next report throws itk::ProcessAborted, so
 * that the reader stops and gives nothing; readers report at least once per
 * file or slice they read.
 *
 * Takes fractions from 0 to 1 (others are clamped, NaN is ignored); the
 * fraction never goes back. Refuses nothing. */
class LoadingProgress : public itk::Object
{
public:
  vemoClassMacro(LoadingProgress, itk::Object);
  vemoNewMacro(Self);

  /** The fraction of the whole loading done, 0 to 1. */
  double
  GetFraction() const
  {
    return m_Fraction.load();
  }
  /** Moves the fraction forward (never back) and, when it moved, invokes itk::ProgressEvent. */
  void
  SetFraction(double fraction);

  /** Asks the reading to stop at its next report (any thread). */
  void
  Cancel()
  {
    m_Cancelled = true;
  }
  bool
  IsCancelled() const
  {
    return m_Cancelled.load();
  }

  /** Makes `progress` current on this thread while the scope lives, for the
   * share [first, last] of the whole; scopes nest (a share of the share). */
  class Scope
  {
  public:
    Scope(LoadingProgress * progress, double first = 0.0, double last = 1.0);
    ~Scope();
    Scope(const Scope &) = delete;
    Scope &
    operator=(const Scope &) = delete;

  private:
    LoadingProgress * m_Progress;
    double m_First;
    double m_Last;
  };

  /** The progress current on the calling thread, or null. */
  static LoadingProgress *
  GetCurrent();
  /** Reports the fraction of the current scope's share done; throws
   * itk::ProcessAborted when the current progress was cancelled. Does
   * nothing without a current progress. */
  static void
  Report(double fraction);

protected:
  LoadingProgress() = default;
  ~LoadingProgress() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  std::atomic<double> m_Fraction{ 0.0 };
  std::atomic<bool> m_Cancelled{ false };
};
} // namespace vemo

#endif
