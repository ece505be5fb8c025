#ifndef vemoSurfaceVtkMapper3D_h
#define vemoSurfaceVtkMapper3D_h

#include <vtkSmartPointer.h>

#include "vemoLevelOfDetailActor.h"
#include "vemoSurface.h"
#include "vemoVtkMapper.h"

class vtkActor;
class vtkMaskPoints;
class vtkPolyDataMapper;

namespace vemo
{
/** Draws a Surface in 3D: its poly data of the renderer's time step through
 * one poly data mapper and one actor, shared by all renderers.
 *
 * Per renderer it applies the node's "visible", "material", "color" and
 * "opacity" properties. Point or cell scalars of the poly data colour the
 * surface only when the node's bool "scalar visibility" is true (default
 * false: the node's colour is used). A time step without poly data is not
 * drawn.
 *
 * While the view is being moved (LevelOfDetailActor), a surface of more than
 * MovingPointCount points is drawn as a cloud of every n-th of its points, at
 * most MovingPointCount, in the same colours: turning a view of many large
 * translucent surfaces then stays fluid on a software renderer. */
class SurfaceVtkMapper3D : public VtkMapper
{
public:
  vemoClassMacro(SurfaceVtkMapper3D, VtkMapper);
  vemoNewMacro(Self);

  /** Points of the cloud drawn while the view moves, at most. */
  static constexpr int MovingPointCount = 2000;

  /** The node's data as a Surface, or null. */
  Surface *
  GetInput() const;

  vtkProp *
  GetVtkProp(BaseRenderer * renderer) override;
  void
  GenerateDataForRenderer(BaseRenderer * renderer) override;

  vtkActor *
  GetActor() const;
  vtkPolyDataMapper *
  GetVtkPolyDataMapper() const;
  /** The mapper of the point cloud drawn while the view moves. */
  vtkPolyDataMapper *
  GetMovingPolyDataMapper() const;

protected:
  SurfaceVtkMapper3D();
  ~SurfaceVtkMapper3D() override;

private:
  vtkSmartPointer<vtkPolyDataMapper> m_PolyDataMapper;
  vtkSmartPointer<vtkMaskPoints> m_Cloud;
  vtkSmartPointer<vtkPolyDataMapper> m_MovingPolyDataMapper;
  vtkSmartPointer<LevelOfDetailActor> m_Actor;
};
} // namespace vemo

#endif
