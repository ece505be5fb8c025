/*
 * Keeps a data object's time geometry and answers geometry, time-step and emptiness questions from
 * it. Each setter replaces or grows the whole time geometry and then marks the object modified.
 * GetMTime also reports edits made inside the time geometry itself.
 */
#include "vemoBaseData.h"

#include <algorithm>

#include "vemoBaseDataSource.h"

namespace vemo
{
BaseData::BaseData()
  : m_TimeGeometry(TimeGeometry::New())
{
  // Starts evenly timed over a single default geometry, so a new object already has a time
  // geometry to answer from.
  m_TimeGeometry->InitializeEvenlyTimed(Geometry3D::New(), 1);
}

void
BaseData::SetTimeGeometry(TimeGeometry * timeGeometry)
{
  // Handing in the geometry already held is skipped, so the modified time does not move without a
  // change.
  if (timeGeometry != nullptr && timeGeometry != m_TimeGeometry.GetPointer())
  {
    m_TimeGeometry = timeGeometry;
    this->Modified();
  }
}

Geometry3D *
BaseData::GetGeometry(int t) const
{
  return m_TimeGeometry->GetGeometry3D(t);
}

Geometry3D *
BaseData::GetUpdatedGeometry(int t)
{
  this->UpdateOutputInformation();
  return this->GetGeometry(t);
}

void
BaseData::SetGeometry(Geometry3D * geometry)
{
  if (geometry == nullptr)
  {
    return;
  }
  auto timeGeometry = TimeGeometry::New();
  // The new time geometry keeps the old first time point and step duration. The step count is at
  // least one: an object with 0 steps gets 1, one with 4 keeps 4.
  timeGeometry->SetTimeBounds(m_TimeGeometry->GetFirstTimePoint(), m_TimeGeometry->GetStepDuration());
  timeGeometry->InitializeEvenlyTimed(geometry, std::max(1u, this->GetTimeSteps()));
  m_TimeGeometry = timeGeometry;
  this->Modified();
}

void
BaseData::SetClonedGeometry(const Geometry3D * geometry)
{
  if (geometry != nullptr)
  {
    // The clone goes to SetGeometry, so the caller's geometry is not held by this object.
    this->SetGeometry(geometry->Clone());
  }
}

void
BaseData::Expand(unsigned int timeSteps)
{
  // Only growth counts: an equal or smaller count changes nothing and does not mark the object
  // modified.
  if (timeSteps > this->GetTimeSteps())
  {
    m_TimeGeometry->Expand(timeSteps);
    this->Modified();
  }
}

bool
BaseData::IsEmpty(unsigned int) const
{
  // The time step is ignored. Because IsInitialized is always true here, this base version always
  // reports not empty, and subclasses refine it.
  return !this->IsInitialized();
}

bool
BaseData::IsEmpty() const
{
  // With zero time steps the loop does not run, so IsEmpty() is true.
  for (unsigned int t = 0; t < this->GetTimeSteps(); ++t)
  {
    if (!this->IsEmpty(t))
    {
      return false;
    }
  }
  return true;
}

bool
BaseData::IsInitialized() const
{
  return true;
}

BaseDataSource *
BaseData::GetSource() const
{
  return dynamic_cast<BaseDataSource *>(Superclass::GetSource().GetPointer());
}

void
BaseData::CopyInformation(const itk::DataObject * data)
{
  const auto * other = dynamic_cast<const BaseData *>(data);
  if (other != nullptr && other != this)
  {
    // Cloning keeps later edits of either geometry from reaching the other; copying from itself is
    // skipped.
    m_TimeGeometry = other->m_TimeGeometry->Clone();
    this->Modified();
  }
}

void
BaseData::Graft(const itk::DataObject * data)
{
  // Grafting takes over only the information (the time geometry), nothing else.
  this->CopyInformation(data);
}

itk::ModifiedTimeType
BaseData::GetMTime() const
{
  // Edits made inside the time geometry raise this object's modified time, so the pipeline sees
  // them.
  return std::max(Superclass::GetMTime(), m_TimeGeometry->GetMTime());
}

void
BaseData::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Time steps: " << this->GetTimeSteps() << "\n";
  if (const Geometry3D * geometry = this->GetGeometry(0))
  {
    os << indent << "Geometry of time step 0:\n";
    geometry->Print(os, indent.GetNextIndent());
  }
}
} // namespace vemo
