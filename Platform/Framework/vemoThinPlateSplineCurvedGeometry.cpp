/*
 * Bends the projection plane of a landmark projector into a thin-plate spline surface through the
 * target landmarks, and answers height and mapping queries against that surface.
 * SetTargetLandmarks() only stores the landmarks. ComputeGeometry() must run afterwards to project
 * them, check how they spread over the plane and fit the spline. The queries use the spline only
 * while m_Computed is true and otherwise fall back to the flat plane.
 */
#include "vemoThinPlateSplineCurvedGeometry.h"

#include <cmath>

#include <vtkPoints.h>
#include <vtkThinPlateSplineTransform.h>

namespace vemo
{
ThinPlateSplineCurvedGeometry::ThinPlateSplineCurvedGeometry()
  : m_Spline(vtkSmartPointer<vtkThinPlateSplineTransform>::New())
{
  m_Spline->SetBasisToR2LogR();
}

ThinPlateSplineCurvedGeometry::~ThinPlateSplineCurvedGeometry() = default;

void
ThinPlateSplineCurvedGeometry::SetTargetLandmarks(const LandmarkContainer & landmarks)
{
  m_TargetLandmarks = landmarks;
  this->Modified();
}

void
ThinPlateSplineCurvedGeometry::ComputeGeometry()
{
  if (m_LandmarkProjector.IsNull() || m_LandmarkProjector->GetProjectionPlane() == nullptr)
  {
    vemoExceptionMacro(<< "no landmark projector with a projection plane set");
  }
  // Until the fit succeeds the surface is the flat projection plane.
  const PlaneGeometry * plane = m_LandmarkProjector->GetProjectionPlane();
  this->SetIndexToWorldTransform(plane->GetIndexToWorldTransform());
  this->SetBounds(plane->GetBounds());
  // Cleared before any check, so each refusal below leaves the queries on their flat-plane
  // fallbacks.
  m_Computed = false;
  this->Modified();
  if (m_TargetLandmarks.size() < 3)
  {
    vemoExceptionMacro(<< "a curved plane needs at least 3 landmarks, got " << m_TargetLandmarks.size());
  }
  for (const Point3D & landmark : m_TargetLandmarks)
  {
    if (!std::isfinite(landmark[0]) || !std::isfinite(landmark[1]) || !std::isfinite(landmark[2]))
    {
      vemoExceptionMacro(<< "landmark " << landmark << " has a coordinate that is not a finite number");
    }
  }
  m_LandmarkProjector->ProjectLandmarks(m_TargetLandmarks);
  const auto & onPlane = m_LandmarkProjector->GetParameterLandmarks();

  // The spline is only defined when the foot points span the plane: their
  // scatter matrix must have two clearly non-zero eigenvalues.
  double mean[2] = { 0.0, 0.0 };
  for (const Point2D & p : onPlane)
  {
    mean[0] += p[0] / onPlane.size();
    mean[1] += p[1] / onPlane.size();
  }
  double sxx = 0.0, syy = 0.0, sxy = 0.0;
  for (const Point2D & p : onPlane)
  {
    sxx += (p[0] - mean[0]) * (p[0] - mean[0]);
    syy += (p[1] - mean[1]) * (p[1] - mean[1]);
    sxy += (p[0] - mean[0]) * (p[1] - mean[1]);
  }
  // The eigenvalues of the symmetric 2x2 scatter matrix [[sxx, sxy], [sxy, syy]] are trace/2 ±
  // root. For example, foot points (0,0), (1,0) and (2,0) give mean (1,0), sxx = 2 and syy = sxy =
  // 0. That makes root 1, largest 2 and smallest 0, so the set is refused as collinear.
  const double trace = sxx + syy;
  const double root = std::sqrt(std::max(0.0, (sxx - syy) * (sxx - syy) / 4.0 + sxy * sxy));
  const double largest = trace / 2.0 + root;
  const double smallest = trace / 2.0 - root;
  // !(largest > 0) also catches foot points that all coincide, and NaN. The 1e-6 ratio keeps the
  // test independent of the plane's scale.
  if (!(largest > 0.0) || smallest < 1e-6 * largest)
  {
    vemoExceptionMacro(<< "the landmarks lie on one line as seen from the plane; a curved plane needs them spread "
                          "over the plane");
  }
  // sqrt(largest) is a length, so the coincidence tolerance scales with the landmark layout: a
  // largest eigenvalue of 100 mm² gives a tolerance of 1e-5 mm.
  const double tolerance = 1e-6 * std::sqrt(largest);
  for (std::size_t i = 0; i < onPlane.size(); ++i)
  {
    for (std::size_t j = i + 1; j < onPlane.size(); ++j)
    {
      if (onPlane[i].EuclideanDistanceTo(onPlane[j]) <= tolerance)
      {
        vemoExceptionMacro(<< "landmarks " << i << " and " << j << " lie over the same point of the plane");
      }
    }
  }

  auto source = vtkSmartPointer<vtkPoints>::New();
  auto target = vtkSmartPointer<vtkPoints>::New();
  // Pairs the i-th foot point with the i-th landmark, so the spline lifts each plane point onto
  // its landmark.
  for (std::size_t i = 0; i < m_TargetLandmarks.size(); ++i)
  {
    const Point3D & foot = m_LandmarkProjector->GetProjectedLandmarks()[i];
    source->InsertNextPoint(foot[0], foot[1], foot[2]);
    target->InsertNextPoint(m_TargetLandmarks[i][0], m_TargetLandmarks[i][1], m_TargetLandmarks[i][2]);
  }
  m_Spline->SetSourceLandmarks(source);
  m_Spline->SetTargetLandmarks(target);
  m_Spline->Update();
  m_Computed = true;
  this->Modified();
}

// Runs the world point's foot point through the spline and takes the displacement's component
// along the plane normal. Before a successful fit it returns 0, as on the flat plane.
ScalarType
ThinPlateSplineCurvedGeometry::SurfaceHeight(const Point3D & world) const
{
  if (!m_Computed)
  {
    return 0.0;
  }
  const PlaneGeometry * plane = m_LandmarkProjector->GetProjectionPlane();
  const Point3D foot = plane->ProjectPointOntoPlane(world);
  double onCurve[3];
  m_Spline->TransformPoint(foot.GetDataPointer(), onCurve);
  const Vector3D normal = plane->GetNormal();
  return (onCurve[0] - foot[0]) * normal[0] + (onCurve[1] - foot[1]) * normal[1] + (onCurve[2] - foot[2]) * normal[2];
}

ScalarType
ThinPlateSplineCurvedGeometry::HeightAbove(const Point3D & world) const
{
  if (!m_Computed)
  {
    return Superclass::HeightAbove(world);
  }
  // Gives the distance from the plane minus the surface's height at the foot point. For example, a
  // point 5 mm above the plane where the surface rises 2 mm lies 3 mm above the surface.
  return m_LandmarkProjector->GetProjectionPlane()->SignedDistance(world) - this->SurfaceHeight(world);
}

void
ThinPlateSplineCurvedGeometry::Map(const Point2D & onSurface, Point3D & world) const
{
  // The superclass gives the point on the flat plane, and the spline then moves it onto the curved
  // surface, so 2D positions remain plane positions.
  Superclass::Map(onSurface, world);
  if (m_Computed)
  {
    double onCurve[3];
    m_Spline->TransformPoint(world.GetDataPointer(), onCurve);
    world[0] = onCurve[0];
    world[1] = onCurve[1];
    world[2] = onCurve[2];
  }
}

void
ThinPlateSplineCurvedGeometry::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "FrameGeometry: " << m_FrameGeometry.GetPointer() << "\n";
  os << indent << "LandmarkProjector: " << m_LandmarkProjector.GetPointer() << "\n";
  os << indent << "TargetLandmarks: " << m_TargetLandmarks.size() << "\n";
  os << indent << "Computed: " << m_Computed << "\n";
}
} // namespace vemo
