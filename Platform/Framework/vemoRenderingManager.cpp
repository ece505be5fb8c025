/*
 * Keeps the registered windows in order of registration and a set of marked windows. Requests only
 * add marks; only RequestUpdateAllFromAnyThread touches the atomic flag. ExecutePendingRequests
 * first turns that flag into marks, then draws each marked window through ForceImmediateUpdate,
 * which clears the window's mark. InitializeView merges the world bounds of every time step, hands
 * them to the camera controller, fits the camera and marks the window.
 */
#include "vemoRenderingManager.h"

#include <algorithm>

#include <vtkMath.h>
#include <vtkRenderWindow.h>

#include "vemoBaseRenderer.h"
#include "vemoCameraController.h"
#include "vemoDataNode.h"
#include "vemoMapperFactory.h"
#include "vemoSliceNavigationController.h"
#include "vemoTimeGeometry.h"

namespace vemo
{
RenderingManager *
RenderingManager::GetInstance()
{
  // An ITK object starts with one reference after new, and assigning it to the Pointer adds a
  // second. UnRegister drops the extra one, so the static pointer holds the only reference for the
  // life of the process.
  static const Pointer instance = []
  {
    Pointer manager = new RenderingManager;
    manager->UnRegister();
    return manager;
  }();
  return instance;
}

void
RenderingManager::AddRenderWindow(vtkRenderWindow * window)
{
  if (window != nullptr && !this->IsRegistered(window))
  {
    m_RenderWindows.push_back(window);
    this->Modified();
  }
}

void
RenderingManager::RemoveRenderWindow(vtkRenderWindow * window)
{
  const auto it = std::find(m_RenderWindows.begin(), m_RenderWindows.end(), window);
  if (it != m_RenderWindows.end())
  {
    m_RenderWindows.erase(it);
    // The window loses its mark as well, so the set keeps no pointer to a window that may be
    // destroyed after it leaves the register.
    m_Pending.erase(window);
    this->Modified();
  }
}

bool
RenderingManager::IsRegistered(const vtkRenderWindow * window) const
{
  return std::find(m_RenderWindows.begin(), m_RenderWindows.end(), window) != m_RenderWindows.end();
}

void
RenderingManager::RequestUpdate(vtkRenderWindow * window)
{
  if (this->IsRegistered(window))
  {
    m_Pending.insert(window);
  }
}

void
RenderingManager::RequestUpdateAll()
{
  m_Pending.insert(m_RenderWindows.begin(), m_RenderWindows.end());
}

void
RenderingManager::RequestUpdateOfWindowsShowing(DataNode * node)
{
  for (vtkRenderWindow * window : m_RenderWindows)
  {
    const BaseRenderer * renderer = BaseRenderer::GetInstance(window);
    // A window is marked when there is no node, no framework renderer, a mapper already in the
    // renderer's slot, or one the factory would create. The factory's mapper is built only for
    // this test and then dropped.
    if (node == nullptr || renderer == nullptr || node->GetMapper(renderer->GetMapperID()) != nullptr ||
        MapperFactory::CreateMapper(node, renderer->GetMapperID()).IsNotNull())
    {
      m_Pending.insert(window);
    }
  }
}

bool
RenderingManager::IsUpdatePending(const vtkRenderWindow * window) const
{
  return m_Pending.count(window) != 0;
}

bool
RenderingManager::TakeRequestsFromOtherThreads()
{
  // exchange reads and clears the flag in one step. A request another thread sets between the read
  // and the clear is therefore not lost.
  if (!m_RequestedFromOtherThread.exchange(false))
  {
    return false;
  }
  this->RequestUpdateAll();
  return true;
}

void
RenderingManager::ExecutePendingRequests()
{
  this->TakeRequestsFromOtherThreads();
  // Drawing may register or remove windows, so walk a copy.
  const RenderWindowVector windows = m_RenderWindows;
  for (vtkRenderWindow * window : windows)
  {
    if (this->IsUpdatePending(window))
    {
      this->ForceImmediateUpdate(window);
    }
  }
}

void
RenderingManager::ForceImmediateUpdate(vtkRenderWindow * window)
{
  if (window == nullptr)
  {
    return;
  }
  // The mark is cleared before drawing, so a RequestUpdate made while drawing marks the window
  // again for the next round instead of being swallowed.
  m_Pending.erase(window);
  if (BaseRenderer * renderer = BaseRenderer::GetInstance(window))
  {
    renderer->Render();
  }
  else
  {
    // A window without a framework renderer is connected to the display and drawn directly by VTK.
    BaseRenderer::ConnectToDisplay(window);
    window->Render();
  }
}

void
RenderingManager::ForceImmediateUpdateAll()
{
  const RenderWindowVector windows = m_RenderWindows;
  for (vtkRenderWindow * window : windows)
  {
    this->ForceImmediateUpdate(window);
  }
}

bool
RenderingManager::InitializeView(vtkRenderWindow * window, const TimeGeometry * geometry)
{
  BaseRenderer * renderer = BaseRenderer::GetInstance(window);
  if (renderer == nullptr || geometry == nullptr || geometry->GetTimeSteps() == 0)
  {
    return false;
  }
  CameraController::BoundsType bounds;
  vtkMath::UninitializeBounds(bounds.data());
  for (unsigned int t = 0; t < geometry->GetTimeSteps(); ++t)
  {
    const auto stepBounds = geometry->GetGeometry3D(static_cast<int>(t))->GetWorldBounds();
    for (unsigned int axis = 0; axis < 3; ++axis)
    {
      const double lower = stepBounds[2 * axis];
      const double upper = stepBounds[2 * axis + 1];
      // The first step copies its bounds and later steps widen them. For example, steps with x
      // ranges [0, 10] and [-5, 5] give [-5, 10].
      bounds[2 * axis] = t == 0 ? lower : std::min(bounds[2 * axis], lower);
      bounds[2 * axis + 1] = t == 0 ? upper : std::max(bounds[2 * axis + 1], upper);
    }
  }
  CameraController * controller = renderer->GetCameraController();
  controller->SetViewBounds(bounds);
  if (renderer->GetMapperID() == DataNode::Standard2D)
  {
    // A slice view steps through the planes of the first step's geometry.
    renderer->GetSliceNavigationController()->SetInputWorldGeometry(geometry->GetGeometry3D(0));
    controller->FitToSlice();
  }
  else
  {
    controller->Fit();
  }
  renderer->SetTimeStep(0);
  this->RequestUpdate(window);
  return true;
}

bool
RenderingManager::InitializeViews(const TimeGeometry * geometry)
{
  bool success = true;
  for (vtkRenderWindow * window : m_RenderWindows)
  {
    // The call comes before &&, so one failed window does not stop the rest from being
    // initialised.
    success = this->InitializeView(window, geometry) && success;
  }
  return success;
}
} // namespace vemo
