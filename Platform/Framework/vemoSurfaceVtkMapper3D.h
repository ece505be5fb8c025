#ifndef vemoSurfaceVtkMapper3D_h
#define vemoSurfaceVtkMapper3D_h

#include <vtkSmartPointer.h>

#include "vemoSurface.h"
#include "vemoVtkMapper.h"

class vtkActor;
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
 * drawn. */
class SurfaceVtkMapper3D : public VtkMapper
{
public:
  vemoClassMacro(SurfaceVtkMapper3D, VtkMapper);
  vemoNewMacro(Self);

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

protected:
  SurfaceVtkMapper3D();
  ~SurfaceVtkMapper3D() override;

private:
  vtkSmartPointer<vtkPolyDataMapper> m_PolyDataMapper;
  vtkSmartPointer<vtkActor> m_Actor;
};
} // namespace vemo

#endif
