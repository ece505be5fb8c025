/*
 * Builds the vessel tree of time step 0 into centre lines, tubes around them and spheres at each
 * vessel's last sample. One level-of-detail actor draws either the centre lines or the tubes and
 * spheres, coloured by the point array "vesselIds" through a table from
 * VesselTreeToLookupTableFilter. GenerateData decides whether BuildSkeleton and
 * BuildSkeletonSurface run, using the input's topology and attribute times, the set of visible
 * vessel ids and the IsSkeletonSurfaceOutOfDate hook. It then lets SelectDrawnPolyData choose what
 * the actor draws, and lets BuildLookupTable recolour. m_LastBuildTime is shared with the
 * per-renderer GenerateData, which rebuilds the colours when the node's lookup-table property has
 * changed since. Subclasses replace the drawn surface through the virtual BuildSkeletonSurface and
 * SetSkeletonSurface.
 */
#include "vemoYetAnotherVesselTreeMapper3D.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <type_traits>

#include <vtkActor.h>
#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkSphereSource.h>
#include <vtkStaticCellLocator.h>
#include <vtkTubeFilter.h>
#include <vtkTypeInt32Array.h>
#include <vtkTypeInt64Array.h>
#include <vtkUnsignedIntArray.h>

#include "vemoVesselTreeLookupTableProperty.h"

namespace vemo
{
namespace
{
// MakeCentreLines stores half the absolute diameter under this name, which is the radius the tube
// filter uses.
const char * const DiametersName = "diameters";
const char * const VesselIdsName = "vesselIds";

vtkSmartPointer<vtkUnsignedIntArray>
MakeVesselIdArray()
{
  // One component per point, holding the point's vessel id; BuildLookupTable has both mappers
  // colour by component 0 of this array.
  auto ids = vtkSmartPointer<vtkUnsignedIntArray>::New();
  ids->SetName(VesselIdsName);
  ids->SetNumberOfComponents(1);
  return ids;
}

/** A poly data of its own holding the algorithm's output, so that the result
 * does not keep the algorithm alive and is not changed by a later run. */
vtkSmartPointer<vtkPolyData>
TakeOutput(vtkPolyData * output)
{
  auto result = vtkSmartPointer<vtkPolyData>::New();
  // A null output gives an empty poly data rather than null.
  if (output != nullptr)
  {
    result->ShallowCopy(output);
  }
  return result;
}
/** The ids of a polyline's points that a tube through them needs to stay
 * within `tolerance` of the tube through all of them (Douglas-Peucker): both
 * ends, and every point whose distance from the segment between the kept
 * points around it plus the difference of its radius from the radius there
 * exceeds the tolerance. */
std::vector<vtkIdType>
TubeSamples(vtkPoints * points, vtkDataArray * radii, vtkIdType count, const vtkIdType * ids, double tolerance)
{
  std::vector<char> keep(static_cast<std::size_t>(count), 0);
  keep.front() = 1;
  keep.back() = 1;
  std::vector<std::pair<vtkIdType, vtkIdType>> spans{ { 0, count - 1 } };
  while (!spans.empty())
  {
    const auto [first, last] = spans.back();
    spans.pop_back();
    // A span with last - first below 2 has no point between its ends.
    if (last - first < 2)
    {
      continue;
    }
    double a[3];
    double b[3];
    points->GetPoint(ids[first], a);
    points->GetPoint(ids[last], b);
    const double ra = radii != nullptr ? radii->GetComponent(ids[first], 0) : 0.0;
    const double rb = radii != nullptr ? radii->GetComponent(ids[last], 0) : 0.0;
    const double ab[3] = { b[0] - a[0], b[1] - a[1], b[2] - a[2] };
    const double length2 = vtkMath::Dot(ab, ab);
    double worst = -1.0;
    vtkIdType worstAt = first;
    for (vtkIdType k = first + 1; k < last; ++k)
    {
      double x[3];
      points->GetPoint(ids[k], x);
      const double ax[3] = { x[0] - a[0], x[1] - a[1], x[2] - a[2] };
      // t is the position of x's projection on the segment, clamped to the segment's ends. On a
      // segment of zero length, distances are measured from a alone.
      const double t = length2 > 0.0 ? std::clamp(vtkMath::Dot(ax, ab) / length2, 0.0, 1.0) : 0.0;
      const double offset[3] = { ax[0] - t * ab[0], ax[1] - t * ab[1], ax[2] - t * ab[2] };
      const double r = radii != nullptr ? radii->GetComponent(ids[k], 0) : 0.0;
      // Example: a = (0,0,0) with radius 1, b = (2,0,0) with radius 2, x = (1,0.3,0) with radius
      // 1.5. Then t = 0.5, the offset is 0.3 and the radius difference is |1.5 - 1.5| = 0, so the
      // deviation is 0.3.
      const double deviation = vtkMath::Norm(offset) + std::fabs(r - (ra + t * (rb - ra)));
      if (deviation > worst)
      {
        worst = deviation;
        worstAt = k;
      }
    }
    // Only a span's worst point is kept in each pass; the two halves on either side of it are
    // checked next.
    if (worst > tolerance)
    {
      keep[static_cast<std::size_t>(worstAt)] = 1;
      spans.emplace_back(first, worstAt);
      spans.emplace_back(worstAt, last);
    }
  }
  // Kept ids come out in polyline order, ends included. A straight polyline of 100 points with
  // equal radii shrinks to its 2 ends whenever the tolerance is not negative.
  std::vector<vtkIdType> kept;
  for (vtkIdType k = 0; k < count; ++k)
  {
    if (keep[static_cast<std::size_t>(k)])
    {
      kept.push_back(ids[k]);
    }
  }
  return kept;
}
} // namespace

YetAnotherVesselTreeMapper3D::YetAnotherVesselTreeMapper3D()
  : m_PolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_MovingPolyDataMapper(vtkSmartPointer<vtkPolyDataMapper>::New())
  , m_Actor(vtkSmartPointer<LevelOfDetailActor>::New())
  , m_LookupTableFilter(VesselTreeToLookupTableFilter::New())
{
  // Only the standard mapper is set here. SelectDrawnPolyData adds the moving mapper once there is
  // a surface for it to stand in for.
  m_Actor->SetMapper(m_PolyDataMapper);
}

YetAnotherVesselTreeMapper3D::~YetAnotherVesselTreeMapper3D() = default;

MapperFactory::CreatorId
YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory()
{
  // The creator gives this mapper only for the standard 3D slot of a node that holds
  // VesselTreeData, and null in every other case.
  return MapperFactory::RegisterCreator(
    [](DataNode * node, DataNode::MapperSlotId slot) -> VtkMapper::Pointer
    {
      if (slot != DataNode::Standard3D || node == nullptr || dynamic_cast<VesselTreeData *>(node->GetData()) == nullptr)
      {
        return nullptr;
      }
      return YetAnotherVesselTreeMapper3D::New().GetPointer();
    });
}

vtkProp *
YetAnotherVesselTreeMapper3D::GetVtkProp(BaseRenderer *)
{
  return m_Actor;
}

VesselTreeData *
YetAnotherVesselTreeMapper3D::GetInput() const
{
  return dynamic_cast<VesselTreeData *>(this->GetData());
}

vtkPolyData *
YetAnotherVesselTreeMapper3D::GetSkeleton() const
{
  return m_Skeleton;
}

vtkPolyData *
YetAnotherVesselTreeMapper3D::GetSkeletonSurface() const
{
  return m_SkeletonSurface;
}

vtkPolyData *
YetAnotherVesselTreeMapper3D::GetTubes() const
{
  return m_Tubes;
}

vtkPolyData *
YetAnotherVesselTreeMapper3D::GetSpheres() const
{
  return m_Spheres;
}

vtkActor *
YetAnotherVesselTreeMapper3D::GetActor() const
{
  return m_Actor;
}

vtkPolyDataMapper *
YetAnotherVesselTreeMapper3D::GetVtkPolyDataMapper() const
{
  return m_PolyDataMapper;
}

vtkPolyDataMapper *
YetAnotherVesselTreeMapper3D::GetMovingPolyDataMapper() const
{
  return m_MovingPolyDataMapper;
}

void
YetAnotherVesselTreeMapper3D::SetSkeletonSurface(vtkPolyData * surface)
{
  m_SkeletonSurface = surface;
}

vtkAbstractCellLocator *
YetAnotherVesselTreeMapper3D::GetDrawnCellLocator()
{
  vtkPolyData * drawn = m_PolyDataMapper->GetInput();
  if (drawn == nullptr || drawn->GetNumberOfCells() == 0)
  {
    return nullptr;
  }
  // The locator is rebuilt when none exists yet, when the drawn poly data is another object, or
  // when that poly data was modified after the last build; otherwise the cached locator is
  // returned.
  if (m_DrawnCellLocator == nullptr || m_DrawnCellLocator->GetDataSet() != drawn ||
      m_DrawnCellLocator->GetBuildTime() < drawn->GetMTime())
  {
    m_DrawnCellLocator = vtkSmartPointer<vtkStaticCellLocator>::New();
    m_DrawnCellLocator->SetDataSet(drawn);
    m_DrawnCellLocator->BuildLocator();
  }
  return m_DrawnCellLocator;
}

int
YetAnotherVesselTreeMapper3D::GetNumberOfTubeSides(double radius)
{
  // A polygon of n sides inscribed in a circle of radius r stays within
  // r (1 - cos(pi / n)) of it.
  int sides = MinimumTubeSides;
  // Six sides, for example, stray from the circle by r (1 - cos 30°) ≈ 0.134 r. The loop stops at
  // MaximumTubeSides whatever the radius, and a radius of 0 keeps MinimumTubeSides.
  while (sides < MaximumTubeSides && radius * (1.0 - std::cos(vtkMath::Pi() / sides)) > TubeChordTolerance)
  {
    ++sides;
  }
  return sides;
}

int
YetAnotherVesselTreeMapper3D::GetSphereResolution(double radius)
{
  // The cap keeps every resolution within the units table of BuildSkeletonSpheres, which has
  // MaximumSphereResolution + 1 slots.
  return std::min(GetNumberOfTubeSides(radius), MaximumSphereResolution);
}

bool
YetAnotherVesselTreeMapper3D::RenderSkeleton() const
{
  const DataNode * node = this->GetDataNode();
  if (node == nullptr)
  {
    vemoWarningMacro(<< "associated node is NULL!");
    return false;
  }
  bool renderSkeleton = false;
  // A missing property leaves the flag false, so the surface is drawn by default.
  node->GetBoolProperty("Render skeleton", renderSkeleton);
  return renderSkeleton;
}

itk::ModifiedTimeType
YetAnotherVesselTreeMapper3D::GetLutMTime() const
{
  const DataNode * node = this->GetDataNode();
  const auto * property =
    node != nullptr ? dynamic_cast<const VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"))
                    : nullptr;
  // Returns 0 without a node, a property or a table, so in that case the per-renderer step never
  // rebuilds the colours.
  return property != nullptr && property->GetValue() != nullptr ? property->GetValue()->GetMTime() : 0;
}

vtkPolyData *
YetAnotherVesselTreeMapper3D::GetDrawnPolyData() const
{
  // The property is read on each call, so toggling it switches what is drawn without a geometry
  // rebuild.
  return this->RenderSkeleton() ? m_Skeleton : m_SkeletonSurface;
}

void
YetAnotherVesselTreeMapper3D::SelectDrawnPolyData()
{
  vtkPolyData * drawn = this->GetDrawnPolyData();
  if (m_PolyDataMapper->GetInput() != drawn)
  {
    m_PolyDataMapper->SetInputData(drawn);
  }
  // The centre lines stand in for the tubes while the view moves; drawn
  // centre lines need no stand-in.
  if (drawn != nullptr && drawn != m_Skeleton.Get() && m_Skeleton != nullptr)
  {
    if (m_MovingPolyDataMapper->GetInput() != m_Skeleton.Get())
    {
      m_MovingPolyDataMapper->SetInputData(m_Skeleton);
    }
    m_Actor->SetMovingMapper(m_MovingPolyDataMapper);
  }
  else
  {
    // When the centre lines themselves are drawn, or nothing is drawn, the actor keeps no moving
    // mapper.
    m_Actor->SetMovingMapper(nullptr);
  }
}

template<class Visit>
bool
YetAnotherVesselTreeMapper3D::ForEachVessel(bool visibleOnly, Visit visit) const
{
  // Only time step 0 is visited. Without an input or a tree nothing is visited, and false tells
  // the caller so.
  const VesselTreeData * input = this->GetInput();
  const VesselTreeHandle tree = input != nullptr ? input->GetVesselTreeData(0) : VesselTreeHandle();
  if (!tree)
  {
    return false;
  }
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    if (vessel && (!visibleOnly || vessel->getProperties().isVisible()))
    {
      visit(*vessel);
    }
  }
  return true;
}

template<class Visit>
bool
YetAnotherVesselTreeMapper3D::ForEachVisibleVessel(Visit visit) const
{
  return this->ForEachVessel(true, visit);
}

std::vector<int>
YetAnotherVesselTreeMapper3D::CollectVisibleVesselIds() const
{
  std::vector<int> ids;
  // Ids come in preorder, so GenerateData sees a change in the visible set as a differing vector.
  this->ForEachVisibleVessel([&ids](const Vessel & vessel) { ids.push_back(vessel.getId()); });
  return ids;
}

void
YetAnotherVesselTreeMapper3D::GenerateData()
{
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Input to vessel mapper is NULL!");
    return;
  }
  const itk::ModifiedTimeType lastBuild = m_LastBuildTime.GetMTime();
  // Visibility is an attribute. The walk that collects visible ids runs only after an attribute
  // change, because the && skips it otherwise.
  const bool attributesChanged = input->GetAttributesMTime() > lastBuild;
  // Hidden vessels are not part of the geometry, so a visibility change (an
  // attribute change) rebuilds it as well.
  const bool rebuildGeometry = input->GetTopologyMTime() > lastBuild ||
                               (attributesChanged && this->CollectVisibleVesselIds() != m_BuiltVisibleIds) ||
                               this->IsSkeletonSurfaceOutOfDate();
  if (rebuildGeometry)
  {
    // The skeleton has to be built first, because the tubes of BuildSkeletonSurface are made from
    // m_Skeleton.
    this->BuildSkeleton();
    this->BuildSkeletonSurface();
  }
  // Runs after any rebuild, because each build makes new poly data objects that the mappers must
  // be pointed at.
  this->SelectDrawnPolyData();
  // New geometry may hold new vessel ids, which need colours as well.
  if (attributesChanged || rebuildGeometry)
  {
    // BuildLookupTable ends by marking the input's attributes modified. Stamping m_LastBuildTime
    // only after it keeps that change of its own from counting as news next time.
    this->BuildLookupTable();
    // The colours are now up to date: the per-renderer step need not build
    // the table a second time.
    m_LastBuildTime.Modified();
  }
  else if (input->GetMTime() != m_OwnInputMTime)
  {
    // (The input's modification by BuildLookupTable itself is no news.)
    vemoWarningMacro(<< "Strange: generate data was called, but vessels seem to be up to date!");
  }
}

void
YetAnotherVesselTreeMapper3D::GenerateData(BaseRenderer * renderer)
{
  this->SelectDrawnPolyData();
  // The drawn data is chosen even for a renderer that hides the node, so it is current once the
  // node is shown.
  if (!this->IsVisible(renderer))
  {
    m_Actor->VisibilityOff();
    return;
  }
  m_Actor->VisibilityOn();
  // Colours are rebuilt here only when the node's table was edited after the last build.
  if (this->GetLutMTime() > m_LastBuildTime.GetMTime())
  {
    this->BuildLookupTable();
    m_LastBuildTime.Modified();
  }
}

void
YetAnotherVesselTreeMapper3D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  this->GenerateData(renderer);
}

void
YetAnotherVesselTreeMapper3D::BuildSkeleton()
{
  // A new object is made each build; the mappers keep drawing the old one until
  // SelectDrawnPolyData points them at this one.
  m_Skeleton = vtkSmartPointer<vtkPolyData>::New();
  // The visible set is recorded at build time, for GenerateData to compare against later.
  m_BuiltVisibleIds = this->CollectVisibleVesselIds();
  if (!this->MakeCentreLines(true, m_Skeleton))
  {
    vemoWarningMacro(<< "Output of vessel tree smoother is NULL!");
  }
}

bool
YetAnotherVesselTreeMapper3D::MakeCentreLines(bool visibleOnly, vtkPolyData * centreLines) const
{
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto diameters = vtkSmartPointer<vtkFloatArray>::New();
  diameters->SetName(DiametersName);
  diameters->SetNumberOfComponents(1);
  vtkSmartPointer<vtkUnsignedIntArray> ids = MakeVesselIdArray();
  auto lines = vtkSmartPointer<vtkCellArray>::New();

  // Point ids run on across vessels.
  vtkIdType i = 0;
  const auto addVessel = [&](const Vessel & vessel)
  {
    // A vessel with fewer than two samples adds no polyline and no points, since a line needs two.
    if (vessel.getSize() < 2)
    {
      return;
    }
    const auto id = static_cast<unsigned int>(vessel.getId());
    lines->InsertNextCell(vessel.getSize());
    for (auto element = vessel.elementsBegin(); element != vessel.elementsEnd(); ++element, ++i)
    {
      // The point goes in at the running index i. Vessels of 3 and 4 samples take point ids 0-2
      // and 3-6.
      points->InsertPoint(i, element->x, element->y, element->z);
      diameters->InsertValue(i, 0.5f * std::fabs(element->diameter));
      ids->InsertValue(i, id);
      lines->InsertCellPoint(i);
    }
  };
  const bool hasTree = this->ForEachVessel(visibleOnly, addVessel);
  if (!hasTree)
  {
    // Without a tree, centreLines is left as it was handed in.
    return false;
  }
  centreLines->SetPoints(points);
  centreLines->SetLines(lines);
  centreLines->GetPointData()->AddArray(diameters);
  centreLines->GetPointData()->AddArray(ids);
  // Making these the active scalars lets the tube filter vary the radius by them.
  centreLines->GetPointData()->SetActiveScalars(DiametersName);
  return true;
}

void
YetAnotherVesselTreeMapper3D::BuildSkeletonTubes()
{
  if (m_Skeleton == nullptr)
  {
    vemoWarningMacro(<< "Skeleton of the vessel tree is NULL!");
    return;
  }
  vtkPointData * pointData = m_Skeleton->GetPointData();
  // Both arrays must be present, with these types, before tubes are made.
  if (vtkFloatArray::SafeDownCast(pointData->GetAbstractArray(DiametersName)) == nullptr ||
      vtkUnsignedIntArray::SafeDownCast(pointData->GetAbstractArray(VesselIdsName)) == nullptr)
  {
    vemoWarningMacro(<< "diameters or vessel ids not available for surface generation");
    return;
  }
  m_Tubes = this->MakeTubes(m_Skeleton);
  // The warning is given only when there were lines to tube; a skeleton without lines gives empty
  // tubes silently.
  if (m_Tubes->GetNumberOfPoints() == 0 && m_Skeleton->GetNumberOfLines() > 0)
  {
    vemoWarningMacro(<< "Tube filter did not produce any results");
  }
}

vtkSmartPointer<vtkPolyData>
YetAnotherVesselTreeMapper3D::MakeTubes(vtkPolyData * centreLines) const
{
  vtkDataArray * diameters = centreLines->GetPointData()->GetArray(DiametersName);
  double range[2] = { 0.0, 0.0 };
  if (diameters != nullptr && diameters->GetNumberOfTuples() > 0)
  {
    diameters->GetRange(range, 0);
  }
  // The tube filter scales its radius linearly from `radius` at the smallest
  // scalar to radius x factor at the largest, so radius = min and factor =
  // max / min give every point its own "diameters" value. A smallest value of
  // 0 would divide by zero: the tubes then start at MinimumTubeRadius instead.
  const double radius = std::max(range[0], MinimumTubeRadius);

  // The polylines grouped by the sides their largest radius needs, the groups
  // in the order of their first polyline; one run of the tube filter each.
  // Each polyline keeps only the samples its tube needs within the tolerance:
  // densely sampled, nearly straight vessels need few.
  std::vector<std::pair<int, vtkSmartPointer<vtkCellArray>>> groups;
  vtkCellArray * lines = centreLines->GetLines();
  const auto cells = vtk::TakeSmartPointer(lines->NewIterator());
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell())
  {
    vtkIdType count = 0;
    const vtkIdType * ids = nullptr;
    cells->GetCurrentCell(count, ids);
    double largest = 0.0;
    // The largest radius of the polyline sets its number of sides. Without the array the radius
    // stays 0, which gets the fewest sides.
    for (vtkIdType k = 0; diameters != nullptr && k < count; ++k)
    {
      largest = std::max(largest, diameters->GetComponent(ids[k], 0));
    }
    const int sides = GetNumberOfTubeSides(largest);
    // There is at most one group per side count, so the linear search stays short.
    auto group = std::find_if(groups.begin(), groups.end(), [sides](const auto & g) { return g.first == sides; });
    if (group == groups.end())
    {
      groups.emplace_back(sides, vtkSmartPointer<vtkCellArray>::New());
      group = groups.end() - 1;
    }
    const std::vector<vtkIdType> kept =
      TubeSamples(centreLines->GetPoints(), diameters, count, ids, TubeChordTolerance);
    // Polylines keep their samples' original point ids and only the cells change, so every group
    // can share the one points array.
    group->second->InsertNextCell(static_cast<vtkIdType>(kept.size()), kept.data());
  }

  vtkNew<vtkAppendPolyData> append;
  for (const auto & group : groups)
  {
    vtkNew<vtkPolyData> part;
    // Every part shares all the points and point data; the tube filter builds only around the
    // lines of its group.
    part->SetPoints(centreLines->GetPoints());
    part->GetPointData()->ShallowCopy(centreLines->GetPointData());
    part->SetLines(group.second);
    vtkNew<vtkTubeFilter> tubeFilter;
    tubeFilter->SetInputData(part);
    tubeFilter->SetRadius(radius);
    tubeFilter->SetNumberOfSides(group.first);
    tubeFilter->SidesShareVerticesOn();
    if (range[0] != range[1])
    {
      // Radius and factor come from the range over all polylines, so a given radius value gives
      // the same tube width in every group.
      tubeFilter->SetRadiusFactor(std::max(range[1], radius) / radius);
      tubeFilter->SetVaryRadiusToVaryRadiusByScalar();
    }
    else
    {
      tubeFilter->SetVaryRadiusToVaryRadiusOff();
    }
    tubeFilter->Update();
    // With a single group its output is returned directly, without the append.
    if (groups.size() == 1)
    {
      return TakeOutput(tubeFilter->GetOutput());
    }
    append->AddInputData(TakeOutput(tubeFilter->GetOutput()));
  }
  // No polylines means no groups, which gives an empty poly data.
  if (groups.empty())
  {
    return vtkSmartPointer<vtkPolyData>::New();
  }
  append->Update();
  return TakeOutput(append->GetOutput());
}

void
YetAnotherVesselTreeMapper3D::BuildSkeletonSpheres()
{
  struct Sphere
  {
    double centre[3];
    double radius;
    unsigned int id;
  };
  std::vector<Sphere> spheres;
  this->ForEachVisibleVessel(
    [&spheres](const Vessel & vessel)
    {
      // A vessel without samples gets no sphere. One sample is enough here, unlike for the centre
      // lines.
      if (vessel.getSize() < 1)
      {
        return;
      }
      const VesselElement & last = *(vessel.elementsEnd() - 1);
      spheres.push_back({ { last.x, last.y, last.z }, 0.5 * last.diameter, static_cast<unsigned int>(vessel.getId()) });
    });

  // Every sphere is the sphere source's sphere of radius 1 at the resolution
  // its radius needs, scaled and moved: one run of the source per resolution
  // instead of one per vessel, which would take most of the build time of a
  // large tree. As in the source, a negative radius counts as 0 and a sphere
  // of radius 0 has null normals.
  std::array<vtkSmartPointer<vtkPolyData>, MaximumSphereResolution + 1> units;
  const auto unitOf = [&units](const Sphere & sphere) -> vtkPolyData *
  {
    const int resolution = GetSphereResolution(std::max(sphere.radius, 0.0));
    // Each unit sphere is made once per resolution and cached. unitOf is called once per sphere in
    // each of three passes and returns the same unit every time.
    if (units[resolution] == nullptr)
    {
      vtkNew<vtkSphereSource> source;
      source->SetCenter(0.0, 0.0, 0.0);
      source->SetRadius(1.0);
      source->SetThetaResolution(resolution);
      source->SetPhiResolution(resolution);
      source->Update();
      units[resolution] = source->GetOutput();
    }
    return units[resolution];
  };
  vtkIdType total = 0;
  vtkIdType cellCount = 0;
  vtkIdType idCount = 0;
  for (const Sphere & sphere : spheres)
  {
    vtkPolyData * unit = unitOf(sphere);
    // The first pass only counts points, cells and connectivity ids, so that every array can be
    // sized once.
    total += unit->GetNumberOfPoints();
    cellCount += unit->GetPolys()->GetNumberOfCells();
    idCount += unit->GetPolys()->GetNumberOfConnectivityIds();
  }

  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetNumberOfPoints(total);
  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(total);
  vtkSmartPointer<vtkUnsignedIntArray> ids = MakeVesselIdArray();
  ids->SetNumberOfTuples(total);
  // The cells of every sphere are its unit sphere's, moved on by the points
  // before it. They are written straight into the offset and connectivity
  // arrays, in 32 bits while the point ids fit (half the memory of the
  // default 64 bits, which is most of the memory of a large tree's spheres).
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  const auto fillCells = [&](auto offsets, auto connectivity)
  {
    using Value = typename std::remove_pointer_t<decltype(offsets.Get())>::ValueType;
    // offsets holds cellCount + 1 values: value c is where cell c starts in connectivity, and the
    // last value is the end of the last cell.
    offsets->SetNumberOfValues(cellCount + 1);
    connectivity->SetNumberOfValues(idCount);
    vtkIdType cell = 0;
    vtkIdType at = 0;
    vtkIdType firstPoint = 0;
    offsets->SetValue(0, 0);
    for (const Sphere & sphere : spheres)
    {
      vtkPolyData * unit = unitOf(sphere);
      vtkCellArray * unitPolys = unit->GetPolys();
      for (vtkIdType c = 0; c < unitPolys->GetNumberOfCells(); ++c)
      {
        vtkIdType count = 0;
        const vtkIdType * unitIds = nullptr;
        unitPolys->GetCellAtId(c, count, unitIds);
        for (vtkIdType k = 0; k < count; ++k)
        {
          // After a first unit sphere of 50 points, point id 3 of the second sphere becomes 53.
          connectivity->SetValue(at++, static_cast<Value>(firstPoint + unitIds[k]));
        }
        offsets->SetValue(++cell, static_cast<Value>(at));
      }
      firstPoint += unit->GetNumberOfPoints();
    }
    polys->SetData(offsets, connectivity);
  };
  // 32-bit arrays are used only while both the point count and the connectivity length stay below
  // the largest 32-bit value.
  if (std::max(total, idCount) < std::numeric_limits<vtkTypeInt32>::max())
  {
    fillCells(vtkSmartPointer<vtkTypeInt32Array>::New(), vtkSmartPointer<vtkTypeInt32Array>::New());
  }
  else
  {
    fillCells(vtkSmartPointer<vtkTypeInt64Array>::New(), vtkSmartPointer<vtkTypeInt64Array>::New());
  }

  // This last pass walks the spheres in the same order as the cells, so `first` here matches
  // `firstPoint` there.
  vtkIdType first = 0;
  for (const Sphere & sphere : spheres)
  {
    vtkPolyData * unit = unitOf(sphere);
    vtkDataArray * unitNormals = unit->GetPointData()->GetNormals();
    const vtkIdType pointsPerSphere = unit->GetNumberOfPoints();
    const double radius = std::max(sphere.radius, 0.0);
    for (vtkIdType p = 0; p < pointsPerSphere; ++p)
    {
      double x[3];
      double n[3];
      unit->GetPoint(p, x);
      unitNormals->GetTuple(p, n);
      // The unit point is scaled and then moved: radius 2 at centre (10,0,0) puts unit point
      // (1,0,0) at (12,0,0).
      points->SetPoint(first + p,
                       sphere.centre[0] + radius * x[0],
                       sphere.centre[1] + radius * x[1],
                       sphere.centre[2] + radius * x[2]);
      const double scale = radius > 0.0 ? 1.0 : 0.0;
      normals->SetTuple3(first + p, scale * n[0], scale * n[1], scale * n[2]);
      ids->SetValue(first + p, sphere.id);
    }
    first += pointsPerSphere;
  }

  m_Spheres = vtkSmartPointer<vtkPolyData>::New();
  m_Spheres->SetPoints(points);
  m_Spheres->SetPolys(polys);
  // Stored as the point data's normals rather than as a plain array.
  m_Spheres->GetPointData()->SetNormals(normals);
  m_Spheres->GetPointData()->AddArray(ids);
}

void
YetAnotherVesselTreeMapper3D::BuildSkeletonSurface()
{
  // Both parts are rebuilt from current data. The tubes are made from m_Skeleton, so BuildSkeleton
  // must have run first.
  this->BuildSkeletonTubes();
  this->BuildSkeletonSpheres();
  vtkNew<vtkAppendPolyData> append;
  for (vtkPolyData * part : { m_Tubes.Get(), m_Spheres.Get() })
  {
    // Empty parts are left out. When both are empty, the surface becomes a new empty poly data
    // instead of running the append.
    if (part != nullptr && part->GetNumberOfPoints() > 0)
    {
      append->AddInputData(part);
    }
  }
  if (append->GetNumberOfInputConnections(0) == 0)
  {
    m_SkeletonSurface = vtkSmartPointer<vtkPolyData>::New();
    return;
  }
  append->Update();
  m_SkeletonSurface = TakeOutput(append->GetOutput());
}

void
YetAnotherVesselTreeMapper3D::BuildLookupTable()
{
  VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Input to vessel mapper is NULL!");
    return;
  }
  // Requesting the largest possible region makes the filter see the whole tree.
  input->SetRequestedRegionToLargestPossibleRegion();
  m_LookupTableFilter->SetInput(input);
  m_LookupTableFilter->SetDataNode(this->GetDataNode());
  // The table's colours may have been edited without any change of the tree.
  m_LookupTableFilter->Modified();
  m_LookupTableFilter->Update();

  vtkAbstractArray * ids =
    m_Skeleton != nullptr ? m_Skeleton->GetPointData()->GetAbstractArray(VesselIdsName) : nullptr;
  // Without the skeleton's ids there is nothing to colour by. The filter has already run, but the
  // actor, the mappers and the input stay unchanged.
  if (vtkUnsignedIntArray::SafeDownCast(ids) == nullptr)
  {
    vemoWarningMacro(<< "vessel ids not available for lut generation");
    return;
  }

  auto * table = dynamic_cast<VesselTreeLookupTable *>(m_LookupTableFilter->GetOutput());
  if (table == nullptr)
  {
    return;
  }
  // Without a shared material only the colours change.
  if (const Material * material = table->GetSharedMaterialProperties())
  {
    // Colours come from the table; the shared material gives the rest.
    vtkProperty * property = m_Actor->GetProperty();
    const Material::ColorType & specular = material->GetSpecularColor();
    property->SetSpecularColor(specular[0], specular[1], specular[2]);
    property->SetSpecular(material->GetSpecularCoefficient());
    property->SetSpecularPower(material->GetSpecularPower());
    property->SetOpacity(material->GetOpacity());
    property->SetInterpolation(static_cast<int>(material->GetInterpolation()));
    property->SetRepresentation(static_cast<int>(material->GetRepresentation()));
    m_Actor->Modified();
  }

  const int maxId = input->GetMaxVesselId(0);
  for (vtkPolyDataMapper * mapper : { m_PolyDataMapper.Get(), m_MovingPolyDataMapper.Get() })
  {
    mapper->SetLookupTable(table->GetVtkLookupTable());
    // Range 0 to maxId maps vessel id n onto entry n; ErrorId gives 0 to 0.
    mapper->SetScalarRange(0.0, maxId == VesselTreeData::ErrorId ? 0.0 : static_cast<double>(maxId));
    mapper->ScalarVisibilityOn();
    mapper->SetScalarModeToUsePointFieldData();
    mapper->ColorByArrayComponent(VesselIdsName, 0);
    mapper->Modified();
  }
  // The drawn poly data is brought up to date only when the mapper has one.
  if (m_PolyDataMapper->GetInput() != nullptr)
  {
    m_PolyDataMapper->Update();
  }
  // The input's modification time after this attribute change is kept in m_OwnInputMTime, so
  // GenerateData can tell this change apart from changes made elsewhere.
  input->AttributesModified();
  m_OwnInputMTime = input->GetMTime();
}
} // namespace vemo
