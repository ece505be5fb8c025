/*
 * Turns the selected vessels of a tree into a point set. GenerateData visits every vessel of the
 * tree at time step 0 and keeps the ones IsSelected accepts. Their element positions go into a set
 * ordered by PointIsLess, which merges duplicates. The output is then emptied and refilled from
 * the set in order, with GetRandomNumber deciding which points to keep when Subsample is on.
 */
#include "vemoVesselTreeTypeToPointSetFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <set>

#include "vemoLogger.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
VesselTreeTypeToPointSetFilter::VesselTreeTypeToPointSetFilter()
{
  // Each construction reseeds the generator shared by every rand() user in the process.
  std::srand(static_cast<unsigned int>(std::time(nullptr)));
}

float
VesselTreeTypeToPointSetFilter::GetRandomNumber()
{
  // ldexp(x, -31) divides by 2^31 in double, so rand() = 2^30 gives 0.5.
  const auto number = static_cast<float>(std::ldexp(static_cast<double>(std::rand()), -31));
  // rand() close to 2^31 would round up to 1 in float.
  return std::min(number, std::nextafter(1.0f, 0.0f));
}

bool
VesselTreeTypeToPointSetFilter::PointIsLess(const Point3D & a, const Point3D & b) const
{
  // z is compared first, so it is the primary key. Example: a = (9, 0, 1) and b = (0, 0, 2) differ
  // already in z, 1 < 2, so a comes before b despite its larger x.
  for (int axis : { 2, 1, 0 })
  {
    if (std::isnan(a[axis]) || std::isnan(b[axis]))
    {
      vemoWarningMacro(<< "The impossible happened!");
      return false;
    }
    if (a[axis] != b[axis])
    {
      return a[axis] < b[axis];
    }
  }
  // When all three coordinates are equal neither point is less, so the set treats them as one
  // point and keeps the first one inserted.
  return false;
}

bool
VesselTreeTypeToPointSetFilter::IsSelected(const Vessel & vessel) const
{
  const VesselProperties & properties = vessel.getProperties();
  // Visibility is checked before the selection type, so it also applies to ST_All.
  if (m_OnlyVisible && !properties.isVisible())
  {
    return false;
  }
  switch (m_SelectionType)
  {
    case ST_All:
      return true;
    case ST_Active:
      return properties.isActive();
    case ST_Undefined:
      return properties.getBloodVesselType() == VesselTreeData::VT_Undefined;
    case ST_HepaticVein:
      return properties.getBloodVesselType() == VesselTreeData::VT_HepaticVein;
    case ST_PortalVein:
      return properties.getBloodVesselType() == VesselTreeData::VT_PortalVein;
    case ST_Artery:
      return properties.getBloodVesselType() == VesselTreeData::VT_Artery;
    default:
      return false;
  }
}

void
VesselTreeTypeToPointSetFilter::GenerateData()
{
  ornlog_info << "VesselTreeTypeToPointSetFilter::GenerateData()";
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "the input vessel tree is NULL!");
    return;
  }

  auto less = [this](const Point3D & a, const Point3D & b) { return this->PointIsLess(a, b); };
  std::set<Point3D, decltype(less)> points(less);
  VesselTreeTools::ForEachVessel(input->GetVesselTreeData(0),
                                 [&](const Vessel & vessel, const Vessel *)
                                 {
                                   if (!this->IsSelected(vessel))
                                   {
                                     return;
                                   }
                                   for (auto e = vessel.elementsBegin(); e != vessel.elementsEnd(); ++e)
                                   {
                                     Point3D point;
                                     point[0] = e->x;
                                     point[1] = e->y;
                                     point[2] = e->z;
                                     points.insert(point);
                                   }
                                 });

  PointSet * output = this->GetOutput();
  if (output == nullptr)
  {
    vemoWarningMacro(<< "the output object of the filter is not initialized correctly");
    return;
  }
  // Points of an earlier update would otherwise stay beside the new ones.
  while (output->GetSize(0) > 0)
  {
    // Points are removed one at a time by the first id in the point map of time step 0 until none
    // is left.
    output->RemovePoint(output->GetPointMap(0).begin()->first, 0);
  }
  int index = 0;
  for (const Point3D & point : points)
  {
    // The index advances before the subsample test, so a dropped point still uses up its id. If
    // points 0 and 2 are kept, their ids stay 0 and 2.
    const int id = index++;
    // A point is kept when the draw is at most ReductionFactor, so a factor of 1 or more keeps
    // every point and a negative factor keeps none.
    if (m_Subsample && !(GetRandomNumber() <= m_ReductionFactor))
    {
      continue;
    }
    PointOperation insert(OpINSERT, point, id, true, 0);
    output->ExecuteOperation(&insert);
    PointOperation deselect(OpDESELECTPOINT, point, id, true, 0);
    output->ExecuteOperation(&deselect);
  }
  ornlog_info << "Number of stored points: " << output->GetSize(0);
}

void
VesselTreeTypeToPointSetFilter::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "SelectionType: " << m_SelectionType << "\n";
  os << indent << "OnlyVisible: " << m_OnlyVisible << "\n";
  os << indent << "Subsample: " << m_Subsample << "\n";
  os << indent << "ReductionFactor: " << m_ReductionFactor << "\n";
}
} // namespace vemo
