/*
 * Draw puts a vessel tree into a new data storage, renders it off screen into a picture through a
 * renderer of its own, and keeps the storage, node, renderer and picture as members. Every pick
 * builds a fresh VesselTreePicker wired to that same node and renderer, so a pick answers for the
 * scene the picture shows. In WorldPositionMode a display position is first turned into a surface
 * point through the renderer's depth buffer, then the vessel nearest to it is picked. PickAt and
 * PickWorld return VesselTreeData::ErrorId until Draw has produced a picture.
 */
#include "vemoVesselTreePickingView.h"

#include <vtkImageData.h>

#include "vemoHostScene.h"
#include "vemoWorldPointPicker.h"

namespace vemo
{
void
VesselTreePickingView::Draw(const VesselTreeHandle & tree,
                            const std::string & name,
                            const ScenePngWriter::Options & options)
{
  // A new storage on every call, so no node from an earlier Draw stays in the scene that is
  // picked.
  m_Storage = DataStorage::New();
  m_Node = HostScene::AddVesselTree(m_Storage, tree, name);
  // The renderer that ScenePngWriter makes for a data storage, kept for picking.
  m_Renderer = VtkPropRenderer::New("ScenePngWriter", DataNode::Standard3D);
  m_Renderer->SetOffScreenRendering(true);
  m_Renderer->SetDataStorage(m_Storage);
  m_Image = ScenePngWriter::RenderToImage(m_Renderer, options);
}

VesselTreeData *
VesselTreePickingView::GetData() const
{
  // Null before Draw, or when the node's data is not a VesselTreeData.
  return m_Node.IsNotNull() ? dynamic_cast<VesselTreeData *>(m_Node->GetData()) : nullptr;
}

Point2D
VesselTreePickingView::DisplayPositionOfPixel(int column, int row, int height)
{
  // Pixel (i, j) of the window covers display [i, i + 1) x [j, j + 1).
  Point2D display;
  display[0] = column + 0.5;
  // Flips PNG rows, counted from the top, to VTK's y, counted from the bottom: with height 4, row
  // 0 gives y 3.5 and row 3 gives y 0.5.
  display[1] = (height - 1 - row) + 0.5;
  return display;
}

VesselTreePicker::Pointer
VesselTreePickingView::MakePicker(VesselTreePicker::PickingMode mode) const
{
  auto picker = VesselTreePicker::New();
  picker->SetPickingMode(mode);
  picker->SetInput(this->GetData());
  picker->SetDataNode(m_Node);
  picker->SetPropRenderer(m_Renderer);
  return picker;
}

int
VesselTreePickingView::PickAt(const Point2D & display, VesselTreePicker::PickingMode mode) const
{
  if (m_Image == nullptr)
  {
    return VesselTreeData::ErrorId;
  }
  if (mode == VesselTreePicker::WorldPositionMode)
  {
    // WorldPointAt reads the depth buffer of the last drawing, so the nearest vessel is sought
    // from the drawn surface point.
    return this->PickWorld(this->WorldPointAt(display));
  }
  const VesselTreePicker::Pointer picker = this->MakePicker(mode);
  picker->SetDisplayPosition(display);
  picker->Update();
  return picker->GetPickedVesselId();
}

int
VesselTreePickingView::PickWorld(const Point3D & world) const
{
  if (m_Image == nullptr)
  {
    return VesselTreeData::ErrorId;
  }
  const VesselTreePicker::Pointer picker = this->MakePicker(VesselTreePicker::WorldPositionMode);
  picker->SetWorldPosition(world);
  picker->Update();
  return picker->GetPickedVesselId();
}

Point3D
VesselTreePickingView::WorldPointAt(const Point2D & display) const
{
  Point3D world;
  world.Fill(0.0);
  WorldPointPicker::Pick(m_Renderer, display, world);
  return world;
}
} // namespace vemo
