/*
 * Implements the shared update cycle of VTK mappers, plus helpers that copy node properties into
 * VTK objects. Update uses modification times to decide whether the renderer-independent
 * GenerateData must run. It then always runs the per-renderer step and, for visible nodes, places
 * the prop by the data's geometry. The colour helpers read the node's properties for a given
 * renderer.
 */
#include "vemoVtkMapper.h"

#include <algorithm>

#include <vtkActor.h>
#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkProp3D.h>
#include <vtkProperty.h>

#include "vemoBaseRenderer.h"
#include "vemoMaterial.h"

namespace vemo
{
void
VtkMapper::SetDataNode(DataNode * node)
{
  if (m_DataNode != node)
  {
    m_DataNode = node;
    // Changing the node bumps the mapper's own modification time, which Update compares, so the
    // next visible update regenerates for the new node.
    this->Modified();
  }
}

BaseData *
VtkMapper::GetData() const
{
  return m_DataNode != nullptr ? m_DataNode->GetData() : nullptr;
}

void
VtkMapper::Update(BaseRenderer * renderer)
{
  if (m_DataNode == nullptr)
  {
    return;
  }
  const bool visible = this->IsVisible(renderer);
  if (visible)
  {
    const BaseData * data = this->GetData();
    // The later of the mapper's and the data's modification times is compared with the last
    // GenerateData run: with mapper time 40, data time 55 and last run 50, 55 > 50, so the data is
    // built again. A hidden node is not rebuilt until it is shown.
    const itk::ModifiedTimeType changed = std::max(this->GetMTime(), data != nullptr ? data->GetMTime() : 0);
    if (changed > m_LastGenerateDataTime.GetMTime())
    {
      this->GenerateData();
      m_LastGenerateDataTime.Modified();
    }
  }
  // Runs even for hidden nodes, so that the default implementation can switch their prop off.
  this->GenerateDataForRenderer(renderer);
  if (visible)
  {
    this->UpdateVtkTransform(renderer);
  }
}

void
VtkMapper::GenerateDataForRenderer(BaseRenderer * renderer)
{
  if (vtkProp * prop = this->GetVtkProp(renderer))
  {
    prop->SetVisibility(this->IsVisible(renderer) ? 1 : 0);
  }
}

void
VtkMapper::UpdateVtkTransform(BaseRenderer * renderer)
{
  auto * prop = vtkProp3D::SafeDownCast(this->GetVtkProp(renderer));
  const BaseData * data = this->GetData();
  const Geometry3D * geometry =
    data != nullptr ? data->GetGeometry(static_cast<int>(this->GetTimeStep(renderer))) : nullptr;
  if (prop == nullptr || geometry == nullptr)
  {
    return;
  }
  vtkNew<vtkMatrix4x4> matrix;
  geometry->GetVtkMatrix(matrix);
  // Only a changed transform touches the prop, so that an unchanged scene
  // does not look modified to VTK.
  vtkMatrix4x4 * current = prop->GetUserMatrix();
  if (current == nullptr || !std::equal(matrix->GetData(), matrix->GetData() + 16, current->GetData()))
  {
    prop->SetUserMatrix(matrix);
  }
}

bool
VtkMapper::IsVisible(const BaseRenderer * renderer, const std::string & name) const
{
  return m_DataNode != nullptr && m_DataNode->IsVisible(renderer, name, true);
}

unsigned int
VtkMapper::GetTimeStep(const BaseRenderer * renderer) const
{
  const BaseData * data = this->GetData();
  const unsigned int step = renderer != nullptr ? renderer->GetTimeStep() : 0;
  if (data == nullptr || data->GetTimeSteps() == 0)
  {
    return 0;
  }
  // Renderer step 5 on data with 3 steps gives step 2; no data, or data without steps, gives 0.
  return std::min(step, data->GetTimeSteps() - 1);
}

void
VtkMapper::ApplyMaterial(const Material & material, vtkProperty * property)
{
  if (property == nullptr)
  {
    return;
  }
  const Material::ColorType & color = material.GetColor();
  const Material::ColorType & specular = material.GetSpecularColor();
  property->SetColor(color[0], color[1], color[2]);
  property->SetDiffuse(material.GetColorCoefficient());
  property->SetSpecularColor(specular[0], specular[1], specular[2]);
  property->SetSpecular(material.GetSpecularCoefficient());
  property->SetSpecularPower(material.GetSpecularPower());
  property->SetOpacity(material.GetOpacity());
  // The material's codes are VTK's: flat 0, Gouraud 1, Phong 2; points 0, wireframe 1, surface 2.
  property->SetInterpolation(static_cast<int>(material.GetInterpolation()));
  property->SetRepresentation(static_cast<int>(material.GetRepresentation()));
}

void
VtkMapper::ApplyColorAndOpacityProperties(const BaseRenderer * renderer, vtkActor * actor) const
{
  if (m_DataNode == nullptr || actor == nullptr)
  {
    return;
  }
  // The actor may be shared by several renderers: what another renderer set
  // is replaced, by the material or else by white and opaque.
  vtkProperty * property = actor->GetProperty();
  double rgb[3] = { 1.0, 1.0, 1.0 };
  double opacity = 1.0;
  // Precedence, lowest first: white and opaque, then the material's colour and opacity, then the
  // node's "color" and "opacity" properties. A red node colour over a blue material draws red.
  if (const auto * material = dynamic_cast<const Material *>(m_DataNode->GetProperty("material", renderer)))
  {
    ApplyMaterial(*material, property);
    std::copy_n(material->GetColor().GetDataPointer(), 3, rgb);
    opacity = material->GetOpacity();
  }
  float nodeColor[3];
  if (m_DataNode->GetColor(nodeColor, renderer))
  {
    std::copy_n(nodeColor, 3, rgb);
  }
  float nodeOpacity = 1.0f;
  if (m_DataNode->GetOpacity(nodeOpacity, renderer))
  {
    opacity = nodeOpacity;
  }
  // Ambient and diffuse only: a material's specular colour stays.
  property->SetAmbientColor(rgb);
  property->SetDiffuseColor(rgb);
  property->SetOpacity(opacity);
}
} // namespace vemo
