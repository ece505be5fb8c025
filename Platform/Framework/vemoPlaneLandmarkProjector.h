#ifndef vemoPlaneLandmarkProjector_h
#define vemoPlaneLandmarkProjector_h

#include <vector>

#include "vemoPlaneGeometry.h"

namespace vemo
{
/** Projects landmarks perpendicularly onto a flat projection plane.
 *
 * Takes a projection plane and target landmarks (world mm); gives, per
 * landmark, its foot point on the plane (world mm), its position on the plane
 * (mm along the plane's two axes) and its height above the plane (mm along the
 * plane's normal). The curved geometry interpolates the heights over the
 * positions. Refuses to project without a plane (itk::ExceptionObject). */
class PlaneLandmarkProjector : public itk::Object
{
public:
  vemoClassMacro(PlaneLandmarkProjector, itk::Object);
  vemoNewMacro(Self);

  using LandmarkContainer = std::vector<Point3D>;
  using ParameterContainer = std::vector<Point2D>;

  itkSetObjectMacro(ProjectionPlane, PlaneGeometry);
  itkGetModifiableObjectMacro(ProjectionPlane, PlaneGeometry);

  /** Projects the landmarks; the results stay until the next call. */
  void
  ProjectLandmarks(const LandmarkContainer & targetLandmarks);

  const LandmarkContainer &
  GetFinalTargetLandmarks() const
  {
    return m_FinalTargetLandmarks;
  }
  /** Foot points on the plane, world mm. */
  const LandmarkContainer &
  GetProjectedLandmarks() const
  {
    return m_ProjectedLandmarks;
  }
  /** Positions on the plane, mm along its axes from its origin. */
  const ParameterContainer &
  GetParameterLandmarks() const
  {
    return m_ParameterLandmarks;
  }
  /** Signed heights above the plane, mm. */
  const std::vector<double> &
  GetHeights() const
  {
    return m_Heights;
  }

protected:
  PlaneLandmarkProjector() = default;
  ~PlaneLandmarkProjector() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  PlaneGeometry::Pointer m_ProjectionPlane;
  LandmarkContainer m_FinalTargetLandmarks;
  LandmarkContainer m_ProjectedLandmarks;
  ParameterContainer m_ParameterLandmarks;
  std::vector<double> m_Heights;
};
} // namespace vemo

#endif
