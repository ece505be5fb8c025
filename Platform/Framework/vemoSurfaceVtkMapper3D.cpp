/*
 * Feeds the renderer's poly data both to the full mapper and to a vtkMaskPoints cloud; for large
 * surfaces the cloud's mapper goes to the LevelOfDetailActor as its moving mapper.
 * GenerateDataForRenderer reconnects the pipelines only when the poly data changes. It then sets
 * the cloud's sampling ratio, the scalar visibility and the node's colour properties before
 * showing the actor.
 */
#include "vemoSurfaceVtkMapper3D.h"

#include <vtkMaskPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>

namespace vemo
{
SurfaceVtkMapper3D::SurfaceVtkMapper3D()
  : m_PolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Cloud(vtkSmartPointer<vtkMaskPoints>::New())
  , m_MovingPolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Actor(vtkSmartPointer<LevelOfDetailActor>::New())
{
  m_Actor->SetMapper(m_PolyDataMapper);
  // Every n-th point, always the same ones, each a vertex of its own.
  m_Cloud->RandomModeOff();
  m_Cloud->GenerateVerticesOn();
  m_Cloud->SingleVertexPerCellOn();
  m_Cloud->SetMaximumNumberOfPoints(MovingPointCount);
  m_MovingPolyDataMapper->SetInputConnection(m_Cloud->GetOutputPort());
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

vtkPolyDataMapper *
SurfaceVtkMapper3D::GetMovingPolyDataMapper() const
{
  return m_MovingPolyDataMapper;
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
  // A missing Surface, a time step without poly data or an invisible node hides the shared actor.
  if (polyData == nullptr || !this->IsVisible(renderer))
  {
    m_Actor->VisibilityOff();
    return;
  }
  if (m_PolyDataMapper->GetInput() != polyData)
  {
    m_PolyDataMapper->SetInputData(polyData);
    m_Cloud->SetInputData(polyData);
  }
  const vtkIdType points = polyData->GetNumberOfPoints();
  if (points > MovingPointCount)
  {
    // Rounding up keeps the cloud within MovingPointCount: 4500 points give a ratio of (4500 +
    // 1999) / 2000 = 3, so 1500 points are drawn.
    m_Cloud->SetOnRatio((points + MovingPointCount - 1) / MovingPointCount);
    m_Actor->SetMovingMapper(m_MovingPolyDataMapper);
  }
  else
  {
    m_Actor->SetMovingMapper(nullptr);
  }
  bool scalarVisibility = false;
  this->GetDataNode()->GetBoolProperty("scalar visibility", scalarVisibility, renderer);
  m_PolyDataMapper->SetScalarVisibility(scalarVisibility ? 1 : 0);
  // Both mappers follow the property, so the cloud keeps the colours of the full surface.
  m_MovingPolyDataMapper->SetScalarVisibility(scalarVisibility ? 1 : 0);
  this->ApplyColorAndOpacityProperties(renderer, m_Actor);
  m_Actor->VisibilityOn();
}
} // namespace vemo
