#ifndef vemoLevelWindow_h
#define vemoLevelWindow_h

#include <iosfwd>

#include "vemoTypes.h"

namespace vemo
{
/** The grey-value window of an image display: a window [lower, upper] inside a
 * range [min, max], the default level and window, and a fixed flag.
 *
 * Level is the centre of the window, window its width. While fixed, the
 * window does not change. */
class LevelWindow
{
public:
  explicit LevelWindow(ScalarType level = 127.5, ScalarType window = 255.0);

  ScalarType
  GetLevel() const
  {
    return (m_LowerWindowBound + m_UpperWindowBound) / 2.0;
  }
  ScalarType
  GetWindow() const
  {
    return m_UpperWindowBound - m_LowerWindowBound;
  }
  ScalarType
  GetLowerWindowBound() const
  {
    return m_LowerWindowBound;
  }
  ScalarType
  GetUpperWindowBound() const
  {
    return m_UpperWindowBound;
  }

  /** Sets the window from level and width (a negative width counts as its
   * magnitude). With expandRangesIfNecessary the range grows to hold the
   * window, otherwise the window is cut to the range. */
  void
  SetLevelWindow(ScalarType level, ScalarType window, bool expandRangesIfNecessary = true);
  /** As SetLevelWindow, from the two bounds (given in either order). */
  void
  SetWindowBounds(ScalarType lower, ScalarType upper, bool expandRangesIfNecessary = true);

  /** Sets the range (given in either order); the window is cut to it. */
  void
  SetRangeMinMax(ScalarType min, ScalarType max);
  ScalarType
  GetRangeMin() const
  {
    return m_RangeMin;
  }
  ScalarType
  GetRangeMax() const
  {
    return m_RangeMax;
  }
  ScalarType
  GetRange() const
  {
    return m_RangeMax - m_RangeMin;
  }

  void
  SetDefaultLevelWindow(ScalarType level, ScalarType window);
  ScalarType
  GetDefaultLevel() const
  {
    return m_DefaultLevel;
  }
  ScalarType
  GetDefaultWindow() const
  {
    return m_DefaultWindow;
  }
  /** Sets the window to the default level and window. */
  void
  ResetDefaultLevelWindow();

  void
  SetFixed(bool fixed)
  {
    m_Fixed = fixed;
  }
  bool
  GetFixed() const
  {
    return m_Fixed;
  }
  bool
  IsFixed() const
  {
    return m_Fixed;
  }

  bool
  operator==(const LevelWindow & other) const;
  bool
  operator!=(const LevelWindow & other) const
  {
    return !(*this == other);
  }

private:
  void
  ClampWindowToRange();

  ScalarType m_LowerWindowBound = 0.0;
  ScalarType m_UpperWindowBound = 255.0;
  ScalarType m_RangeMin = 0.0;
  ScalarType m_RangeMax = 255.0;
  ScalarType m_DefaultLevel = 127.5;
  ScalarType m_DefaultWindow = 255.0;
  bool m_Fixed = false;
};

/** "L:level W:window" */
std::ostream &
operator<<(std::ostream & out, const LevelWindow & levelWindow);
} // namespace vemo

#endif
