#ifndef vemoBaseRenderer_h
#define vemoBaseRenderer_h

#include <string>
#include <vector>

#include <vtkSmartPointer.h>

#include "vemoDataNode.h"
#include "vemoDataStorage.h"

class vtkRenderWindow;
class vtkRenderer;

namespace vemo
{
class CameraController;
class PlaneGeometry;
class SliceNavigationController;

/** A view of the scene: one vtkRenderer in its own vtkRenderWindow, the data
 * storage whose nodes it draws, its mapper slot (2D or 3D), its current time
 * step and its camera controller.
 *
 * Every renderer is known by its render window and by its name for as long as
 * it lives (GetInstance, GetByName); scene files refer to renderers by name.
 * Its window is registered with the RenderingManager while the renderer
 * lives.
 *
 * A 2D renderer shows one plane of the world: its slice navigation controller
 * holds the stack of planes and the current one (GetCurrentWorldPlaneGeometry),
 * which the 2D mappers cut their data with.
 *
 * The window is an ordinary (on-screen) VTK window unless a host hands the
 * renderer another one (SetRenderWindow, for instance the window of a GUI
 * toolkit's OpenGL widget). Tests and command-line
 * tools switch it to off-screen rendering; that still needs an X display
 * (a virtual one such as Xvfb will do). All windows share one display
 * connection of the process. Rendering without any display throws instead of
 * letting VTK abort the process. */
class BaseRenderer : public itk::Object
{
public:
  vemoClassMacro(BaseRenderer, itk::Object);

  using MapperSlotId = DataNode::MapperSlotId;

  /** The renderer that owns the window, or null. */
  static BaseRenderer *
  GetInstance(const vtkRenderWindow * window);
  /** The first living renderer with that name, or null. */
  static BaseRenderer *
  GetByName(const std::string & name);
  /** True when the process is connected to an X display (DISPLAY names a
   * running server). The first call connects; the connection is kept. */
  static bool
  IsDisplayAvailable();
  /** Gives a window that has no display yet the process's display
   * connection. Throws itk::ExceptionObject when there is no display. */
  static void
  ConnectToDisplay(vtkRenderWindow * window);

  const std::string &
  GetName() const
  {
    return m_Name;
  }
  void
  SetName(const std::string & name);

  /** Which mapper of a node draws it here: 1 = 2D (Standard2D), 2 = 3D (Standard3D). */
  MapperSlotId
  GetMapperID() const
  {
    return m_MapperID;
  }
  void
  SetMapperID(MapperSlotId id);

  vtkRenderWindow *
  GetRenderWindow() const;
  /** Draws into another window from now on: the vtkRenderer moves there, the
   * new window is registered with the RenderingManager instead of the old
   * one. Null is ignored. */
  void
  SetRenderWindow(vtkRenderWindow * window);
  vtkRenderer *
  GetVtkRenderer() const;
  CameraController *
  GetCameraController() const;
  /** The stack of planes a 2D renderer steps through (owned by the renderer). */
  SliceNavigationController *
  GetSliceNavigationController() const;
  /** The plane the renderer shows now (the slice navigation controller's
   * current plane); null when it has no world geometry. */
  const PlaneGeometry *
  GetCurrentWorldPlaneGeometry() const;

  /** The storage whose nodes this renderer draws (shared); null draws nothing. */
  void
  SetDataStorage(DataStorage * storage);
  DataStorage *
  GetDataStorage() const
  {
    return m_DataStorage;
  }

  /** The time step shown; mappers pick the data of this step. */
  unsigned int
  GetTimeStep() const
  {
    return m_TimeStep;
  }
  void
  SetTimeStep(unsigned int timeStep);

  /** Window size in pixels. */
  void
  SetSize(int width, int height);
  void
  SetOffScreenRendering(bool offScreen);

  /** On: mappers whose data takes long to prepare (a mask's surface) may
   * prepare it on another thread and draw the node once it is ready, asking
   * the RenderingManager for the drawing (an interactive view). Off (the
   * default): every drawing shows everything, waiting for such work (a
   * picture written to a file). */
  void
  SetPreparesInBackground(bool background)
  {
    m_PreparesInBackground = background;
  }
  bool
  GetPreparesInBackground() const
  {
    return m_PreparesInBackground;
  }

  /** Brings the vtkRenderer's props up to date with the data storage without drawing. */
  virtual void
  PrepareRender() = 0;
  /** PrepareRender(), then draws the window. Throws itk::ExceptionObject when
   * no X display is available. */
  virtual void
  Render();

protected:
  BaseRenderer();
  ~BaseRenderer() override;

private:
  std::string m_Name;
  MapperSlotId m_MapperID = DataNode::Standard3D;
  vtkSmartPointer<vtkRenderWindow> m_RenderWindow;
  vtkSmartPointer<vtkRenderer> m_VtkRenderer;
  itk::SmartPointer<CameraController> m_CameraController;
  itk::SmartPointer<SliceNavigationController> m_SliceNavigationController;
  DataStorage::Pointer m_DataStorage;
  unsigned int m_TimeStep = 0;
  bool m_PreparesInBackground = false;
};
} // namespace vemo

#endif
