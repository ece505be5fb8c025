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

/** A view of the scene: one vtkRenderer in its own vtkRenderWindow, the data
 * storage whose nodes it draws, its mapper slot (2D or 3D), its current time
 * step and its camera controller.
 *
 * Every renderer is known by its render window and by its name for as long as
 * it lives (GetInstance, GetByName); scene files refer to renderers by name.
 * Its window is registered with the RenderingManager while the renderer
 * lives.
 *
 * The window is an ordinary (on-screen) VTK window. Tests and command-line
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
  vtkRenderer *
  GetVtkRenderer() const;
  CameraController *
  GetCameraController() const;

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
  DataStorage::Pointer m_DataStorage;
  unsigned int m_TimeStep = 0;
};
} // namespace vemo

#endif
