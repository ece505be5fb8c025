/*
 * Holds one Geometry3D per time step and converts between steps and time points using a first time
 * point and a fixed step duration. Steps only grow, through InitializeEvenlyTimed() and Expand(),
 * and new steps are clones of the last one. GetMTime() folds in every step's time, so a change to
 * any step geometry counts as a change of the whole.
 */
#include "vemoTimeGeometry.h"

#include <algorithm>
#include <cmath>

namespace vemo
{
void
TimeGeometry::InitializeEvenlyTimed(Geometry3D * geometry, unsigned int steps)
{
  // Hold the geometry first: it may be one of the current steps.
  const Geometry3D::Pointer first = geometry != nullptr ? Geometry3D::Pointer(geometry) : Geometry3D::New();
  m_Geometries.clear();
  // With 0 steps the list stays empty, and Expand(0) then returns at once.
  if (steps > 0)
  {
    m_Geometries.push_back(first);
  }
  this->Expand(steps);
  this->Modified();
}

Geometry3D *
TimeGeometry::GetGeometry3D(int t) const
{
  return this->IsValidTimeStep(t) ? m_Geometries[static_cast<std::size_t>(t)].GetPointer() : nullptr;
}

void
TimeGeometry::SetGeometry3D(Geometry3D * geometry, int t)
{
  if (geometry == nullptr || !this->IsValidTimeStep(t))
  {
    return;
  }
  auto & slot = m_Geometries[static_cast<std::size_t>(t)];
  if (slot.GetPointer() != geometry)
  {
    slot = geometry;
    this->Modified();
  }
}

void
TimeGeometry::Expand(unsigned int steps)
{
  if (steps <= m_Geometries.size())
  {
    return;
  }
  // Starts from a default geometry when the list is empty, so the clone loop always has a last
  // step to copy.
  if (m_Geometries.empty())
  {
    m_Geometries.push_back(Geometry3D::New());
  }
  while (m_Geometries.size() < steps)
  {
    m_Geometries.push_back(m_Geometries.back()->Clone());
  }
  this->Modified();
}

void
TimeGeometry::SetTimeBounds(ScalarType firstTimePoint, ScalarType stepDuration)
{
  if (!(stepDuration > 0.0) || !std::isfinite(stepDuration) || !std::isfinite(firstTimePoint))
  {
    vemoExceptionMacro(<< "time steps need a finite start and a positive duration, got " << firstTimePoint << " and "
                       << stepDuration);
  }
  m_FirstTimePoint = firstTimePoint;
  m_StepDuration = stepDuration;
  this->Modified();
}

ScalarType
TimeGeometry::TimeStepToTimePoint(int t) const
{
  return m_FirstTimePoint + t * m_StepDuration;
}

unsigned int
TimeGeometry::TimePointToTimeStep(ScalarType timePoint) const
{
  // Example with first time point 0, duration 1 and 3 steps: 2.5 floors to 2, which is step 2. A
  // time of 3.0 floors to 3, equal to the step count, so GetTimeSteps() marks it as outside. A NaN
  // time fails the >= test and ends up there too.
  const ScalarType step = std::floor((timePoint - m_FirstTimePoint) / m_StepDuration);
  if (!(step >= 0.0) || step >= static_cast<ScalarType>(m_Geometries.size()))
  {
    return this->GetTimeSteps();
  }
  return static_cast<unsigned int>(step);
}

itk::ModifiedTimeType
TimeGeometry::GetMTime() const
{
  itk::ModifiedTimeType time = Superclass::GetMTime();
  for (const auto & geometry : m_Geometries)
  {
    time = std::max(time, geometry->GetMTime());
  }
  return time;
}

itk::LightObject::Pointer
TimeGeometry::InternalClone() const
{
  Pointer clone = New();
  for (const auto & geometry : m_Geometries)
  {
    clone->m_Geometries.push_back(geometry->Clone());
  }
  clone->m_FirstTimePoint = m_FirstTimePoint;
  clone->m_StepDuration = m_StepDuration;
  return clone.GetPointer();
}
} // namespace vemo
