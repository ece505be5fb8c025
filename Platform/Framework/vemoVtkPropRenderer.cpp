/*
 * Keeps a vtkRenderer's props in step with the visible nodes of the data storage. PrepareRender
 * updates each node's mapper and gathers the props of visible nodes, each only once. It then adds
 * and removes only the difference against m_ShownProps, which the destructor also uses to take
 * those props out again.
 */
#include "vemoVtkPropRenderer.h"

#include <algorithm>

#include <vtkProp.h>
#include <vtkRenderer.h>

#include "vemoMapperFactory.h"
#include "vemoVtkMapper.h"

namespace vemo
{
VtkPropRenderer::Pointer
VtkPropRenderer::New(const std::string & name, MapperSlotId slot)
{
  Pointer renderer = New();
  renderer->SetName(name);
  renderer->SetMapperID(slot);
  return renderer;
}

VtkPropRenderer::~VtkPropRenderer()
{
  for (const auto & prop : m_ShownProps)
  {
    this->GetVtkRenderer()->RemoveViewProp(prop);
  }
}

VtkMapper *
VtkPropRenderer::GetOrCreateMapper(DataNode * node) const
{
  if (node == nullptr)
  {
    return nullptr;
  }
  if (itk::Object * mapper = node->GetMapper(this->GetMapperID()))
  {
    // A mapper already in the slot that is not a VtkMapper yields null; no new mapper replaces it.
    return dynamic_cast<VtkMapper *>(mapper);
  }
  VtkMapper::Pointer mapper = MapperFactory::CreateMapper(node, this->GetMapperID());
  if (mapper.IsNotNull())
  {
    node->SetMapper(this->GetMapperID(), mapper);
  }
  return mapper;
}

void
VtkPropRenderer::PrepareRender()
{
  std::vector<vtkSmartPointer<vtkProp>> props;
  if (DataStorage * storage = this->GetDataStorage())
  {
    const auto nodes = storage->GetAll();
    for (const auto & node : *nodes)
    {
      VtkMapper * mapper = this->GetOrCreateMapper(node);
      if (mapper == nullptr)
      {
        continue;
      }
      mapper->Update(this);
      if (!node->IsVisible(this))
      {
        continue;
      }
      vtkProp * prop = mapper->GetVtkProp(this);
      // Two nodes may share one prop; it is collected once, so it is added once.
      if (prop != nullptr && std::find(props.begin(), props.end(), prop) == props.end())
      {
        props.emplace_back(prop);
      }
    }
  }

  vtkRenderer * renderer = this->GetVtkRenderer();
  // Only props this renderer added are removed, so props that others added stay.
  for (const auto & prop : m_ShownProps)
  {
    if (std::find(props.begin(), props.end(), prop) == props.end())
    {
      renderer->RemoveViewProp(prop);
    }
  }
  for (const auto & prop : props)
  {
    if (std::find(m_ShownProps.begin(), m_ShownProps.end(), prop) == m_ShownProps.end())
    {
      renderer->AddViewProp(prop);
    }
  }
  m_ShownProps = std::move(props);
  // Nothing visible may fall outside the depth range, wherever the camera is.
  renderer->ResetCameraClippingRange();
}
} // namespace vemo
