/*
 * Keeps a thread-local current progress with its share [first, last] of the whole. Scope installs
 * one and restores the previous on destruction, so scopes must end in reverse order. Report maps a
 * reader's local fraction into the share and hands it to SetFraction, which only lets the shared
 * fraction grow.
 */
#include "vemoLoadingProgress.h"

#include <algorithm>
#include <cmath>

#include <itkEventObject.h>

namespace vemo
{
namespace
{
/** The progress current on this thread and the share of the whole its scope stands for. */
struct Current
{
  LoadingProgress * progress = nullptr;
  double first = 0.0;
  double last = 1.0;
};
thread_local Current current;
} // namespace

void
LoadingProgress::SetFraction(double fraction)
{
  if (std::isnan(fraction))
  {
    return;
  }
  fraction = std::clamp(fraction, 0.0, 1.0);
  double seen = m_Fraction.load();
  // A failed exchange reloads seen, so a larger value stored meanwhile by another thread ends the
  // loop without an event; each actual increase fires exactly one event.
  while (fraction > seen)
  {
    if (m_Fraction.compare_exchange_weak(seen, fraction))
    {
      this->InvokeEvent(itk::ProgressEvent());
      return;
    }
  }
}

LoadingProgress::Scope::Scope(LoadingProgress * progress, double first, double last)
  : m_Progress(current.progress)
  , m_First(current.first)
  , m_Last(current.last)
{
  // A share of the enclosing scope's share.
  const double width = current.progress != nullptr ? current.last - current.first : 1.0;
  const double base = current.progress != nullptr ? current.first : 0.0;
  current.progress = progress;
  // Inside a 0.25 to 0.5 scope, Scope(p, 0.5, 1.0) covers 0.375 to 0.5; a last below first
  // collapses the share to first.
  current.first = base + width * std::clamp(first, 0.0, 1.0);
  current.last = base + width * std::clamp(std::max(first, last), 0.0, 1.0);
}

LoadingProgress::Scope::~Scope()
{
  current.progress = m_Progress;
  current.first = m_First;
  current.last = m_Last;
}

LoadingProgress *
LoadingProgress::GetCurrent()
{
  return current.progress;
}

void
LoadingProgress::Report(double fraction)
{
  LoadingProgress * progress = current.progress;
  if (progress == nullptr)
  {
    return;
  }
  // Checked before the fraction, so even a NaN report throws once cancelled.
  if (progress->IsCancelled())
  {
    itk::ProcessAborted aborted(__FILE__, __LINE__);
    aborted.SetDescription("the loading was cancelled");
    throw aborted;
  }
  if (!std::isnan(fraction))
  {
    progress->SetFraction(current.first + (current.last - current.first) * std::clamp(fraction, 0.0, 1.0));
  }
}

void
LoadingProgress::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Fraction: " << this->GetFraction() << "\n";
  os << indent << "Cancelled: " << (this->IsCancelled() ? "yes" : "no") << "\n";
}
} // namespace vemo
