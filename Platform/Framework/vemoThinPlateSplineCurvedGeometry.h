#ifndef vemoThinPlateSplineCurvedGeometry_h
#define vemoThinPlateSplineCurvedGeometry_h

#include <vtkSmartPointer.h>

#include "vemoPlaneLandmarkProjector.h"

class vtkThinPlateSplineTransform;

namespace vemo
{
/** A curved surface through target landmarks: a thin-plate spline (kernel
 * r^2 log r) over the projection plane of a landmark projector.
 *
 * Every landmark is projected onto the plane; the spline maps each foot point
 * to its landmark, so the surface passes through all landmarks and bends as
 * little as possible between them. Three landmarks give the flat plane through
 * them. Index axes 0 and 1 of the geometry are those of the projection plane
 * (positions on the surface are positions on the plane); index axis 2 is the
 * plane's normal, the upper side of the surface.
 *
 * Takes a frame geometry (the image the surface cuts, kept for hosts that
 * relate the surface to it; the surface itself spans the projection plane's
 * box), a landmark projector with its plane and the target landmarks. ComputeGeometry() refuses (itk::ExceptionObject)
 * a missing projector or plane, fewer than three landmarks, non-finite coordinates and landmarks whose foot points lie
 * on one line. */
class ThinPlateSplineCurvedGeometry : public Geometry2D
{
public:
  vemoClassMacro(ThinPlateSplineCurvedGeometry, Geometry2D);
  vemoNewMacro(Self);

  using LandmarkContainer = PlaneLandmarkProjector::LandmarkContainer;

  /** The geometry of the image the surface cuts. */
  itkSetConstObjectMacro(FrameGeometry, Geometry3D);
  itkGetConstObjectMacro(FrameGeometry, Geometry3D);
  itkSetObjectMacro(LandmarkProjector, PlaneLandmarkProjector);
  itkGetModifiableObjectMacro(LandmarkProjector, PlaneLandmarkProjector);

  void
  SetTargetLandmarks(const LandmarkContainer & landmarks);
  const LandmarkContainer &
  GetTargetLandmarks() const
  {
    return m_TargetLandmarks;
  }

  /** Projects the landmarks and fits the spline; the geometry takes the
   * plane's axes and box. After a refusal the surface is the flat plane. */
  void
  ComputeGeometry();

  /** Height of the surface above the projection plane at a world point's
   * foot point on the plane, mm. */
  ScalarType
  SurfaceHeight(const Point3D & world) const;
  ScalarType
  HeightAbove(const Point3D & world) const override;
  /** The surface point over a position on the plane. */
  void
  Map(const Point2D & onSurface, Point3D & world) const override;
  using Superclass::Map;

protected:
  ThinPlateSplineCurvedGeometry();
  ~ThinPlateSplineCurvedGeometry() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  Geometry3D::ConstPointer m_FrameGeometry;
  PlaneLandmarkProjector::Pointer m_LandmarkProjector;
  LandmarkContainer m_TargetLandmarks;
  vtkSmartPointer<vtkThinPlateSplineTransform> m_Spline;
  bool m_Computed = false;
};
} // namespace vemo

#endif
