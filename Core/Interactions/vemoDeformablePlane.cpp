/*
 * Keeps a thin-plate-spline cutting surface, its parameter plane and a data node that draws it in
 * step with a point set and an organ image. PreparePlane either takes over the plane node found as
 * a derivation of the point-set node, reading the geometry data, surface, landmark projector and
 * plane out of it, or builds these anew and adds a node below the point-set node; both paths end
 * in UpdatePlane. UpdatePlane refits the CuttingSurface to the landmarks of time step 0, then sets
 * the node's visibility, frames the mapping renderer's camera and asks for redraws. The visibility
 * follows the fit and the point-set node's "visible" property, whose object is observed from the
 * time a plane node is made here.
 */
#include "vemoDeformablePlane.h"

#include <itkCommand.h>

#include "vemoCameraController.h"
#include "vemoColorProperty.h"
#include "vemoGeometry2DDataVtkMapper3D.h"
#include "vemoLogger.h"
#include "vemoProperties.h"
#include "vemoRenderingManager.h"

namespace vemo
{
namespace
{
/** The node's property of that name; a new bool property `value` is put on
 * the node first when it has none. */
BaseProperty *
OwnBoolProperty(DataNode * node, const std::string & name, bool value)
{
  // An existing property is returned as it is, whatever its value; only a missing one gets
  // `value`, so the caller has an object to share or observe.
  if (node->GetProperty(name) == nullptr)
  {
    node->SetBoolProperty(name, value);
  }
  return node->GetProperty(name);
}

PlaneLandmarkProjector::LandmarkContainer
LandmarksOf(const PointSet * pointSet)
{
  // Only time step 0 is read; without a point set the container is empty.
  return pointSet != nullptr ? pointSet->GetPositions(0) : PlaneLandmarkProjector::LandmarkContainer();
}
} // namespace

DeformablePlane::DeformablePlane()
  : m_Plane(PlaneGeometry::New())
  , m_PlaneLandmarkProjector(PlaneLandmarkProjector::New())
  , m_TPSGeometry(ThinPlateSplineCurvedGeometry::New())
  , m_CuttingSurface(CuttingSurface::New())
{
}

DeformablePlane::~DeformablePlane()
{
  // Removes the observer from the point-set node's "visible" object, which can outlive this one
  // while its callback points back here.
  this->ObservePointSetVisibility(nullptr);
  m_MappingRenderer = nullptr;
  m_TPSGeometryDataNode = nullptr;
  m_TPSGeometryData = nullptr;
  m_TPSGeometry = nullptr;
  m_PlaneLandmarkProjector = nullptr;
  m_Plane = nullptr;
}

ThinPlateSplineCurvedGeometry *
DeformablePlane::GetTPSGeometry() const
{
  return m_TPSGeometry;
}

PlaneGeometry *
DeformablePlane::GetPlane() const
{
  return m_Plane;
}

PlaneLandmarkProjector *
DeformablePlane::GetPlaneLandmarkProjector() const
{
  return m_PlaneLandmarkProjector;
}

Geometry2DData *
DeformablePlane::GetTPSGeometryData() const
{
  return m_TPSGeometryData;
}

DataNode *
DeformablePlane::GetTPSGeometryDataNode() const
{
  return m_TPSGeometryDataNode;
}

DataNode *
DeformablePlane::FindDeformablePlaneBelow(DataStorage * storage, DataNode * node)
{
  if (storage == nullptr || node == nullptr)
  {
    return nullptr;
  }
  DataNode * found = nullptr;
  const auto derivations = storage->GetDerivations(node);
  for (const auto & derived : *derivations)
  {
    bool created = false;
    // A node with the flag missing or false is skipped like one with other data; a second match
    // ends the loop with an error log, and the first match is returned.
    if (dynamic_cast<Geometry2DData *>(derived->GetData()) == nullptr ||
        !derived->GetBoolProperty("created by DeformPlaneTool", created) || !created)
    {
      continue;
    }
    if (found != nullptr)
    {
      ornlog_error << "Two curved planes found as derivations of selected point set. Taking first one";
      break;
    }
    found = derived;
  }
  return found;
}

void
DeformablePlane::PreparePlane(DataStorage * storage, DataNode * pointSetNode, PointSet * pointSet, Image * image)
{
  // Stored first, so even a refused image leaves this point set for the next UpdatePlane.
  m_PointSet = pointSet;
  // A node found here is reused; otherwise one is made below, so repeated calls for the same
  // point-set node with a storage give one plane.
  m_TPSGeometryDataNode = FindDeformablePlaneBelow(storage, pointSetNode);
  if (m_TPSGeometryDataNode.IsNotNull())
  {
    // Each link is read out of the one before and is null when its type does not match, so one
    // missing link nulls all that follow it.
    m_TPSGeometryData = dynamic_cast<Geometry2DData *>(m_TPSGeometryDataNode->GetData());
    m_TPSGeometry = m_TPSGeometryData.IsNotNull()
                      ? dynamic_cast<ThinPlateSplineCurvedGeometry *>(m_TPSGeometryData->GetGeometry2D())
                      : nullptr;
    m_PlaneLandmarkProjector = m_TPSGeometry.IsNotNull() ? m_TPSGeometry->GetLandmarkProjector() : nullptr;
    m_Plane = m_PlaneLandmarkProjector.IsNotNull() ? m_PlaneLandmarkProjector->GetProjectionPlane() : nullptr;
    if (m_TPSGeometryData.IsNotNull() && m_TPSGeometry.IsNotNull() && m_PlaneLandmarkProjector.IsNotNull() &&
        m_Plane.IsNotNull())
    {
      // The organ, the point-set node and the cutting surface's surface are replaced only once the
      // whole chain is present.
      m_Organ = image;
      m_PointSetNode = pointSetNode;
      m_CuttingSurface->UseSurface(m_TPSGeometry);
      if (pointSetNode != nullptr &&
          m_TPSGeometryDataNode->GetProperty("visible") == pointSetNode->GetProperty("visible"))
      {
        // A plane node of a scene that shares its points' visibility gets its own.
        bool visible = true;
        pointSetNode->GetBoolProperty("visible", visible);
        m_TPSGeometryDataNode->ReplaceProperty("visible", BoolProperty::New(visible));
      }
      m_Good = true;
      return;
    }
    ornlog_error << "One essential object not found. We have"
                 << " m_TPSGeometryDataNode:" << m_TPSGeometryDataNode.GetPointer()
                 << " m_TPSGeometryData:" << m_TPSGeometryData.GetPointer()
                 << " m_TPSGeometry:" << m_TPSGeometry.GetPointer() << " m_Plane:" << m_Plane.GetPointer();
    // A broken chain leaves no plane: the parts are cleared and m_Good drops, and the UpdatePlane
    // at the end then finds no surface and no node and only asks for a redraw of all windows.
    m_TPSGeometryDataNode = nullptr;
    m_TPSGeometryData = nullptr;
    m_TPSGeometry = nullptr;
    m_Plane = nullptr;
    m_Good = false;
  }
  else
  {
    // A null image counts like one without geometry; the early return keeps m_Good and the surface
    // as they were and does no fit.
    const Geometry3D * imageGeometry = image != nullptr ? image->GetUpdatedGeometry(0) : nullptr;
    if (imageGeometry == nullptr)
    {
      ornlog_error << "Image has no geometry";
      return;
    }
    // The surface and its parameter plane are CuttingSurface's; until the
    // points allow a fit the plane is hidden.
    m_Organ = image;
    m_TPSGeometry = ThinPlateSplineCurvedGeometry::New();
    m_TPSGeometry->SetFrameGeometry(imageGeometry);
    m_CuttingSurface->UseSurface(m_TPSGeometry);
    // Projector and plane are read from the new surface instead of the ones made in the
    // constructor, so the getters hand out the parts belonging to it.
    m_PlaneLandmarkProjector = m_TPSGeometry->GetLandmarkProjector();
    m_Plane = m_PlaneLandmarkProjector->GetProjectionPlane();
    m_TPSGeometryData = Geometry2DData::New();
    m_TPSGeometryData->SetGeometry2D(m_TPSGeometry);
    // MakePlaneNode sets m_TPSGeometryDataNode, which UpdateVisibility and the redraw requests
    // need.
    this->MakePlaneNode(storage, pointSetNode);
    m_PointSetNode = pointSetNode;
    // The object that made the plane node follows the points' visibility.
    this->ObservePointSetVisibility(pointSetNode);
    m_Good = true;
  }
  this->UpdatePlane();
}

void
DeformablePlane::MakePlaneNode(DataStorage * storage, DataNode * pointSetNode)
{
  auto node = DataNode::New();
  node->SetData(m_TPSGeometryData);
  node->SetIntProperty("xresolution", 200);
  node->SetIntProperty("yresolution", 200);
  node->SetName("Cutting plane");
  node->SetBoolProperty("created by DeformPlaneTool", true);
  node->SetBoolProperty("includeInBoundingBox", false);
  // Hidden until the surface fits the points (UpdateVisibility).
  node->SetBoolProperty("visible", false);
  if (pointSetNode != nullptr)
  {
    // The plane takes its points' colour and side settings: both nodes hold
    // the same property objects.
    OwnBoolProperty(pointSetNode, "visible", true);
    if (pointSetNode->GetProperty("color") == nullptr)
    {
      // Points without a colour get yellow, which the plane then shares.
      pointSetNode->SetColor(1.0f, 1.0f, 0.0f);
    }
    node->ReplaceProperty("color", pointSetNode->GetProperty("color"));
    // These four values are written onto the point-set node each time a plane is made, overwriting
    // what it held, and the plane node then takes the very same objects.
    const std::pair<const char *, bool> shared[] = { { "color two sides", true },
                                                     { "draw normals 2D", true },
                                                     { "draw normals 3D", false },
                                                     { "invert normals", false } };
    for (const auto & entry : shared)
    {
      pointSetNode->SetBoolProperty(entry.first, entry.second);
      node->ReplaceProperty(entry.first, pointSetNode->GetProperty(entry.first));
    }
  }
  // Front and back colours and normal lengths belong to the plane node alone.
  node->AddProperty("front color", ColorProperty::New(0.0f, 0.0f, 1.0f));
  node->AddProperty("back color", ColorProperty::New(1.0f, 0.0f, 0.0f));
  node->AddProperty("front normal lenth (px)", FloatProperty::New(5.0f));
  node->AddProperty("back normal lenth (px)", FloatProperty::New(5.0f));
  // Half transparent, so that the organ and the points stay visible through it.
  node->AddProperty("opacity", FloatProperty::New(0.5f));

  auto mapper = Geometry2DDataVtkMapper3D::New();
  mapper->SetDataNode(node);
  mapper->SetDataStorage(storage);
  node->SetMapper(DataNode::Standard3D, mapper);
  if (storage != nullptr)
  {
    // Adding it with the point-set node as source makes it a derivation, which
    // FindDeformablePlaneBelow looks for; without a storage the node is kept only here and a later
    // PreparePlane makes another.
    storage->Add(node, pointSetNode);
  }
  m_TPSGeometryDataNode = node;
}

void
DeformablePlane::UpdatePlane()
{
  if (m_TPSGeometry.IsNotNull())
  {
    try
    {
      m_CuttingSurface->Fit(m_Organ, LandmarksOf(m_PointSet));
    }
    catch (const std::runtime_error &)
    {
      // Too few or degenerate landmarks while the user is still placing
      // them: the plane is hidden until they allow a surface.
    }
    if (m_TPSGeometryData.IsNotNull())
    {
      // Marks the data as changed, so whatever draws it sees the refitted surface.
      m_TPSGeometryData->Modified();
    }
  }
  // Visibility is settled first; a change there asks for a redraw of all windows on its own.
  this->UpdateVisibility();
  this->RefreshMappingRenderer();
  // The refit changes only the views that draw the plane, and the mapping
  // renderer's camera.
  RenderingManager * manager = RenderingManager::GetInstance();
  // Without a plane node, e.g. after a broken chain, the redraw cannot be limited to the windows
  // showing it.
  if (m_TPSGeometryDataNode.IsNull())
  {
    manager->RequestUpdateAll();
    return;
  }
  manager->RequestUpdateOfWindowsShowing(m_TPSGeometryDataNode);
  // Only a window the rendering manager has registered is asked to redraw.
  if (m_MappingRenderer.IsNotNull() && manager->IsRegistered(m_MappingRenderer->GetRenderWindow()))
  {
    manager->RequestUpdate(m_MappingRenderer->GetRenderWindow());
  }
}

void
DeformablePlane::UpdateVisibility()
{
  if (m_TPSGeometryDataNode.IsNull())
  {
    return;
  }
  bool pointsVisible = true;
  if (m_PointSetNode.IsNotNull())
  {
    m_PointSetNode->GetBoolProperty("visible", pointsVisible);
  }
  // E.g. visible points and a fitted surface give true; hidden points or no fit give false.
  const bool show = pointsVisible && m_CuttingSurface->IsFitted();
  // Starting from the opposite of show makes a node without "visible" count as changed, so it gets
  // the property; a node already in the right state causes no redraw.
  bool shown = !show;
  m_TPSGeometryDataNode->GetBoolProperty("visible", shown);
  if (shown != show)
  {
    m_TPSGeometryDataNode->SetBoolProperty("visible", show);
    RenderingManager::GetInstance()->RequestUpdateAll();
  }
}

void
DeformablePlane::ObservePointSetVisibility(DataNode * pointSetNode)
{
  // At most one property object is observed: the earlier one is released first, and a null node
  // only releases.
  if (m_ObservedVisibility.IsNotNull())
  {
    m_ObservedVisibility->RemoveObserver(m_VisibilityObserver);
    m_ObservedVisibility = nullptr;
  }
  if (pointSetNode == nullptr)
  {
    return;
  }
  // The observer sits on the property object, so its Modified events call UpdateVisibility.
  m_ObservedVisibility = OwnBoolProperty(pointSetNode, "visible", true);
  auto command = itk::SimpleMemberCommand<DeformablePlane>::New();
  command->SetCallbackFunction(this, &DeformablePlane::UpdateVisibility);
  m_VisibilityObserver = m_ObservedVisibility->AddObserver(itk::ModifiedEvent(), command);
}

void
DeformablePlane::RefreshMappingRenderer()
{
  if (m_MappingRenderer.IsNull() || m_TPSGeometry.IsNull())
  {
    return;
  }
  // The organ's image box frames the view: it stays put while the surface
  // (and its parameter plane) follows the points.
  const Geometry3D * frame = m_Organ.IsNotNull() ? m_Organ->GetGeometry(0) : nullptr;
  const Geometry3D::BoundsArrayType bounds =
    frame != nullptr ? frame->GetWorldBounds() : m_TPSGeometry->GetWorldBounds();
  CameraController::BoundsType view;
  std::copy(bounds.begin(), bounds.end(), view.begin());
  m_MappingRenderer->GetCameraController()->SetViewBounds(view);
  m_MappingRenderer->GetCameraController()->Fit();
}

void
DeformablePlane::SetMappingRenderer(BaseRenderer * renderer)
{
  // Modified only on a real change; the camera is framed at the next UpdatePlane, not here.
  if (m_MappingRenderer.GetPointer() != renderer)
  {
    m_MappingRenderer = renderer;
    this->Modified();
  }
}

void
DeformablePlane::FlipPlaneSides(DataNode * node)
{
  if (node == nullptr)
  {
    return;
  }
  bool invert = true;
  node->GetBoolProperty("invert normals", invert);
  node->SetProperty("invert normals", BoolProperty::New(!invert));
  RenderingManager::GetInstance()->RequestUpdateAll();
}

void
DeformablePlane::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Plane: " << m_Plane.GetPointer() << "\n";
  os << indent << "TPSGeometry: " << m_TPSGeometry.GetPointer() << "\n";
  os << indent << "TPSGeometryDataNode: " << m_TPSGeometryDataNode.GetPointer() << "\n";
  os << indent << "MappingRenderer: " << m_MappingRenderer.GetPointer() << "\n";
  os << indent << "Good: " << m_Good << "\n";
}
} // namespace vemo
