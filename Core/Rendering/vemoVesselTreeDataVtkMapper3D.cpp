/*
 * Draws the vessel tree as tubes coloured through one vtkLookupTable indexed by vessel id, either
 * as one actor for the whole smoothed tree or as a prop assembly holding one actor per vessel,
 * chosen by the render-complete flag. GenerateData rebuilds the geometry through
 * fillVtkVesselTree, which calls convertTree or convertVessel. Each of these builds poly data
 * carrying a "vesselIds" point array with the local CentreLines helper, sizes the table with
 * PrepareLookupTable and binds the mapper to the table with ColourByVesselId. UpdateLookupTable
 * then writes each vessel's colour into the table, both after every build and whenever the
 * listened-to tree reports a change. The per-renderer step only switches visibility.
 */
#include "vemoVesselTreeDataVtkMapper3D.h"

#include <algorithm>
#include <cmath>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkSphereSource.h>
#include <vtkTubeFilter.h>
#include <vtkUnsignedIntArray.h>

#include "vemoLogger.h"
#include "vemoVesselTreeToSmoothedVesselTreeFilter.h"

namespace vemo
{
namespace
{
const char * const RadiiName = "radii";
const char * const VesselIdsName = "vesselIds";
/** Tube radius (mm) where the smallest radius is 0, which the tube filter cannot scale from. */
constexpr double MinimumTubeRadius = 1e-3;

/** Polylines through the given samples of the vessels, with "radii" (half
 * the absolute diameter; active scalars) and "vesselIds"; point ids run on
 * across vessels. */
class CentreLines
{
public:
  CentreLines()
  {
    // Named arrays let Tubes choose the radii as scalars, and let the mapper find the ids by name.
    m_Radii->SetName(RadiiName);
    m_Ids->SetName(VesselIdsName);
  }

  void
  Add(const Vessel & vessel, const VesselElementList & elements)
  {
    // The cell is opened with its final size and then filled point by point. Point ids carry on
    // from the previous vessel, so several vessels share one points array.
    m_Lines->InsertNextCell(static_cast<int>(elements.size()));
    for (const VesselElement & element : elements)
    {
      const vtkIdType i = m_Points->InsertNextPoint(element.x, element.y, element.z);
      // Half the absolute diameter: a sample of diameter -3 gets radius 1.5.
      m_Radii->InsertNextValue(0.5f * std::fabs(element.diameter));
      m_Ids->InsertNextValue(static_cast<unsigned int>(vessel.getId()));
      m_Lines->InsertCellPoint(i);
    }
  }

  /** Tubes of `sides` sides whose radius at every point is its "radii" value. */
  vtkSmartPointer<vtkPolyData>
  Tubes(int sides) const
  {
    vtkNew<vtkPolyData> lines;
    lines->SetPoints(m_Points);
    lines->SetLines(m_Lines);
    lines->GetPointData()->AddArray(m_Radii);
    lines->GetPointData()->AddArray(m_Ids);
    lines->GetPointData()->SetActiveScalars(RadiiName);
    double range[2] = { 0.0, 0.0 };
    // With no samples the range stays 0 to 0, which gives tubes of constant radius
    // MinimumTubeRadius.
    if (m_Radii->GetNumberOfTuples() > 0)
    {
      m_Radii->GetRange(range, 0);
    }
    // The tube filter scales from this radius at the smallest scalar up to radius x factor at the
    // largest. Radii 0.5 to 2 give radius 0.5 and factor 4. A smallest radius of 0 gives radius
    // 1e-3, and the factor then becomes the largest radius divided by 1e-3.
    const double radius = std::max(range[0], MinimumTubeRadius);
    vtkNew<vtkTubeFilter> tubes;
    tubes->SetInputData(lines);
    tubes->SetRadius(radius);
    tubes->SetNumberOfSides(sides);
    tubes->SidesShareVerticesOn();
    // When the smallest and largest radii are equal, no scaling is needed and every tube gets that
    // one radius.
    if (range[0] != range[1])
    {
      tubes->SetRadiusFactor(std::max(range[1], radius) / radius);
      tubes->SetVaryRadiusToVaryRadiusByScalar();
    }
    else
    {
      tubes->SetVaryRadiusToVaryRadiusOff();
    }
    tubes->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    // The output is copied into a poly data of its own, so it no longer depends on the local
    // filter once the method returns.
    result->ShallowCopy(tubes->GetOutput());
    return result;
  }

private:
  vtkNew<vtkPoints> m_Points;
  vtkNew<vtkCellArray> m_Lines;
  vtkNew<vtkFloatArray> m_Radii;
  vtkNew<vtkUnsignedIntArray> m_Ids;
};

vtkSmartPointer<vtkActor>
ActorOf(vtkPolyData * polyData)
{
  // The actor holds a reference to the mapper it is given, so the mapper lives as long as the
  // actor.
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputData(polyData);
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  return actor;
}
} // namespace

void
VesselTreeDataVtkMapper3D::VesselTreeChangeListener::treeChanged(TreeIterator<VesselHandle> &)
{
  // Only the colours are refreshed here; the geometry waits for the next GenerateData.
  m_Mapper->UpdateLookupTable();
}

VesselTreeDataVtkMapper3D::VesselTreeDataVtkMapper3D()
  : m_PropAssembly(vtkSmartPointer<vtkPropAssembly>::New())
{
}

// ListenTo with an empty handle removes the listener from the current tree before the unique_ptr
// frees the listener together with the mapper.
VesselTreeDataVtkMapper3D::~VesselTreeDataVtkMapper3D()
{
  // The tree may live on: it must not call back into this mapper.
  this->ListenTo(VesselTreeHandle());
}

VesselTreeDataVtkMapper3D::Rgba
VesselTreeDataVtkMapper3D::ColourOf(const VesselProperties & properties)
{
  // Activation is checked before the type, so an active vessel of any type, undefined included, is
  // drawn green.
  if (properties.isActive())
  {
    return { 0, 1, 0, 1 };
  }
  switch (properties.getBloodVesselType())
  {
    case VesselClassification::VT_Undefined:
      return { 0, 0, 0, 0 };
    case VesselClassification::VT_HepaticVein:
      return { 0, 0, 1, 1 };
    case VesselClassification::VT_PortalVein:
      return { 1, 0, 1, 1 };
    case VesselClassification::VT_Artery:
      return { 1, 0, 0, 1 };
    default:
      return { 0.898039f, 0.8f, 0.6f, 1 };
  }
}

vtkProp *
VesselTreeDataVtkMapper3D::GetVtkProp(BaseRenderer *)
{
  // In render-complete mode the tree actor stays null until the first build.
  if (m_RenderComplete)
  {
    return m_TreeActor;
  }
  return m_PropAssembly;
}

VesselTreeData *
VesselTreeDataVtkMapper3D::GetInput() const
{
  return dynamic_cast<VesselTreeData *>(this->GetData());
}

vtkLookupTable *
VesselTreeDataVtkMapper3D::GetLookupTable() const
{
  return m_LookupTable;
}

vtkActor *
VesselTreeDataVtkMapper3D::GetTreeActor() const
{
  return m_TreeActor;
}

vtkPropAssembly *
VesselTreeDataVtkMapper3D::GetPropAssembly() const
{
  return m_PropAssembly;
}

void
VesselTreeDataVtkMapper3D::SetRenderComplete(bool renderComplete)
{
  if (m_RenderComplete != renderComplete)
  {
    m_RenderComplete = renderComplete;
    this->Modified();
  }
}

bool
VesselTreeDataVtkMapper3D::GetRenderComplete() const
{
  return m_RenderComplete;
}

void
VesselTreeDataVtkMapper3D::ListenTo(const VesselTreeHandle & tree)
{
  // Asking for the same tree again changes nothing, so the listener is never added to one tree
  // twice.
  if (tree == m_ListenedTree)
  {
    return;
  }
  if (m_ListenedTree && m_ChangeListener)
  {
    // The old tree is told to drop the listener while its handle is still held, before the handle
    // is replaced.
    m_ListenedTree->removeTreeChangeListener(m_ChangeListener.get());
  }
  m_ListenedTree = tree;
  if (m_ListenedTree)
  {
    if (!m_ChangeListener)
    {
      // One listener object is made when first needed and reused for every later tree.
      m_ChangeListener = std::make_unique<VesselTreeChangeListener>(this);
    }
    m_ListenedTree->addTreeChangeListener(m_ChangeListener.get());
  }
}

void
VesselTreeDataVtkMapper3D::GenerateData()
{
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Input to vessel mapper is NULL!");
    return;
  }
  // The input is brought up to date before its tree of time step 0 is read.
  input->Update();
  const VesselTreeHandle tree = input->GetVesselTreeData(0);
  ornlog_info << "Building vtk tree...";
  this->fillVtkVesselTree(tree);
  ornlog_info << "...finished!";
  // Colours are set after the build, because PrepareLookupTable may have just added entries to the
  // table.
  this->UpdateLookupTable();
  // A tree stored later in the data object is listened to from then on.
  this->ListenTo(tree);
}

void
VesselTreeDataVtkMapper3D::fillVtkVesselTree(const VesselTreeHandle & tree)
{
  if (m_RenderComplete)
  {
    // In this mode the tree argument is not used: convertTree reads the input again and smooths
    // it.
    m_TreeActor = this->convertTree();
    return;
  }
  // The old per-vessel actors are dropped first, and the assembly is marked modified even when no
  // new actor follows.
  m_PropAssembly->GetParts()->RemoveAllItems();
  m_PropAssembly->Modified();
  if (!tree)
  {
    return;
  }
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    // Null vessels, and vessels without reduced samples, give no actor.
    if (vtkSmartPointer<vtkActor> actor = vessel ? this->convertVessel(vessel) : nullptr)
    {
      m_PropAssembly->AddPart(actor);
    }
  }
}

vtkSmartPointer<vtkActor>
VesselTreeDataVtkMapper3D::convertTree()
{
  auto smoother = VesselTreeToSmoothedVesselTreeFilter::New();
  // The smoothed copy is what gets drawn; the input tree is not changed.
  smoother->SetNumberOfIterations(2);
  smoother->SetInput(this->GetInput());
  smoother->Update();
  const VesselTreeHandle smoothed = smoother->GetOutput()->GetVesselTreeData(0);

  CentreLines lines;
  if (smoothed)
  {
    VesselTreeIteratorHandle it(smoothed->preorderIterator());
    while (it->hasNext())
    {
      const VesselHandle vessel = it->next();
      // Only visible, typed vessels with at least two samples become polylines. For example, a
      // visible artery with a single sample is left out.
      if (vessel && vessel->getProperties().isVisible() &&
          vessel->getProperties().getBloodVesselType() != VesselClassification::VT_Undefined && vessel->getSize() > 1)
      {
        lines.Add(*vessel, vessel->getElementsList());
      }
    }
  }
  // The whole tree gets 25 sides, against 5 per vessel in the per-vessel mode.
  const vtkSmartPointer<vtkPolyData> tubes = lines.Tubes(25);
  vtkSmartPointer<vtkActor> actor = ActorOf(tubes);
  // When the vessel ids are too large for the table, the actor is returned without the id
  // colouring.
  if (this->PrepareLookupTable())
  {
    this->ColourByVesselId(vtkPolyDataMapper::SafeDownCast(actor->GetMapper()));
  }
  return actor;
}

vtkSmartPointer<vtkActor>
VesselTreeDataVtkMapper3D::convertVessel(const VesselHandle & vessel)
{
  const VesselElementList & reduced = vessel->getReducedEelementsList();
  if (reduced.size() == 0)
  {
    return nullptr;
  }
  vtkSmartPointer<vtkPolyData> geometry;
  if (reduced.size() == 1)
  {
    const VesselElement & element = *reduced.begin();
    vtkNew<vtkSphereSource> sphere;
    sphere->SetCenter(element.x, element.y, element.z);
    sphere->SetRadius(0.5 * element.diameter);
    sphere->Update();
    geometry = vtkSmartPointer<vtkPolyData>::New();
    geometry->ShallowCopy(sphere->GetOutput());
    vtkNew<vtkUnsignedIntArray> ids;
    ids->SetName(VesselIdsName);
    // Every sphere point gets the vessel's id, as the tube points do, so spheres and tubes take
    // their colour from the table the same way.
    ids->SetNumberOfTuples(geometry->GetNumberOfPoints());
    ids->FillValue(static_cast<unsigned int>(vessel->getId()));
    geometry->GetPointData()->AddArray(ids);
  }
  else
  {
    CentreLines lines;
    lines.Add(*vessel, reduced);
    geometry = lines.Tubes(5);
  }
  vtkSmartPointer<vtkActor> actor = ActorOf(geometry);
  if (this->PrepareLookupTable())
  {
    this->ColourByVesselId(vtkPolyDataMapper::SafeDownCast(actor->GetMapper()));
  }
  return actor;
}

bool
VesselTreeDataVtkMapper3D::PrepareLookupTable()
{
  VesselTreeData * input = this->GetInput();
  const VesselTreeHandle tree = input != nullptr ? input->GetVesselTreeData(0) : VesselTreeHandle();
  // Stays -1 without a tree or vessels, which gives a table of one entry with range 0 to 0.
  int largest = -1;
  if (tree)
  {
    VesselTreeIteratorHandle it(tree->preorderIterator());
    while (it->hasNext())
    {
      const VesselHandle vessel = it->next();
      largest = vessel ? std::max(largest, vessel->getId()) : largest;
    }
  }
  // Ids up to MaximumColourTableSize - 1 fit. A largest id of 2^24 is refused and the table is
  // left as it was.
  if (largest >= MaximumColourTableSize)
  {
    vemoWarningMacro(<< "vessel id " << largest << " is too large for the colour table");
    return false;
  }
  if (m_LookupTable == nullptr)
  {
    m_LookupTable = vtkSmartPointer<vtkLookupTable>::New();
  }
  // The table holds entries 0 to the largest id: a largest id of 7 gives 8 entries and range 0 to
  // 7.
  const vtkIdType entries = std::max(largest, 0) + 1;
  // The table is resized only when the count changes, so colours already written survive later
  // builds with the same largest id.
  if (m_LookupTable->GetNumberOfTableValues() != entries)
  {
    m_LookupTable->SetNumberOfTableValues(entries);
    m_LookupTable->SetTableRange(0.0, std::max(largest, 0));
    m_LookupTable->Build();
  }
  return true;
}

void
VesselTreeDataVtkMapper3D::ColourByVesselId(vtkPolyDataMapper * mapper) const
{
  mapper->SetLookupTable(m_LookupTable);
  // Using the table's own range maps scalar value n onto entry n.
  mapper->SetScalarRange(m_LookupTable->GetTableRange());
  mapper->ScalarVisibilityOn();
  mapper->SetScalarModeToUsePointFieldData();
  mapper->ColorByArrayComponent(VesselIdsName, 0);
}

void
VesselTreeDataVtkMapper3D::UpdateLookupTable()
{
  VesselTreeData * input = this->GetInput();
  const VesselTreeHandle tree = input != nullptr ? input->GetVesselTreeData(0) : VesselTreeHandle();
  // Until PrepareLookupTable has made a table there is nothing to colour.
  if (!tree || m_LookupTable == nullptr)
  {
    return;
  }
  const vtkIdType entries = m_LookupTable->GetNumberOfTableValues();
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    // Negative ids, and ids past the table's end, are skipped: a vessel whose id is larger than
    // any at the last sizing gets no colour until the next build.
    if (vessel && vessel->getId() >= 0 && vessel->getId() < entries)
    {
      m_LookupTable->SetTableValue(vessel->getId(), ColourOf(vessel->getProperties()).data());
    }
  }
  // Marking the table modified lets the mappers that use it notice the new colours.
  m_LookupTable->Modified();
}

void
VesselTreeDataVtkMapper3D::GenerateData(BaseRenderer * renderer)
{
  const bool visible = this->IsVisible(renderer);
  if (m_TreeActor != nullptr)
  {
    // Both props follow the node's visibility, since the mode may change between calls and only
    // one of them is returned by GetVtkProp.
    m_TreeActor->SetVisibility(visible ? 1 : 0);
  }
  m_PropAssembly->SetVisibility(visible ? 1 : 0);
}

void
VesselTreeDataVtkMapper3D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  this->GenerateData(renderer);
}

void
VesselTreeDataVtkMapper3D::UpdateVtkTransform(BaseRenderer * renderer)
{
  // Outside render-complete mode the prop assembly gets no transform from here.
  if (!m_RenderComplete)
  {
    vemoWarningMacro(<< "");
    return;
  }
  Superclass::UpdateVtkTransform(renderer);
}

void
VesselTreeDataVtkMapper3D::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "RenderComplete: " << m_RenderComplete << "\n";
  os << indent << "TreeActor: " << m_TreeActor.Get() << "\n";
  os << indent << "ListenedTree: " << (m_ListenedTree ? "yes" : "no") << "\n";
}
} // namespace vemo
