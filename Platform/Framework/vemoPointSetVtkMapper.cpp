#include "vemoPointSetVtkMapper.h"

#include <algorithm>
#include <cmath>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPropAssembly.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "vemoBaseRenderer.h"
#include "vemoPlaneGeometry.h"
#include "vemoSliceNavigationController.h"

namespace vemo
{
namespace
{
/** Marks in a slice view lie this far in front of the plane (towards the
 * camera), above the pictures of images (which are lifted less). */
constexpr double SliceLift = 3.0;
/** Sides of a disc in a slice view. */
constexpr int DiscSides = 32;
/** The selected point's mark is this much larger. */
constexpr double SelectedScale = 1.25;
/** Above this many marks in a view, spheres are coarser and carry no number. */
constexpr std::size_t ManyMarks = 200;

/** One colour of marks: the poly data of its spheres or discs and their actor. */
struct MarkActor
{
  vtkSmartPointer<vtkPolyData> data = vtkSmartPointer<vtkPolyData>::New();
  vtkSmartPointer<vtkPolyDataMapper> mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  vtkSmartPointer<vtkActor> actor = vtkSmartPointer<vtkActor>::New();

  MarkActor()
  {
    mapper->SetInputData(data);
    mapper->ScalarVisibilityOff();
    actor->SetMapper(mapper);
    actor->PickableOff();
    // Spheres are drawn with the translucent geometry (GenerateDataForRenderer),
    // which leaves the depth buffer as the opaque scene made it: picks go
    // through the marks to the surface behind (only the front of a sphere is
    // drawn, so it cannot show its back).
  }
};

Vector3D
Normalized(const Vector3D & v)
{
  const double norm = v.GetNorm();
  return norm > 0.0 ? v / norm : v;
}

/** Adds a copy of the unit sphere, scaled and moved, to the arrays. */
void
AppendSphere(vtkPolyData * unit,
             const Point3D & centre,
             double radius,
             vtkPoints * points,
             vtkFloatArray * normals,
             vtkCellArray * polys)
{
  const vtkIdType offset = points->GetNumberOfPoints();
  vtkDataArray * unitNormals = unit->GetPointData()->GetNormals();
  for (vtkIdType i = 0; i < unit->GetNumberOfPoints(); ++i)
  {
    double p[3];
    unit->GetPoint(i, p);
    points->InsertNextPoint(centre[0] + radius * p[0], centre[1] + radius * p[1], centre[2] + radius * p[2]);
    double n[3] = { p[0], p[1], p[2] };
    if (unitNormals != nullptr)
    {
      unitNormals->GetTuple(i, n);
    }
    normals->InsertNextTuple(n);
  }
  vtkCellArray * cells = unit->GetPolys();
  cells->InitTraversal();
  vtkIdType count = 0;
  const vtkIdType * ids = nullptr;
  while (cells->GetNextCell(count, ids) != 0)
  {
    polys->InsertNextCell(static_cast<int>(count));
    for (vtkIdType k = 0; k < count; ++k)
    {
      polys->InsertCellPoint(offset + ids[k]);
    }
  }
}

/** Adds a filled disc in the plane spanned by the unit vectors `right` and `down`. */
void
AppendDisc(const Point3D & centre,
           double radius,
           const Vector3D & right,
           const Vector3D & down,
           const Vector3D & normal,
           vtkPoints * points,
           vtkFloatArray * normals,
           vtkCellArray * polys)
{
  const vtkIdType offset = points->GetNumberOfPoints();
  const double n[3] = { normal[0], normal[1], normal[2] };
  polys->InsertNextCell(DiscSides);
  for (int k = 0; k < DiscSides; ++k)
  {
    const double angle = 2.0 * M_PI * k / DiscSides;
    const Point3D p = centre + right * (radius * std::cos(angle)) + down * (radius * std::sin(angle));
    points->InsertNextPoint(p[0], p[1], p[2]);
    normals->InsertNextTuple(n);
    polys->InsertCellPoint(offset + k);
  }
}

/** The distance between neighbouring slices of a slice renderer: the
 * largest step one voxel of its input geometry makes along the plane's normal. */
double
SliceSpacing(const BaseRenderer * renderer, const Vector3D & normal)
{
  const SliceNavigationController * navigation = renderer->GetSliceNavigationController();
  const Geometry3D * geometry = navigation != nullptr ? navigation->GetInputWorldGeometry() : nullptr;
  if (geometry == nullptr)
  {
    return 0.0;
  }
  const auto & matrix = geometry->GetIndexToWorldTransform()->GetMatrix();
  double spacing = 0.0;
  for (unsigned int c = 0; c < 3; ++c)
  {
    double along = 0.0;
    for (unsigned int r = 0; r < 3; ++r)
    {
      along += matrix[r][c] * normal[r];
    }
    spacing = std::max(spacing, std::abs(along));
  }
  return spacing;
}
} // namespace

struct PointSetVtkMapper::LocalStorage
{
  vtkSmartPointer<vtkPropAssembly> assembly = vtkSmartPointer<vtkPropAssembly>::New();
  MarkActor plain;
  MarkActor selected;
  std::vector<vtkSmartPointer<vtkTextActor>> labels;
  std::vector<Mark> marks;
  /** What the spheres or discs were last made of (see GenerateDataForRenderer). */
  std::vector<double> shapes;

  LocalStorage()
  {
    assembly->AddPart(plain.actor);
    assembly->AddPart(selected.actor);
    assembly->PickableOff();
  }
};

PointSetVtkMapper::PointSetVtkMapper() = default;
PointSetVtkMapper::~PointSetVtkMapper() = default;

PointSet *
PointSetVtkMapper::GetInput() const
{
  return dynamic_cast<PointSet *>(this->GetData());
}

PointSetVtkMapper::LocalStorage &
PointSetVtkMapper::GetLocalStorage(const BaseRenderer * renderer)
{
  auto & local = m_LocalStorage[renderer];
  if (!local)
  {
    local = std::make_unique<LocalStorage>();
  }
  return *local;
}

vtkProp *
PointSetVtkMapper::GetVtkProp(BaseRenderer * renderer)
{
  return this->GetLocalStorage(renderer).assembly;
}

std::vector<PointSetVtkMapper::Mark>
PointSetVtkMapper::GetMarks(const BaseRenderer * renderer) const
{
  const auto found = m_LocalStorage.find(renderer);
  return found != m_LocalStorage.end() ? found->second->marks : std::vector<Mark>();
}

std::vector<PointSetVtkMapper::Mark>
PointSetVtkMapper::MakeMarks(BaseRenderer * renderer, double radius) const
{
  std::vector<Mark> marks;
  const PointSet * points = this->GetInput();
  if (points == nullptr)
  {
    return marks;
  }
  const bool slice = renderer->GetMapperID() == DataNode::Standard2D;
  const PlaneGeometry * plane = slice ? renderer->GetCurrentWorldPlaneGeometry() : nullptr;
  if (slice && plane == nullptr)
  {
    return marks;
  }
  const double halfSpacing = plane != nullptr ? 0.5 * SliceSpacing(renderer, plane->GetNormal()) : 0.0;
  for (const auto & [id, point] : points->GetPointMap(this->GetTimeStep(renderer)))
  {
    Mark mark;
    mark.id = id;
    mark.selected = point.selected;
    mark.label = std::to_string(id + 1);
    const double r = point.selected ? SelectedScale * radius : radius;
    if (plane == nullptr)
    {
      mark.centre = point.position;
      mark.radius = r;
    }
    else
    {
      const double d = plane->Distance(point.position);
      // A little above half the spacing still counts: a point half-way between
      // two slices shows in both rather than in neither.
      if (d >= r && d > halfSpacing * (1.0 + 1e-6))
      {
        continue;
      }
      mark.centre = plane->ProjectPointOntoPlane(point.position);
      mark.radius = std::max(std::sqrt(std::max(r * r - d * d, 0.0)), 0.5 * r);
    }
    marks.push_back(mark);
  }
  return marks;
}

void
PointSetVtkMapper::GenerateDataForRenderer(BaseRenderer * renderer)
{
  LocalStorage & local = this->GetLocalStorage(renderer);
  local.marks.clear();
  vtkRenderer * vtk = renderer->GetVtkRenderer();
  if (!this->IsVisible(renderer) || this->GetInput() == nullptr || vtk == nullptr)
  {
    local.assembly->VisibilityOff();
    return;
  }
  const DataNode * node = this->GetDataNode();
  float radiusProperty = static_cast<float>(DefaultRadius);
  node->GetFloatProperty("point radius", radiusProperty, renderer);
  const double radius = std::clamp(static_cast<double>(radiusProperty), 0.01, 1000.0);
  local.marks = this->MakeMarks(renderer, radius);

  float colour[3] = { DefaultColor[0], DefaultColor[1], DefaultColor[2] };
  node->GetColor(colour, renderer);
  float selectedColour[3] = { DefaultSelectedColor[0], DefaultSelectedColor[1], DefaultSelectedColor[2] };
  node->GetColor(selectedColour, renderer, "selected color");
  float opacity = 1.0f;
  node->GetOpacity(opacity, renderer);

  // The screen's axes in the world, for the discs of slice views and the place of the numbers.
  vtkCamera * camera = vtk->GetActiveCamera();
  double projection[3];
  double up[3];
  camera->GetDirectionOfProjection(projection);
  camera->GetViewUp(up);
  Vector3D towardsScene;
  Vector3D screenUp;
  for (int i = 0; i < 3; ++i)
  {
    towardsScene[i] = projection[i];
    screenUp[i] = up[i];
  }
  towardsScene = Normalized(towardsScene);
  const Vector3D screenRight = Normalized(itk::CrossProduct(towardsScene, screenUp));
  screenUp = Normalized(itk::CrossProduct(screenRight, towardsScene));

  const bool slice = renderer->GetMapperID() == DataNode::Standard2D;
  Vector3D right = screenRight;
  Vector3D down = -screenUp;
  if (const PlaneGeometry * plane = slice ? renderer->GetCurrentWorldPlaneGeometry() : nullptr)
  {
    // Discs in the plane itself.
    const auto & matrix = plane->GetIndexToWorldTransform()->GetMatrix();
    for (unsigned int r = 0; r < 3; ++r)
    {
      right[r] = matrix[r][0];
      down[r] = matrix[r][1];
    }
    right = Normalized(right);
    down = Normalized(down);
  }

  // The shapes are made again only when they change: turning a 3D view
  // moves the numbers alone.
  std::vector<double> shapes;
  shapes.reserve(6 * local.marks.size() + 9);
  for (const Mark & mark : local.marks)
  {
    shapes.insert(shapes.end(),
                  { static_cast<double>(mark.id),
                    mark.centre[0],
                    mark.centre[1],
                    mark.centre[2],
                    mark.radius,
                    mark.selected ? 1.0 : 0.0 });
  }
  if (slice)
  {
    shapes.insert(
      shapes.end(),
      { towardsScene[0], towardsScene[1], towardsScene[2], right[0], right[1], right[2], down[0], down[1], down[2] });
  }
  const bool reshape = shapes != local.shapes;
  local.shapes = std::move(shapes);
  vtkSmartPointer<vtkPolyData> unitSphere;
  if (!slice && reshape)
  {
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(1.0);
    const bool many = local.marks.size() > ManyMarks;
    sphere->SetThetaResolution(many ? 8 : 24);
    sphere->SetPhiResolution(many ? 6 : 16);
    sphere->Update();
    unitSphere = sphere->GetOutput();
  }

  for (MarkActor * group : { &local.plain, &local.selected })
  {
    const bool selected = group == &local.selected;
    if (reshape)
    {
      auto points = vtkSmartPointer<vtkPoints>::New();
      auto normals = vtkSmartPointer<vtkFloatArray>::New();
      normals->SetNumberOfComponents(3);
      auto polys = vtkSmartPointer<vtkCellArray>::New();
      for (const Mark & mark : local.marks)
      {
        if (mark.selected != selected)
        {
          continue;
        }
        if (slice)
        {
          AppendDisc(
            mark.centre - towardsScene * SliceLift, mark.radius, right, down, -towardsScene, points, normals, polys);
        }
        else
        {
          AppendSphere(unitSphere, mark.centre, mark.radius, points, normals, polys);
        }
      }
      group->data->SetPoints(points);
      group->data->GetPointData()->SetNormals(normals);
      group->data->SetPolys(polys);
      group->data->Modified();
    }
    const float * rgb = selected ? selectedColour : colour;
    vtkProperty * property = group->actor->GetProperty();
    property->SetColor(rgb[0], rgb[1], rgb[2]);
    property->SetOpacity(std::clamp(static_cast<double>(opacity), 0.0, 1.0));
    // A disc is seen from either side; a sphere only from outside. Slice views
    // pick nothing from their depth, so their discs are ordinary geometry.
    property->SetBackfaceCulling(slice ? 0 : 1);
    group->actor->SetForceTranslucent(!slice);
    if (slice)
    {
      property->LightingOff();
    }
    else
    {
      property->LightingOn();
      property->SetSpecular(0.2);
      property->SetSpecularPower(20.0);
    }
    group->actor->SetVisibility(group->data->GetNumberOfPoints() > 0 ? 1 : 0);
  }

  // One number per mark, at the upper right of its mark, upright on the screen
  // (a cloud of points gets none: its numbers would cover it).
  const std::size_t labelled = local.marks.size() > ManyMarks ? 0 : local.marks.size();
  while (local.labels.size() < labelled)
  {
    auto label = vtkSmartPointer<vtkTextActor>::New();
    vtkTextProperty * text = label->GetTextProperty();
    text->SetFontSize(14);
    text->BoldOn();
    text->ShadowOn();
    text->SetJustificationToLeft();
    text->SetVerticalJustificationToBottom();
    auto anchor = vtkSmartPointer<vtkCoordinate>::New();
    anchor->SetCoordinateSystemToWorld();
    label->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
    label->GetPositionCoordinate()->SetReferenceCoordinate(anchor);
    label->GetPositionCoordinate()->SetValue(2.0, 2.0);
    label->PickableOff();
    local.assembly->AddPart(label);
    local.labels.push_back(label);
  }
  for (std::size_t i = 0; i < local.labels.size(); ++i)
  {
    vtkTextActor * label = local.labels[i];
    if (i >= labelled)
    {
      label->VisibilityOff();
      continue;
    }
    const Mark & mark = local.marks[i];
    const Point3D anchor =
      mark.centre + (screenRight + screenUp) * (0.75 * mark.radius) - towardsScene * (slice ? SliceLift : 0.0);
    label->GetPositionCoordinate()->GetReferenceCoordinate()->SetValue(anchor[0], anchor[1], anchor[2]);
    label->SetInput(mark.label.c_str());
    const float * rgb = mark.selected ? selectedColour : colour;
    label->GetTextProperty()->SetColor(rgb[0], rgb[1], rgb[2]);
    label->GetTextProperty()->SetOpacity(std::clamp(static_cast<double>(opacity), 0.0, 1.0));
    label->VisibilityOn();
  }
  local.assembly->VisibilityOn();
}
} // namespace vemo
