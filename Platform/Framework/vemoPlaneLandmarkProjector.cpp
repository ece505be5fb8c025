/*
 * Projects each landmark onto the set plane and records, in input order, its foot point, its 2D
 * position from the plane's Map and its signed height. All four lists are cleared and refilled on
 * every call, so the i-th entries of each list describe the same landmark.
 */
#include "vemoPlaneLandmarkProjector.h"

namespace vemo
{
void
PlaneLandmarkProjector::ProjectLandmarks(const LandmarkContainer & targetLandmarks)
{
  if (m_ProjectionPlane.IsNull())
  {
    vemoExceptionMacro(<< "no projection plane set");
  }
  m_FinalTargetLandmarks = targetLandmarks;
  m_ProjectedLandmarks.clear();
  m_ParameterLandmarks.clear();
  m_Heights.clear();
  for (const Point3D & landmark : targetLandmarks)
  {
    const Point3D foot = m_ProjectionPlane->ProjectPointOntoPlane(landmark);
    Point2D onPlane;
    m_ProjectionPlane->Map(foot, onPlane);
    m_ProjectedLandmarks.push_back(foot);
    m_ParameterLandmarks.push_back(onPlane);
    m_Heights.push_back(m_ProjectionPlane->SignedDistance(landmark));
  }
}

void
PlaneLandmarkProjector::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "ProjectionPlane: " << m_ProjectionPlane.GetPointer() << "\n";
  os << indent << "Landmarks: " << m_FinalTargetLandmarks.size() << "\n";
}
} // namespace vemo
