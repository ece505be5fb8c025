/*
 * Keeps a display window [lower, upper] inside a range [min, max]. Level and width are derived
 * from the bounds, not stored. Every window setter ends in SetWindowBounds and every range setter
 * in SetRangeMinMax, and both order their arguments and finish by clamping the window into the
 * range.
 */
#include "vemoLevelWindow.h"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace vemo
{
// Range and window both start at level ± window/2; level 40, window 400 gives -160 to 240.
LevelWindow::LevelWindow(ScalarType level, ScalarType window)
{
  window = std::abs(window);
  m_RangeMin = level - window / 2.0;
  m_RangeMax = level + window / 2.0;
  m_DefaultLevel = level;
  m_DefaultWindow = window;
  m_LowerWindowBound = m_RangeMin;
  m_UpperWindowBound = m_RangeMax;
}

void
LevelWindow::SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary)
{
  window = std::abs(window);
  this->SetWindowBounds(level - window / 2.0, level + window / 2.0, expandRangesIfNecessary);
}

void
LevelWindow::SetWindowBounds(ScalarType lower, ScalarType upper, bool expandRangesIfNecessary)
{
  // SetLevelWindow and ResetDefaultLevelWindow route here, so a fixed window ignores them too;
  // SetRangeMinMax can still clamp a fixed window.
  if (m_Fixed)
  {
    return;
  }
  if (lower > upper)
  {
    std::swap(lower, upper);
  }
  m_LowerWindowBound = lower;
  m_UpperWindowBound = upper;
  if (expandRangesIfNecessary)
  {
    m_RangeMin = std::min(m_RangeMin, lower);
    m_RangeMax = std::max(m_RangeMax, upper);
  }
  // Without expansion, a window 200 to 300 in range 0 to 255 becomes 200 to 255, changing both
  // level (227.5) and width (55).
  this->ClampWindowToRange();
}

void
LevelWindow::SetRangeMinMax(ScalarType min, ScalarType max)
{
  if (min > max)
  {
    std::swap(min, max);
  }
  m_RangeMin = min;
  m_RangeMax = max;
  this->ClampWindowToRange();
}

void
LevelWindow::SetDefaultLevelWindow(ScalarType level, ScalarType window)
{
  m_DefaultLevel = level;
  m_DefaultWindow = std::abs(window);
}

void
LevelWindow::ResetDefaultLevelWindow()
{
  // Expands the range when the default window lies outside it.
  this->SetLevelWindow(m_DefaultLevel, m_DefaultWindow);
}

void
LevelWindow::ClampWindowToRange()
{
  m_LowerWindowBound = std::clamp(m_LowerWindowBound, m_RangeMin, m_RangeMax);
  m_UpperWindowBound = std::clamp(m_UpperWindowBound, m_RangeMin, m_RangeMax);
}

bool
LevelWindow::operator==(const LevelWindow & other) const
{
  return m_LowerWindowBound == other.m_LowerWindowBound && m_UpperWindowBound == other.m_UpperWindowBound &&
         m_RangeMin == other.m_RangeMin && m_RangeMax == other.m_RangeMax && m_DefaultLevel == other.m_DefaultLevel &&
         m_DefaultWindow == other.m_DefaultWindow && m_Fixed == other.m_Fixed;
}

std::ostream &
operator<<(std::ostream & out, const LevelWindow & levelWindow)
{
  return out << "L:" << levelWindow.GetLevel() << " W:" << levelWindow.GetWindow();
}
} // namespace vemo
