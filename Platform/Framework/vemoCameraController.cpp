/*
 * Points a renderer's camera. For 3D it offers standard anatomical views and fitting to bounds;
 * for 2D it fits a parallel projection to the slice geometry. Bounds come from explicitly set view
 * bounds or, when none are set, from the visible props after PrepareRender brings them up to date.
 * The fitting calls return false and leave the camera unchanged when there is no renderer or
 * nothing to fit.
 */
#include "vemoCameraController.h"

#include <algorithm>
#include <cmath>

#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

#include "vemoBaseRenderer.h"
#include "vemoSliceNavigationController.h"

namespace vemo
{
namespace
{
struct ViewSetup
{
  const char * name;
  // The direction the camera looks. The camera is placed one unit against it from the focal point.
  double directionOfProjection[3];
  double viewUp[3];
};

// Indexed by StandardView, so the order must match the enumeration. For example, "anterior" looks
// along +y with +z up.
constexpr ViewSetup Views[CameraController::NumberOfStandardViews] = {
  { "anterior", { 0, 1, 0 }, { 0, 0, 1 } },  { "posterior", { 0, -1, 0 }, { 0, 0, 1 } },
  { "sinister", { -1, 0, 0 }, { 0, 0, 1 } }, { "dexter", { 1, 0, 0 }, { 0, 0, 1 } },
  { "cranial", { 0, 0, -1 }, { 0, -1, 0 } }, { "caudal", { 0, 0, 1 }, { 0, -1, 0 } },
};
} // namespace

const char *
CameraController::GetStandardViewName(StandardView view)
{
  // There is no range check; the caller must pass a valid view.
  return Views[view].name;
}

bool
CameraController::GetStandardViewByName(const std::string & name, StandardView & view)
{
  for (int i = 0; i < NumberOfStandardViews; ++i)
  {
    if (name == Views[i].name)
    {
      view = static_cast<StandardView>(i);
      return true;
    }
  }
  // `view` is left untouched when no name matches.
  return false;
}

void
CameraController::SetViewBounds(const BoundsType & bounds)
{
  m_ViewBounds = bounds;
  // Always marks the controller modified, even when the bounds are equal to those held.
  m_HasViewBounds = true;
  this->Modified();
}

void
CameraController::ClearViewBounds()
{
  if (m_HasViewBounds)
  {
    m_HasViewBounds = false;
    this->Modified();
  }
}

bool
CameraController::GetFitBounds(BoundsType & bounds) const
{
  if (m_HasViewBounds)
  {
    bounds = m_ViewBounds;
  }
  else
  {
    // Brings the props up to date with the storage before measuring, so the bounds match what will
    // be drawn.
    m_Renderer->PrepareRender();
    m_Renderer->GetVtkRenderer()->ComputeVisiblePropBounds(bounds.data());
  }
  // False when nothing visible gives bounds, for instance an empty storage.
  return vtkMath::AreBoundsInitialized(bounds.data());
}

bool
CameraController::SetStandardView(StandardView view)
{
  BoundsType bounds;
  if (view < 0 || view >= NumberOfStandardViews || m_Renderer == nullptr || !this->GetFitBounds(bounds))
  {
    return false;
  }
  const ViewSetup & setup = Views[view];
  vtkCamera * camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  const double center[3] = { 0.5 * (bounds[0] + bounds[1]),
                             0.5 * (bounds[2] + bounds[3]),
                             0.5 * (bounds[4] + bounds[5]) };
  camera->SetFocalPoint(center);
  // The camera starts one unit behind the centre. With bounds 0..10 on every axis the centre is
  // (5,5,5), and the anterior view sets the position to (5,4,5).
  camera->SetPosition(center[0] - setup.directionOfProjection[0],
                      center[1] - setup.directionOfProjection[1],
                      center[2] - setup.directionOfProjection[2]);
  camera->SetViewUp(setup.viewUp);
  // Keeps the direction just set and moves the camera back until the bounds fit.
  m_Renderer->GetVtkRenderer()->ResetCamera(bounds.data());
  return true;
}

bool
CameraController::Fit()
{
  BoundsType bounds;
  if (m_Renderer == nullptr || !this->GetFitBounds(bounds))
  {
    return false;
  }
  m_Renderer->GetVtkRenderer()->ResetCamera(bounds.data());
  return true;
}

bool
CameraController::FitToSlice()
{
  if (m_Renderer == nullptr)
  {
    return false;
  }
  const SliceNavigationController * navigation = m_Renderer->GetSliceNavigationController();
  const Geometry3D * geometry = navigation->GetInputWorldGeometry();
  if (geometry == nullptr)
  {
    return false;
  }
  const Vector3D right = navigation->GetViewRight();
  const Vector3D up = navigation->GetViewUp();
  // The camera looks along up × right and is placed on the opposite side of the centre.
  const Vector3D towardsScene = CrossProduct(up, right);
  const Point3D centre = geometry->GetCenter();
  double width = 0.0;
  double height = 0.0;
  double diagonal = 0.0;
  // Checks all eight corners of the geometry around its centre.
  for (unsigned int id = 0; id < 8; ++id)
  {
    const Vector3D offset = geometry->GetCornerPoint(id) - centre;
    // Width and height are twice the largest corner offset along the view's right and up
    // directions.
    width = std::max(width, 2.0 * std::abs(offset * right));
    height = std::max(height, 2.0 * std::abs(offset * up));
    diagonal = std::max(diagonal, offset.GetNorm());
  }
  // Parallel scale is half the visible height; dividing the width by the aspect lets wide geometry
  // fit too. In a 200×100 window (aspect 2), width 300 and height 100 give 0.5·max(100,150)·1.05 =
  // 78.75. A zero window size falls back to aspect 1.
  const int * size = m_Renderer->GetRenderWindow()->GetSize();
  const double aspect = size[0] > 0 && size[1] > 0 ? static_cast<double>(size[0]) / size[1] : 1.0;
  vtkCamera * camera = m_Renderer->GetVtkRenderer()->GetActiveCamera();
  camera->ParallelProjectionOn();
  camera->SetFocalPoint(centre[0], centre[1], centre[2]);
  // Places the camera outside the geometry; the +1 keeps a positive distance even for geometry of
  // zero size.
  const double distance = 2.0 * diagonal + 1.0;
  camera->SetPosition(centre[0] - distance * towardsScene[0],
                      centre[1] - distance * towardsScene[1],
                      centre[2] - distance * towardsScene[2]);
  camera->SetViewUp(up[0], up[1], up[2]);
  // A small border around the geometry.
  camera->SetParallelScale(0.5 * std::max(height, width / aspect) * 1.05);
  // The clipping range is recomputed because the camera has moved.
  m_Renderer->GetVtkRenderer()->ResetCameraClippingRange();
  return true;
}
} // namespace vemo
