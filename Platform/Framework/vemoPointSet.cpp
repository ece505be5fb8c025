/*
 * Keeps one ordered map per time step from point index to position and selection, growing the
 * vector of maps on demand and answering reads beyond it with a shared empty map. Each change that
 * adds, moves or removes a point recomputes or widens that step's geometry bounds and marks the
 * object modified, while selection changes only mark it modified. ExecuteOperation turns
 * PointOperation codes into these same calls, and Graft and InternalClone copy the maps wholesale.
 */
#include "vemoPointSet.h"

#include <algorithm>
#include <limits>

namespace vemo
{
// Starts with one empty time step; PointsChanged gives its geometry, if there is one, zero bounds.
PointSet::PointSet()
  : m_Points(1)
{
  this->PointsChanged(0);
}

int
PointSet::GetSize(unsigned int t) const
{
  return static_cast<int>(this->GetPointMap(t).size());
}

const PointSet::PointMap &
PointSet::GetPointMap(unsigned int t) const
{
  // Returned for steps beyond the vector, so reads never grow it and never index out of range.
  static const PointMap empty;
  return t < m_Points.size() ? m_Points[t] : empty;
}

std::vector<Point3D>
PointSet::GetPositions(unsigned int t) const
{
  std::vector<Point3D> positions;
  for (const auto & entry : this->GetPointMap(t))
  {
    positions.push_back(entry.second.position);
  }
  return positions;
}

void
PointSet::InsertPoint(PointIdentifier id, const Point3D & point, unsigned int t)
{
  if (id < 0)
  {
    vemoExceptionMacro(<< "point index " << id << " is negative");
  }
  // Expand grows both the maps and the superclass's time steps, so step t exists below.
  this->Expand(t + 1);
  PointMap & points = m_Points[t];
  // Tested before operator[], because that call creates the entry.
  const bool added = points.find(id) == points.end();
  points[id].position = point;
  Geometry3D * geometry = this->GetGeometry(static_cast<int>(t));
  // A moved point may shrink the box and a first point must replace the zero bounds of an empty
  // step, so both need the full recomputation.
  if (!added || points.size() == 1 || geometry == nullptr)
  {
    this->PointsChanged(t);
    return;
  }
  // A new point can only widen the bounds of the others: no walk over all
  // points, so that filling a point set point by point stays linear.
  Geometry3D::BoundsArrayType bounds = geometry->GetBounds();
  for (unsigned int i = 0; i < 3; ++i)
  {
    bounds[2 * i] = std::min(bounds[2 * i], point[i]);
    bounds[2 * i + 1] = std::max(bounds[2 * i + 1], point[i]);
  }
  geometry->Initialize();
  geometry->SetBounds(bounds);
  this->Modified();
}

Point3D
PointSet::GetPoint(PointIdentifier id, unsigned int t) const
{
  Point3D point;
  if (!this->GetPointIfExists(id, point, t))
  {
    vemoExceptionMacro(<< "there is no point " << id << " at time step " << t);
  }
  return point;
}

bool
PointSet::GetPointIfExists(PointIdentifier id, Point3D & point, unsigned int t) const
{
  const PointMap & points = this->GetPointMap(t);
  const auto it = points.find(id);
  if (it == points.end())
  {
    return false;
  }
  point = it->second.position;
  return true;
}

bool
PointSet::IndexExists(PointIdentifier id, unsigned int t) const
{
  return this->GetPointMap(t).count(id) != 0;
}

bool
PointSet::RemovePoint(PointIdentifier id, unsigned int t)
{
  // Checking the size first keeps erase off a step that does not exist; a missing point changes
  // nothing and does not mark the object modified.
  if (t >= m_Points.size() || m_Points[t].erase(id) == 0)
  {
    return false;
  }
  this->PointsChanged(t);
  return true;
}

PointSet::PointIdentifier
PointSet::GetFreeIndex(unsigned int t) const
{
  // Walks the ordered keys while they run 0, 1, 2, ...; for indices {0, 1, 3} it stops at 3 and
  // returns 2, and for an empty step it returns 0.
  PointIdentifier free = 0;
  for (const auto & entry : this->GetPointMap(t))
  {
    if (entry.first != free)
    {
      break;
    }
    ++free;
  }
  return free;
}

bool
PointSet::GetSelectInfo(PointIdentifier id, unsigned int t) const
{
  const PointMap & points = this->GetPointMap(t);
  const auto it = points.find(id);
  return it != points.end() && it->second.selected;
}

void
PointSet::SetSelectInfo(PointIdentifier id, bool selected, unsigned int t)
{
  if (t >= m_Points.size())
  {
    return;
  }
  const auto it = m_Points[t].find(id);
  // Only a real change of the flag marks the object modified.
  if (it != m_Points[t].end() && it->second.selected != selected)
  {
    it->second.selected = selected;
    this->Modified();
  }
}

PointSet::PointIdentifier
PointSet::SearchSelectedPoint(unsigned int t) const
{
  // First in index order, so with points 4 and 2 selected the result is 2.
  for (const auto & entry : this->GetPointMap(t))
  {
    if (entry.second.selected)
    {
      return entry.first;
    }
  }
  return -1;
}

int
PointSet::GetNumberOfSelected(unsigned int t) const
{
  const PointMap & points = this->GetPointMap(t);
  return static_cast<int>(
    std::count_if(points.begin(), points.end(), [](const auto & entry) { return entry.second.selected; }));
}

PointSet::PointIdentifier
PointSet::SearchPoint(const Point3D & point, ScalarType distance, unsigned int t) const
{
  PointIdentifier nearest = -1;
  ScalarType nearestDistance = std::numeric_limits<ScalarType>::max();
  // Squared distances avoid a square root per point; on a tie the lower index stays, since only a
  // strictly smaller distance replaces it.
  const ScalarType maximum = distance * distance;
  for (const auto & entry : this->GetPointMap(t))
  {
    const ScalarType squared = entry.second.position.SquaredEuclideanDistanceTo(point);
    if (squared <= maximum && squared < nearestDistance)
    {
      nearest = entry.first;
      nearestDistance = squared;
    }
  }
  return nearest;
}

void
PointSet::ExecuteOperation(Operation * operation)
{
  const auto * pointOperation = dynamic_cast<const PointOperation *>(operation);
  if (pointOperation == nullptr)
  {
    vemoWarningMacro(<< "Operation is not of type vemo::PointOperation!");
    return;
  }
  const unsigned int t = pointOperation->GetTimeStep();
  const int index = pointOperation->GetIndex();
  switch (pointOperation->GetOperationType())
  {
    case OpINSERT:
    {
      // A negative index asks for the smallest free one, so inserting into {0, 1, 3} gives index
      // 2.
      const PointIdentifier id = index >= 0 ? index : this->GetFreeIndex(t);
      this->InsertPoint(id, pointOperation->GetPoint(), t);
      // Set after InsertPoint, which leaves a new point unselected and keeps an existing point's
      // flag.
      this->SetSelectInfo(id, pointOperation->GetSelected(), t);
      break;
    }
    case OpMOVE:
      // Checked because InsertPoint would otherwise create the point rather than move it.
      if (this->IndexExists(index, t))
      {
        this->InsertPoint(index, pointOperation->GetPoint(), t);
      }
      else
      {
        vemoWarningMacro(<< "cannot move the missing point " << index);
      }
      break;
    case OpREMOVE:
      this->RemovePoint(index, t);
      break;
    case OpSELECTPOINT:
    case OpDESELECTPOINT:
      if (this->IndexExists(index, t))
      {
        this->SetSelectInfo(index, pointOperation->GetOperationType() == OpSELECTPOINT, t);
      }
      else
      {
        vemoWarningMacro(<< "cannot (de)select the missing point " << index);
      }
      break;
    default:
      vemoWarningMacro(<< "unknown point operation " << pointOperation->GetOperationType());
      break;
  }
}

void
PointSet::Expand(unsigned int timeSteps)
{
  // Never shrinks: a count at or below the current size adds no map, and each added map gets its
  // bounds through PointsChanged.
  Superclass::Expand(timeSteps);
  while (m_Points.size() < timeSteps)
  {
    m_Points.emplace_back();
    this->PointsChanged(static_cast<unsigned int>(m_Points.size() - 1));
  }
}

bool
PointSet::IsEmpty(unsigned int t) const
{
  return this->GetPointMap(t).empty();
}

void
PointSet::PointsChanged(unsigned int t)
{
  // Zero bounds stand for an empty step; otherwise the first point seeds min and max, so one point
  // at (1, 2, 3) gives the box [1,1]x[2,2]x[3,3].
  Geometry3D::BoundsArrayType bounds;
  bounds.Fill(0.0);
  bool first = true;
  for (const auto & entry : m_Points[t])
  {
    for (unsigned int i = 0; i < 3; ++i)
    {
      const ScalarType value = entry.second.position[i];
      bounds[2 * i] = first ? value : std::min(bounds[2 * i], value);
      bounds[2 * i + 1] = first ? value : std::max(bounds[2 * i + 1], value);
    }
    first = false;
  }
  if (Geometry3D * geometry = this->GetGeometry(static_cast<int>(t)))
  {
    geometry->Initialize();
    geometry->SetBounds(bounds);
  }
  this->Modified();
}

void
PointSet::Graft(const itk::DataObject * data)
{
  const auto * other = dynamic_cast<const PointSet *>(data);
  // Data of another type is ignored without a warning, and grafting onto itself would only copy
  // the maps onto themselves.
  if (other == nullptr || other == this)
  {
    return;
  }
  Superclass::Graft(data);
  // Copies every step's map, so the two sets share no points afterwards.
  m_Points = other->m_Points;
  this->Modified();
}

itk::LightObject::Pointer
PointSet::InternalClone() const
{
  // CreateAnother makes an object of the dynamic class, so a subclass clones into its own type; an
  // object that is no PointSet fails the cast and throws.
  Pointer clone = dynamic_cast<PointSet *>(this->CreateAnother().GetPointer());
  if (clone.IsNull())
  {
    vemoExceptionMacro(<< "cannot clone a point set of class " << this->GetNameOfClass());
  }
  clone->Graft(this);
  return clone.GetPointer();
}
} // namespace vemo
