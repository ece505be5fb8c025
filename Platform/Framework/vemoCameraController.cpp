#include "vemoCameraController.h"

#include <vtkCamera.h>
#include <vtkMath.h>
#include <vtkRenderer.h>

#include "vemoBaseRenderer.h"

namespace vemo
{
namespace
{
struct ViewSetup
{
  const char * name;
  double directionOfProjection[3];
  double viewUp[3];
};

constexpr ViewSetup Views[CameraController::NumberOfStandardViews] = {
  { "anterior", { 0, 1, 0 }, { 0, 0, 1 } },  { "posterior", { 0, -1, 0 }, { 0, 0, 1 } },
  { "sinister", { -1, 0, 0 }, { 0, 0, 1 } }, { "dexter", { 1, 0, 0 }, { 0, 0, 1 } },
  { "cranial", { 0, 0, -1 }, { 0, -1, 0 } }, { "caudal", { 0, 0, 1 }, { 0, -1, 0 } },
};
} // namespace

const char *
CameraController::GetStandardViewName(StandardView view)
{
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
  return false;
}

void
CameraController::SetViewBounds(const BoundsType & bounds)
{
  m_ViewBounds = bounds;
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
    m_Renderer->PrepareRender();
    m_Renderer->GetVtkRenderer()->ComputeVisiblePropBounds(bounds.data());
  }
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
  const double center[3] = { 0.5 * (bounds[0] + bounds[1]), 0.5 * (bounds[2] + bounds[3]),
                             0.5 * (bounds[4] + bounds[5]) };
  camera->SetFocalPoint(center);
  camera->SetPosition(center[0] - setup.directionOfProjection[0], center[1] - setup.directionOfProjection[1],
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
} // namespace vemo
