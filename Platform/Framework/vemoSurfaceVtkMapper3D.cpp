#include "vemoSurfaceVtkMapper3D.h"

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace vemo
{
SurfaceVtkMapper3D::SurfaceVtkMapper3D()
  : m_PolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Actor(vtkSmartPointer<vtkActor>::New())
{
  m_Actor->SetMapper(m_PolyDataMapper);
}

SurfaceVtkMapper3D::~SurfaceVtkMapper3D() = default;

Surface *
SurfaceVtkMapper3D::GetInput() const
{
  return dynamic_cast<Surface *>(this->GetData());
}

vtkActor *
SurfaceVtkMapper3D::GetActor() const
{
  return m_Actor;
}

vtkPolyDataMapper *
SurfaceVtkMapper3D::GetVtkPolyDataMapper() const
{
  return m_PolyDataMapper;
}

vtkProp *
SurfaceVtkMapper3D::GetVtkProp(BaseRenderer *)
{
  return m_Actor;
}

void
SurfaceVtkMapper3D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  const Surface * surface = this->GetInput();
  vtkPolyData * polyData = surface != nullptr ? surface->GetVtkPolyData(this->GetTimeStep(renderer)) : nullptr;
  if (polyData == nullptr || !this->IsVisible(renderer))
  {
    m_Actor->VisibilityOff();
    return;
  }
  if (m_PolyDataMapper->GetInput() != polyData)
  {
    m_PolyDataMapper->SetInputData(polyData);
  }
  bool scalarVisibility = false;
  this->GetDataNode()->GetBoolProperty("scalar visibility", scalarVisibility, renderer);
  m_PolyDataMapper->SetScalarVisibility(scalarVisibility ? 1 : 0);
  this->ApplyColorAndOpacityProperties(renderer, m_Actor);
  m_Actor->VisibilityOn();
}
} // namespace vemo
