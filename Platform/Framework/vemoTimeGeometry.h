#ifndef vemoTimeGeometry_h
#define vemoTimeGeometry_h

#include <vector>

#include "vemoGeometry3D.h"

namespace vemo
{
/** The geometries of a data object over time: one Geometry3D per time step.
 *
 * Time steps are evenly timed: step t covers the time points
 * [first + t * duration, first + (t + 1) * duration). By default the first
 * time point is 0 and the duration 1 (milliseconds). */
class TimeGeometry : public itk::Object
{
public:
  vemoClassMacro(TimeGeometry, itk::Object);
  vemoNewMacro(Self);

  /** `steps` time steps; step 0 is the given geometry itself (shared, not
   * copied), every later step a clone of it. A null geometry gives steps
   * with new default geometries. */
  void
  InitializeEvenlyTimed(Geometry3D * geometry, unsigned int steps);

  unsigned int
  GetTimeSteps() const
  {
    return static_cast<unsigned int>(m_Geometries.size());
  }
  /** The geometry of step t, null outside the steps. */
  Geometry3D *
  GetGeometry3D(int t) const;
  /** Stores the geometry (shared) at step t; ignored outside the steps or when null. */
  void
  SetGeometry3D(Geometry3D * geometry, int t);
  /** Grows to `steps` time steps, the new ones clones of the last. Never shrinks. */
  void
  Expand(unsigned int steps);

  void
  SetTimeBounds(ScalarType firstTimePoint, ScalarType stepDuration);
  ScalarType
  GetFirstTimePoint() const
  {
    return m_FirstTimePoint;
  }
  ScalarType
  GetStepDuration() const
  {
    return m_StepDuration;
  }
  ScalarType
  TimeStepToTimePoint(int t) const;
  /** The step containing the time point; GetTimeSteps() when no step does. */
  unsigned int
  TimePointToTimeStep(ScalarType timePoint) const;
  bool
  IsValidTimeStep(int t) const
  {
    return t >= 0 && static_cast<unsigned int>(t) < m_Geometries.size();
  }
  bool
  IsValidTimePoint(ScalarType timePoint) const
  {
    return this->TimePointToTimeStep(timePoint) < this->GetTimeSteps();
  }

  /** The latest of its own and its geometries' modified times. */
  itk::ModifiedTimeType
  GetMTime() const override;

protected:
  TimeGeometry() = default;
  ~TimeGeometry() override = default;
  /** Clones every step's geometry. */
  itk::LightObject::Pointer
  InternalClone() const override;

private:
  std::vector<Geometry3D::Pointer> m_Geometries;
  ScalarType m_FirstTimePoint = 0.0;
  ScalarType m_StepDuration = 1.0;
};
} // namespace vemo

#endif
