/*
 * Draws a Geometry2DData in 3D as one assembly of three actors: the grid surface and two sets of
 * normal lines. GenerateDataForRenderer takes the geometry of the renderer's time step and reads
 * the resolution properties, then calls RebuildIfNeeded. RebuildIfNeeded regenerates the grid and
 * its point normals only when the geometry pointer, its modified time, the resolution or the
 * "invert normals" flag differ from the last build. Point colouring, side colours and normal
 * glyphs are then applied again on every call on top of the cached mesh.
 */
#include "vemoGeometry2DDataVtkMapper3D.h"

#include "vemoPointColouringProperty.h"

#include <iterator>
#include <vector>

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkHedgeHog.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkMath.h>
#include <vtkProperty.h>

#include "vemoColorProperty.h"
#include "vemoDataNode.h"

namespace vemo
{
namespace
{
vtkSmartPointer<vtkActor>
MakeActor()
{
  auto actor = vtkSmartPointer<vtkActor>::New();
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  // Scalars start hidden so the actor colour shows; GenerateDataForRenderer turns them on only
  // while a point colouring property is present.
  mapper->ScalarVisibilityOff();
  actor->SetMapper(mapper);
  return actor;
}

void
SetActorInput(vtkActor * actor, vtkPolyData * polyData)
{
  // Relies on the mapper made by MakeActor, which is a vtkPolyDataMapper.
  vtkPolyDataMapper::SafeDownCast(actor->GetMapper())->SetInputData(polyData);
}

/** The node's colour property `name`, or `fallback`. */
void
ColorOf(const DataNode * node,
        const BaseRenderer * renderer,
        const char * name,
        const double fallback[3],
        double rgb[3])
{
  float color[3];
  // When GetColor reports false, the fallback is copied instead.
  if (node->GetColor(color, renderer, name))
  {
    std::copy_n(color, 3, rgb);
  }
  else
  {
    std::copy_n(fallback, 3, rgb);
  }
}

/** The grid with point normals: at each point the normalised sum of the unit
 * normals (Newell's) of the polygons it belongs to, as vtkPolyDataNormals
 * without splitting gives them; with `inverted` the polygons' point order
 * and the normals are turned round, as vtkReverseSense does. Worked out in
 * one pass over the polygons without cell links: a dragged landmark of the
 * curved plane rebuilds its grid with every mouse move. */
vtkSmartPointer<vtkPolyData>
WithNormals(vtkPolyData * grid, bool inverted)
{
  vtkPoints * points = grid->GetPoints();
  const vtkIdType pointCount = points != nullptr ? points->GetNumberOfPoints() : 0;
  // One running x, y, z sum per point, at offset 3 × point id.
  std::vector<double> sums(static_cast<std::size_t>(3 * pointCount), 0.0);
  auto polys = vtkSmartPointer<vtkCellArray>::New();
  // Sized exactly like the input, because each polygon is copied once, reversed or not.
  polys->AllocateExact(grid->GetNumberOfPolys(), grid->GetPolys()->GetNumberOfConnectivityIds());
  std::vector<vtkIdType> reversed;
  const auto cells = vtk::TakeSmartPointer(grid->GetPolys()->NewIterator());
  for (cells->GoToFirstCell(); !cells->IsDoneWithTraversal(); cells->GoToNextCell())
  {
    vtkIdType count = 0;
    const vtkIdType * ids = nullptr;
    cells->GetCurrentCell(count, ids);
    double normal[3] = { 0.0, 0.0, 0.0 };
    for (vtkIdType k = 0; k < count; ++k)
    {
      double a[3];
      double b[3];
      points->GetPoint(ids[k], a);
      points->GetPoint(ids[(k + 1) % count], b);
      // Newell's formula: summed over the edges (a, b), these terms give a vector along the
      // polygon's normal. For a planar polygon its length is twice the area. Example: the square
      // (0,0,0), (1,0,0), (1,1,0), (0,1,0) gives (0,0,2), which normalises to (0,0,1).
      normal[0] += (a[1] - b[1]) * (a[2] + b[2]);
      normal[1] += (a[2] - b[2]) * (a[0] + b[0]);
      normal[2] += (a[0] - b[0]) * (a[1] + b[1]);
    }
    // Each polygon adds a unit vector, so large and small cells weigh the same at a shared point.
    vtkMath::Normalize(normal);
    for (vtkIdType k = 0; k < count; ++k)
    {
      for (int c = 0; c < 3; ++c)
      {
        // Summed from the original winding; the sign applied after the loop turns the result round
        // when inverted.
        sums[static_cast<std::size_t>(3 * ids[k] + c)] += normal[c];
      }
    }
    if (inverted)
    {
      // The ids are copied in reverse order; the vector is reused for every cell.
      reversed.assign(std::make_reverse_iterator(ids + count), std::make_reverse_iterator(ids));
      polys->InsertNextCell(count, reversed.data());
    }
    else
    {
      polys->InsertNextCell(count, ids);
    }
  }
  auto normals = vtkSmartPointer<vtkFloatArray>::New();
  normals->SetName("Normals");
  normals->SetNumberOfComponents(3);
  normals->SetNumberOfTuples(pointCount);
  // Flipping both the winding and the normal sign keeps them consistent with each other.
  const double sign = inverted ? -1.0 : 1.0;
  for (vtkIdType p = 0; p < pointCount; ++p)
  {
    double * n = &sums[static_cast<std::size_t>(3 * p)];
    // Normalising the sum of unit normals averages their direction: a point shared by four
    // coplanar quads sums to 4n and ends as n.
    vtkMath::Normalize(n);
    normals->SetTuple3(p, sign * n[0], sign * n[1], sign * n[2]);
  }
  auto result = vtkSmartPointer<vtkPolyData>::New();
  // The output shares the input's vtkPoints object rather than copying it.
  result->SetPoints(points);
  result->SetPolys(polys);
  result->GetPointData()->SetNormals(normals);
  return result;
}

/** Line glyphs along the point normals, `length` long (negative: backwards). */
vtkSmartPointer<vtkPolyData>
NormalLines(vtkPolyData * surface, double length)
{
  auto hedgeHog = vtkSmartPointer<vtkHedgeHog>::New();
  hedgeHog->SetInputData(surface);
  hedgeHog->SetVectorModeToUseNormal();
  // Each line runs from a point along its normal times this factor, so a negative length draws it
  // towards the other side.
  hedgeHog->SetScaleFactor(length);
  hedgeHog->Update();
  return hedgeHog->GetOutput();
}
} // namespace

Geometry2DDataVtkMapper3D::Geometry2DDataVtkMapper3D()
  : m_Assembly(vtkSmartPointer<vtkAssembly>::New())
  , m_SurfaceActor(MakeActor())
  , m_FrontNormalsActor(MakeActor())
  , m_BackNormalsActor(MakeActor())
{
  // All three actors are parts of the single assembly that GetVtkProp returns, so hiding the
  // assembly hides all of them.
  m_Assembly->AddPart(m_SurfaceActor);
  m_Assembly->AddPart(m_FrontNormalsActor);
  m_Assembly->AddPart(m_BackNormalsActor);
}

Geometry2DDataVtkMapper3D::~Geometry2DDataVtkMapper3D() = default;

Geometry2DData *
Geometry2DDataVtkMapper3D::GetInput() const
{
  return dynamic_cast<Geometry2DData *>(this->GetData());
}

vtkProp *
Geometry2DDataVtkMapper3D::GetVtkProp(BaseRenderer *)
{
  return m_Assembly;
}

vtkPolyData *
Geometry2DDataVtkMapper3D::GetSurface() const
{
  return m_Surface;
}

void
Geometry2DDataVtkMapper3D::RebuildIfNeeded(const Geometry2D * geometry, int xResolution, int yResolution)
{
  bool inverted = false;
  // Read on every call so that toggling only this flag still forces a rebuild below.
  this->GetDataNode()->GetBoolProperty("invert normals", inverted);
  // The pointer test catches a switch to another geometry object, for example another time step;
  // the MTime test catches changes made in place to the same geometry.
  if (m_Surface != nullptr && geometry == m_BuiltGeometry && geometry->GetMTime() == m_BuiltTime &&
      xResolution == m_BuiltResolution[0] && yResolution == m_BuiltResolution[1] && inverted == m_BuiltInverted)
  {
    return;
  }
  vtkSmartPointer<vtkPolyData> grid =
    geometry->CreateSurfaceMesh(static_cast<unsigned int>(xResolution), static_cast<unsigned int>(yResolution));
  // Normals follow the quadrilaterals' winding (towards the upper side);
  // inverting the normals makes the lower side the front.
  m_Surface = WithNormals(grid, inverted);
  SetActorInput(m_SurfaceActor, m_Surface);
  m_BuiltGeometry = geometry;
  m_BuiltTime = geometry->GetMTime();
  m_BuiltResolution[0] = xResolution;
  m_BuiltResolution[1] = yResolution;
  m_BuiltInverted = inverted;
}

void
Geometry2DDataVtkMapper3D::GenerateDataForRenderer(BaseRenderer * renderer)
{
  const Geometry2DData * data = this->GetInput();
  const Geometry2D * geometry =
    data != nullptr ? data->GetGeometry2D(static_cast<int>(this->GetTimeStep(renderer))) : nullptr;
  if (geometry == nullptr || !this->IsVisible(renderer))
  {
    m_Assembly->VisibilityOff();
    return;
  }
  const DataNode * node = this->GetDataNode();
  int xResolution = 10;
  int yResolution = 10;
  node->GetIntProperty("xresolution", xResolution, renderer);
  node->GetIntProperty("yresolution", yResolution, renderer);
  // Clamped to at least 1 before RebuildIfNeeded casts to unsigned int, so a negative property
  // value cannot wrap around to a huge resolution.
  this->RebuildIfNeeded(geometry, std::max(1, xResolution), std::max(1, yResolution));
  // Colours by the points' positions (a "point colouring" property), applied
  // to every new mesh and after every change of the rule.
  const auto * colouring =
    dynamic_cast<const PointColouringProperty *>(node->GetProperty(PointColouringProperty::Name, renderer));
  // Recolours when the mesh was rebuilt (a new object), when another property is attached, or when
  // the same property was modified.
  if (colouring != nullptr &&
      (m_ColouredSurface != m_Surface || m_Colouring != colouring || m_ColouringTime != colouring->GetMTime()))
  {
    colouring->Colour(m_Surface);
    m_ColouredSurface = m_Surface;
    m_Colouring = colouring;
    m_ColouringTime = colouring->GetMTime();
  }
  if (vtkMapper * mapper = m_SurfaceActor->GetMapper())
  {
    // Removing the colouring property falls back to the actor colours without a rebuild.
    mapper->SetScalarVisibility(colouring != nullptr ? 1 : 0);
  }

  // Applied before the side colours below, so those override the colour property when two-sided
  // colouring is on.
  this->ApplyColorAndOpacityProperties(renderer, m_SurfaceActor);
  const double blue[3] = { 0.0, 0.0, 1.0 };
  const double red[3] = { 1.0, 0.0, 0.0 };
  double front[3];
  double back[3];
  ColorOf(node, renderer, "front color", blue, front);
  ColorOf(node, renderer, "back color", red, back);
  bool twoSides = false;
  node->GetBoolProperty("color two sides", twoSides, renderer);
  if (twoSides)
  {
    m_SurfaceActor->GetProperty()->SetAmbientColor(front);
    m_SurfaceActor->GetProperty()->SetDiffuseColor(front);
    auto backProperty = vtkSmartPointer<vtkProperty>::New();
    // The back-face property copies all the front settings just applied, opacity included, and
    // then differs only in colour.
    backProperty->DeepCopy(m_SurfaceActor->GetProperty());
    backProperty->SetAmbientColor(back);
    backProperty->SetDiffuseColor(back);
    m_SurfaceActor->SetBackfaceProperty(backProperty);
  }
  else
  {
    // With no back-face property, back faces use the surface property again.
    m_SurfaceActor->SetBackfaceProperty(nullptr);
  }

  bool drawNormals = false;
  node->GetBoolProperty("draw normals 3D", drawNormals, renderer);
  if (drawNormals)
  {
    float frontLength = 5.0f;
    float backLength = 5.0f;
    node->GetFloatProperty("front normal lenth (px)", frontLength, renderer);
    node->GetFloatProperty("back normal lenth (px)", backLength, renderer);
    // Rebuilt on every call while normals are drawn. The normals are unit vectors in world space,
    // so these lengths are millimetres.
    SetActorInput(m_FrontNormalsActor, NormalLines(m_Surface, frontLength));
    SetActorInput(m_BackNormalsActor, NormalLines(m_Surface, -backLength));
    m_FrontNormalsActor->GetProperty()->SetColor(front);
    m_BackNormalsActor->GetProperty()->SetColor(back);
  }
  // When normals are off, the normal actors are only hidden; their last input stays attached.
  m_FrontNormalsActor->SetVisibility(drawNormals ? 1 : 0);
  m_BackNormalsActor->SetVisibility(drawNormals ? 1 : 0);
  m_SurfaceActor->VisibilityOn();
  m_Assembly->VisibilityOn();
}
} // namespace vemo
