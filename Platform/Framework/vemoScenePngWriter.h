#ifndef vemoScenePngWriter_h
#define vemoScenePngWriter_h

#include <array>
#include <string>

#include <vtkSmartPointer.h>

#include "vemoCameraController.h"

class vtkImageData;

namespace vemo
{
class BaseRenderer;
class DataStorage;

/** Draws the 3D scene of a data storage from a standard view into an image
 * and writes it as PNG.
 *
 * The storage overloads draw in a temporary off-screen 3D renderer (it still
 * needs an X display, a virtual one will do) whose camera is fitted to
 * everything visible; the renderer overloads use the given renderer and
 * change its size, background and camera. The PNG file is written under a
 * temporary name and renamed when complete (AtomicOutput). Failures throw
 * itk::ExceptionObject: no display, nothing visible to fit the view to, and a
 * file that cannot be written (with the reason, e.g. a missing folder or a
 * denied permission; nothing is left behind). */
class ScenePngWriter
{
public:
  struct Options
  {
    int width = 512;
    int height = 512;
    CameraController::StandardView view = CameraController::Anterior;
    /** RGB, 0 to 1. */
    std::array<double, 3> background{ { 0.0, 0.0, 0.0 } };
  };

  /** An RGB image of width x height pixels; row 0 is the bottom row. */
  static vtkSmartPointer<vtkImageData>
  RenderToImage(BaseRenderer * renderer, const Options & options);
  static vtkSmartPointer<vtkImageData>
  RenderToImage(DataStorage * storage, const Options & options);

  static void
  Write(BaseRenderer * renderer, const std::string & fileName, const Options & options);
  static void
  Write(DataStorage * storage, const std::string & fileName, const Options & options);

  /** Writes an image as PNG. */
  static void
  WritePng(vtkImageData * image, const std::string & fileName);
};
} // namespace vemo

#endif
