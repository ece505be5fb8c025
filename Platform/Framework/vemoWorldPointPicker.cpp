/*
 * Finds the world point under a display pixel and reports whether geometry was drawn there.
 */
#include "vemoWorldPointPicker.h"

#include <vtkNew.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWorldPointPicker.h>

#include "vemoBaseRenderer.h"

namespace vemo
{
bool
WorldPointPicker::Pick(BaseRenderer * renderer, const Point2D & displayPosition, Point3D & worldPosition)
{
  if (renderer == nullptr)
  {
    return false;
  }
  vtkRenderer * vtk = renderer->GetVtkRenderer();
  const int * size = renderer->GetRenderWindow()->GetSize();
  const double x = displayPosition[0];
  const double y = displayPosition[1];
  // The depth buffer is read only for a pixel within the window size; outside it, onGeometry is
  // false without a read.
  const bool inside = x >= 0 && y >= 0 && x < size[0] && y < size[1];
  // Depth 1 is the far plane: nothing was drawn at the pixel.
  const bool onGeometry = inside && vtk->GetZ(static_cast<int>(x), static_cast<int>(y)) < 1.0;
  vtkNew<vtkWorldPointPicker> picker;
  // The picker runs in every case, so worldPosition is written even when false is returned.
  picker->Pick(x, y, 0.0, vtk);
  const double * position = picker->GetPickPosition();
  for (unsigned int i = 0; i < 3; ++i)
  {
    worldPosition[i] = position[i];
  }
  return onGeometry;
}
} // namespace vemo
