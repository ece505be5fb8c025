#include "vemoBaseRenderer.h"

#include <algorithm>
#include <cstdlib>

#include <X11/Xlib.h>

#include <vtkRenderWindow.h>
#include <vtkRenderer.h>

#include "vemoCameraController.h"
#include "vemoRendererDirectory.h"
#include "vemoRenderingManager.h"
#include "vemoSliceNavigationController.h"

namespace vemo
{
namespace
{
/** Every living renderer, in order of construction (GUI thread only). */
std::vector<BaseRenderer *> &
Instances()
{
  static std::vector<BaseRenderer *> instances;
  return instances;
}

/** The process's one connection to the X display, opened on first use and
 * kept open: VTK's X window aborts the process when it cannot open a display
 * itself, and a virtual server resets (refusing connections for a moment)
 * whenever its last client disconnects. Null when no display can be opened. */
Display *
SharedDisplay()
{
  static Display * display = nullptr;
  if (display == nullptr)
  {
    display = XOpenDisplay(nullptr);
  }
  return display;
}

/** Loading the drawing library tells the renderer directory where the renderers are. */
const bool directoryInstalled = []
{
  RendererDirectory::SetLookups(
    { []
      {
        std::vector<RendererDirectory::Entry> entries;
        for (vtkRenderWindow * window : RenderingManager::GetInstance()->GetAllRegisteredRenderWindows())
        {
          if (const BaseRenderer * renderer = BaseRenderer::GetInstance(window))
          {
            entries.push_back({ renderer, renderer->GetName() });
          }
        }
        return entries;
      },
      [](const std::string & name) -> const BaseRenderer * { return BaseRenderer::GetByName(name); } });
  return true;
}();
} // namespace

BaseRenderer *
BaseRenderer::GetInstance(const vtkRenderWindow * window)
{
  if (window == nullptr)
  {
    return nullptr;
  }
  for (BaseRenderer * renderer : Instances())
  {
    if (renderer->GetRenderWindow() == window)
    {
      return renderer;
    }
  }
  return nullptr;
}

BaseRenderer *
BaseRenderer::GetByName(const std::string & name)
{
  for (BaseRenderer * renderer : Instances())
  {
    if (renderer->GetName() == name)
    {
      return renderer;
    }
  }
  return nullptr;
}

bool
BaseRenderer::IsDisplayAvailable()
{
  return SharedDisplay() != nullptr;
}

void
BaseRenderer::ConnectToDisplay(vtkRenderWindow * window)
{
  // Only VTK's own X windows open a display; windows of a GUI toolkit draw
  // into the toolkit's context.
  if (window == nullptr || !window->IsA("vtkXOpenGLRenderWindow") || window->GetGenericDisplayId() != nullptr)
  {
    return;
  }
  Display * display = SharedDisplay();
  if (display == nullptr)
  {
    const char * name = std::getenv("DISPLAY");
    vemoGenericExceptionMacro(<< "cannot render: no X display available (DISPLAY=\"" << (name != nullptr ? name : "")
                              << "\"); run under an X server, e.g. xvfb-run");
  }
  window->SetDisplayId(display);
}

BaseRenderer::BaseRenderer()
  : m_RenderWindow(vtkSmartPointer<vtkRenderWindow>::New())
  , m_VtkRenderer(vtkSmartPointer<vtkRenderer>::New())
  , m_CameraController(CameraController::New())
  , m_SliceNavigationController(SliceNavigationController::New())
{
  static unsigned int count = 0;
  m_Name = "renderer" + std::to_string(++count);
  m_RenderWindow->AddRenderer(m_VtkRenderer);
  // Single-sampled drawing gives the same pixels on every run.
  m_RenderWindow->SetMultiSamples(0);
  m_CameraController->SetRenderer(this);
  Instances().push_back(this);
  RenderingManager::GetInstance()->AddRenderWindow(m_RenderWindow);
}

BaseRenderer::~BaseRenderer()
{
  // Releases the window's X resources while the display connection is known to be open.
  m_RenderWindow->Finalize();
  RenderingManager::GetInstance()->RemoveRenderWindow(m_RenderWindow);
  auto & instances = Instances();
  instances.erase(std::remove(instances.begin(), instances.end(), this), instances.end());
  m_CameraController->SetRenderer(nullptr);
}

vtkRenderWindow *
BaseRenderer::GetRenderWindow() const
{
  return m_RenderWindow;
}

void
BaseRenderer::SetRenderWindow(vtkRenderWindow * window)
{
  if (window == nullptr || window == m_RenderWindow)
  {
    return;
  }
  m_RenderWindow->RemoveRenderer(m_VtkRenderer);
  m_RenderWindow->Finalize();
  RenderingManager::GetInstance()->RemoveRenderWindow(m_RenderWindow);
  m_RenderWindow = window;
  m_RenderWindow->AddRenderer(m_VtkRenderer);
  RenderingManager::GetInstance()->AddRenderWindow(m_RenderWindow);
  this->Modified();
}

SliceNavigationController *
BaseRenderer::GetSliceNavigationController() const
{
  return m_SliceNavigationController;
}

const PlaneGeometry *
BaseRenderer::GetCurrentWorldPlaneGeometry() const
{
  return m_SliceNavigationController->GetCurrentPlaneGeometry();
}

vtkRenderer *
BaseRenderer::GetVtkRenderer() const
{
  return m_VtkRenderer;
}

CameraController *
BaseRenderer::GetCameraController() const
{
  return m_CameraController;
}

void
BaseRenderer::SetName(const std::string & name)
{
  if (m_Name != name)
  {
    m_Name = name;
    this->Modified();
  }
}

void
BaseRenderer::SetMapperID(MapperSlotId id)
{
  if (m_MapperID != id)
  {
    m_MapperID = id;
    this->Modified();
  }
}

void
BaseRenderer::SetDataStorage(DataStorage * storage)
{
  if (m_DataStorage.GetPointer() != storage)
  {
    m_DataStorage = storage;
    this->Modified();
  }
}

void
BaseRenderer::SetTimeStep(unsigned int timeStep)
{
  if (m_TimeStep != timeStep)
  {
    m_TimeStep = timeStep;
    this->Modified();
  }
}

void
BaseRenderer::SetSize(int width, int height)
{
  m_RenderWindow->SetSize(width, height);
}

void
BaseRenderer::SetOffScreenRendering(bool offScreen)
{
  m_RenderWindow->SetOffScreenRendering(offScreen ? 1 : 0);
}

void
BaseRenderer::Render()
{
  ConnectToDisplay(m_RenderWindow);
  this->PrepareRender();
  m_RenderWindow->Render();
}
} // namespace vemo
