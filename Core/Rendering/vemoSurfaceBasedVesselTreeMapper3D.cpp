/*
 * Triangulates an input surface, gives each triangle the vessel id of the nearest tube point or
 * centre-line point, and builds the drawn surface from the triangles of visible vessels only.
 * PreprocessSurface fills the triangle map and records a time stamp, the input's poly data pointer
 * and that poly data's VTK modification time. PreprocessedSurfaceAvailable compares against these
 * records, so the nearest-point search runs again only after the input changes. The base class's
 * GenerateData asks IsSkeletonSurfaceOutOfDate and then calls BuildSkeletonSurface, which
 * preprocesses when needed and hands its result to SetSkeletonSurface.
 */
#include "vemoSurfaceBasedVesselTreeMapper3D.h"

#include <vtkCleanPolyData.h>
#include <vtkIdList.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>
#include <vtkUnsignedIntArray.h>

#include "vemoLogger.h"
#include "vemoPointLocator.h"

namespace vemo
{
SurfaceBasedVesselTreeMapper3D::SurfaceBasedVesselTreeMapper3D()
  : m_OutputPolyData(vtkSmartPointer<vtkPolyData>::New())
  , m_NormalsFilter(vtkSmartPointer<vtkPolyDataNormals>::New())
  , m_CleanFilter(vtkSmartPointer<vtkCleanPolyData>::New())
{
  // Gives the triangle-map stamp a value at construction. Each complete PreprocessSurface moves it
  // on, and an input modified at or after it counts as not yet assigned.
  m_TriangleMapTime.Modified();
}

SurfaceBasedVesselTreeMapper3D::~SurfaceBasedVesselTreeMapper3D() = default;

void
SurfaceBasedVesselTreeMapper3D::SetInputSurface(Surface * surface)
{
  // Comparing first leaves the mapper's modification time alone when the same surface is set
  // again.
  if (m_InputSurface.GetPointer() != surface)
  {
    m_InputSurface = surface;
    this->Modified();
  }
}

Surface *
SurfaceBasedVesselTreeMapper3D::GetInputSurface() const
{
  return m_InputSurface;
}

void
SurfaceBasedVesselTreeMapper3D::SetUseTubedSurface(bool useTubedSurface)
{
  if (m_UseTubedSurface != useTubedSurface)
  {
    m_UseTubedSurface = useTubedSurface;
    this->Modified();
  }
}

bool
SurfaceBasedVesselTreeMapper3D::GetUseTubedSurface() const
{
  return m_UseTubedSurface;
}

bool
SurfaceBasedVesselTreeMapper3D::InputSurfaceAvailable() const
{
  // Only time step 0 of the input surface is used. A surface without poly data, or whose poly data
  // has no points, counts as unavailable.
  const vtkPolyData * polyData = m_InputSurface.IsNotNull() ? m_InputSurface->GetVtkPolyData(0) : nullptr;
  return polyData != nullptr && const_cast<vtkPolyData *>(polyData)->GetNumberOfPoints() > 0;
}

bool
SurfaceBasedVesselTreeMapper3D::PreprocessedSurfaceAvailable() const
{
  // An input modified at or after the last assignment (the >= comparison) makes the triangle map
  // stale.
  if (m_InputSurface.IsNull() || m_PreprocessedSurface == nullptr ||
      m_InputSurface->GetMTime() >= m_TriangleMapTime.GetMTime())
  {
    return false;
  }
  vtkPolyData * polyData = m_InputSurface->GetVtkPolyData(0);
  // The Surface's own time is not enough on its own. The poly data pointer and its VTK
  // modification time must also match those recorded at assignment, so swapping the poly data or
  // editing it in place also makes the map stale.
  return polyData == m_AssignedPolyData && polyData != nullptr && polyData->GetMTime() == m_AssignedPolyDataTime;
}

bool
SurfaceBasedVesselTreeMapper3D::SkeletonAvailable() const
{
  vtkPolyData * skeleton = this->GetSkeleton();
  return skeleton != nullptr && skeleton->GetNumberOfPoints() > 0 && skeleton->GetNumberOfCells() > 0;
}

bool
SurfaceBasedVesselTreeMapper3D::IsSkeletonSurfaceOutOfDate() const
{
  // A surface that exists but has no current assignment makes the base class run
  // BuildSkeletonSurface again.
  return this->InputSurfaceAvailable() && !this->PreprocessedSurfaceAvailable();
}

bool
SurfaceBasedVesselTreeMapper3D::PreprocessSurface()
{
  ornlog_info << "Preprocess surface called...";
  if (!this->InputSurfaceAvailable())
  {
    vemoWarningMacro(<< "no input surface available");
    return false;
  }
  vtkPolyData * input = m_InputSurface->GetVtkPolyData(0);
  // Triangulation turns polygons and strips into triangles, so each cell's centroid can be taken
  // from three corners.
  vtkNew<vtkTriangleFilter> triangles;
  triangles->SetInputData(input);
  triangles->Update();
  if (triangles->GetOutput() == nullptr)
  {
    vemoWarningMacro(<< "output of triangle filter is NULL!");
    return false;
  }
  m_PreprocessedSurface = vtkSmartPointer<vtkPolyData>::New();
  m_PreprocessedSurface->ShallowCopy(triangles->GetOutput());
  m_PreprocessedSurface->BuildLinks();
  m_PreprocessedSurface->BuildCells();

  // The skeleton is checked only after the surface has been triangulated. A missing skeleton
  // therefore leaves m_PreprocessedSurface replaced, with no map built and no time recorded.
  if (!this->SkeletonAvailable())
  {
    vemoWarningMacro(<< "Skeleton not available or empty...");
    return false;
  }
  // Every vessel takes part, hidden ones included: what is hidden when the
  // assignment runs must not decide which vessel a triangle belongs to.
  auto centreLines = vtkSmartPointer<vtkPolyData>::New();
  this->MakeCentreLines(false, centreLines);
  // Both the centre lines and the tubes made from them carry the "vesselIds" point array, so the
  // lookup below works on either.
  vtkSmartPointer<vtkPolyData> searched = m_UseTubedSurface ? this->MakeTubes(centreLines) : centreLines;
  auto * ids = vtkUnsignedIntArray::SafeDownCast(searched->GetPointData()->GetAbstractArray("vesselIds"));
  auto locator = PointLocator::New();
  locator->SetPoints(searched->GetPoints());

  m_TriangleMap.clear();
  bool allTriangles = true;
  vtkNew<vtkIdList> cellPoints;
  const vtkIdType cells = m_PreprocessedSurface->GetNumberOfCells();
  for (vtkIdType i = 0; i < cells; ++i)
  {
    m_PreprocessedSurface->GetCellPoints(i, cellPoints);
    // A cell with more than three ids is still assigned, using its first three points. A cell with
    // fewer ids is skipped and gets no entry.
    if (cellPoints->GetNumberOfIds() != 3)
    {
      vemoWarningMacro(<< "cell is not a triangle");
      allTriangles = false;
      if (cellPoints->GetNumberOfIds() < 3)
      {
        continue;
      }
    }
    Point3D centroid;
    centroid.Fill(0.0);
    for (vtkIdType k = 0; k < 3; ++k)
    {
      double p[3];
      m_PreprocessedSurface->GetPoint(cellPoints->GetId(k), p);
      for (unsigned int c = 0; c < 3; ++c)
      {
        // Dividing each coordinate before adding gives the mean of the three corners: corners
        // (0,0,0), (3,0,0) and (0,3,0) give (1,1,0).
        centroid[c] += p[c] / 3.0;
      }
    }
    const PointLocator::IdType nearest = locator->FindClosestPoint(centroid);
    // Without a "vesselIds" array, or without a point found, the triangle stays out of the map,
    // and BuildSkeletonSurface treats it as vessel 0.
    if (nearest >= 0 && ids != nullptr)
    {
      m_TriangleMap[i] = static_cast<int>(ids->GetValue(nearest));
    }
  }
  // These are recorded only after the whole map is built, so PreprocessedSurfaceAvailable turns
  // true only after a complete pass.
  m_AssignedPolyData = input;
  m_AssignedPolyDataTime = input->GetMTime();
  m_TriangleMapTime.Modified();
  ornlog_info << "...finished!";
  // True only when every cell was a triangle. The map and the records are kept even when this is
  // false.
  return allTriangles;
}

void
SurfaceBasedVesselTreeMapper3D::BuildSkeletonSurface()
{
  ornlog_info << "Build skeleton surface called...";
  m_OutputPolyData = vtkSmartPointer<vtkPolyData>::New();
  // Preprocessing runs only when the stored assignment is stale. If it runs and reports false, an
  // empty surface is handed on instead.
  if (!this->PreprocessedSurfaceAvailable() && !this->PreprocessSurface())
  {
    vemoWarningMacro(<< "couldn't preprocess surface!");
    this->SetSkeletonSurface(m_OutputPolyData);
    return;
  }
  if (m_PreprocessedSurface == nullptr)
  {
    vemoWarningMacro(<< "preprocessed surface is NULL");
    this->SetSkeletonSurface(m_OutputPolyData);
    return;
  }

  const VesselTreeData * tree = this->GetInput();
  auto points = vtkSmartPointer<vtkPoints>::New();
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  auto ids = vtkSmartPointer<vtkUnsignedIntArray>::New();
  ids->SetName("vesselIds");
  ids->SetNumberOfComponents(1);
  vtkNew<vtkIdList> cellPoints;
  // Visibility is asked once per vessel, not once per triangle.
  std::map<int, bool> visible;
  const vtkIdType cells = m_PreprocessedSurface->GetNumberOfCells();
  for (vtkIdType i = 0; i < cells; ++i)
  {
    const auto assigned = m_TriangleMap.find(i);
    // A triangle without an entry in the map counts as vessel 0.
    const int id = assigned != m_TriangleMap.end() ? assigned->second : 0;
    auto shown = visible.find(id);
    if (shown == visible.end())
    {
      // Without a tree every triangle is hidden. Otherwise each id is looked up once at time step
      // 0 and the answer is reused for all its triangles.
      shown = visible.emplace(id, tree != nullptr && tree->GetVisibility(id, 0)).first;
    }
    if (!shown->second)
    {
      continue;
    }
    m_PreprocessedSurface->GetCellPoints(i, cellPoints);
    if (cellPoints->GetNumberOfIds() != 3)
    {
      vemoWarningMacro(<< "non-triangle encountered!");
      continue;
    }
    vtkIdType triangle[3];
    for (vtkIdType k = 0; k < 3; ++k)
    {
      // Each triangle gets three points of its own, so each point can carry its triangle's vessel
      // id without clashing with a neighbour of another vessel. For example, 1000 visible
      // triangles give 3000 points and 3000 ids.
      triangle[k] = points->InsertNextPoint(m_PreprocessedSurface->GetPoint(cellPoints->GetId(k)));
      ids->InsertNextValue(static_cast<unsigned int>(id));
    }
    polys->InsertNextCell(3, triangle);
  }
  m_OutputPolyData->SetPoints(points);
  m_OutputPolyData->SetPolys(polys);
  m_OutputPolyData->GetPointData()->RemoveArray("vesselIds");
  m_OutputPolyData->GetPointData()->AddArray(ids);

  // The clean filter merges the coincident points again, so the normals filter sees shared edges
  // between triangles.
  m_CleanFilter->SetInputData(m_OutputPolyData);
  m_NormalsFilter->SetInputConnection(m_CleanFilter->GetOutputPort());
  // At a feature angle of 180 degrees no edge counts as sharp, so no edge is split and the normals
  // are averaged across every shared edge.
  m_NormalsFilter->SetFeatureAngle(180.0);
  m_NormalsFilter->Update();
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  // The surface is copied into a poly data of its own, apart from the filter's output, which the
  // next build runs over again.
  surface->ShallowCopy(m_NormalsFilter->GetOutput());
  this->SetSkeletonSurface(surface);
  ornlog_info << "...finished!";
}

void
SurfaceBasedVesselTreeMapper3D::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "InputSurface: " << m_InputSurface.GetPointer() << "\n";
  os << indent << "UseTubedSurface: " << m_UseTubedSurface << "\n";
  os << indent << "Triangles assigned: " << m_TriangleMap.size() << "\n";
}
} // namespace vemo
