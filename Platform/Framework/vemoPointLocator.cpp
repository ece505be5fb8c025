/*
 * Turns a point set step, a VTK point list or a vector of positions into a double-precision
 * vtkPoints plus a parallel list of ids, and hands both to Build, which wraps them in poly data
 * and builds a static VTK locator over them. Queries ask the locator for the nearest index and
 * translate it through the id list, so ids need not be contiguous. An empty point list leaves the
 * locator null, which the queries read as no points.
 */
#include "vemoPointLocator.h"

#include <numeric>

#include <vtkStaticPointLocator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

namespace vemo
{
PointLocator::PointLocator() = default;
PointLocator::~PointLocator() = default;

void
PointLocator::Build(vtkPoints * points, std::vector<IdType> ids)
{
  // m_Ids[i] is the id of entry i of points; every caller fills both in the same order, so an
  // index from the locator maps straight to an id.
  m_Ids = std::move(ids);
  m_Points = points;
  // Cleared first so that an empty input also drops a locator built from earlier points.
  m_Locator = nullptr;
  if (!m_Ids.empty())
  {
    auto dataSet = vtkSmartPointer<vtkPolyData>::New();
    dataSet->SetPoints(points);
    m_Locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    m_Locator->SetDataSet(dataSet);
    m_Locator->BuildLocator();
  }
  this->Modified();
}

void
PointLocator::SetPoints(const PointSet * pointSet, unsigned int t)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  std::vector<IdType> ids;
  if (pointSet != nullptr)
  {
    // The map is ordered by index, so for indices 0, 2 and 5 the points get VTK indices 0, 1, 2
    // and m_Ids becomes {0, 2, 5}.
    for (const auto & entry : pointSet->GetPointMap(t))
    {
      points->InsertNextPoint(entry.second.position.GetDataPointer());
      ids.push_back(entry.first);
    }
  }
  this->Build(points, std::move(ids));
}

void
PointLocator::SetPoints(vtkPoints * points)
{
  auto copy = vtkSmartPointer<vtkPoints>::New();
  copy->SetDataTypeToDouble();
  if (points != nullptr)
  {
    // Copied, so later changes to the caller's points cannot move the points the locator was built
    // on.
    copy->DeepCopy(points);
  }
  std::vector<IdType> ids(static_cast<std::size_t>(copy->GetNumberOfPoints()));
  std::iota(ids.begin(), ids.end(), 0);
  this->Build(copy, std::move(ids));
}

void
PointLocator::SetPoints(const std::vector<Point3D> & positions)
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  for (const Point3D & position : positions)
  {
    points->InsertNextPoint(position.GetDataPointer());
  }
  std::vector<IdType> ids(positions.size());
  std::iota(ids.begin(), ids.end(), 0);
  this->Build(points, std::move(ids));
}

PointLocator::IdType
PointLocator::FindClosestPoint(const Point3D & point) const
{
  IdType id = -1;
  DistanceType distance = 0.0;
  this->FindClosestPointAndDistance(point, &id, &distance);
  return id;
}

bool
PointLocator::FindClosestPointAndDistance(const Point3D & point, IdType * id, DistanceType * distance) const
{
  // Set before any early return, so a caller sees -1 whenever the result is false.
  if (id != nullptr)
  {
    *id = -1;
  }
  if (m_Locator == nullptr)
  {
    return false;
  }
  const vtkIdType index = m_Locator->FindClosestPoint(point.GetDataPointer());
  if (index < 0)
  {
    return false;
  }
  Point3D closest;
  // The distance is measured from the stored point, not from a bin of the locator.
  m_Points->GetPoint(index, closest.GetDataPointer());
  if (id != nullptr)
  {
    *id = m_Ids[static_cast<std::size_t>(index)];
  }
  if (distance != nullptr)
  {
    *distance = closest.EuclideanDistanceTo(point);
  }
  return true;
}
} // namespace vemo
