/*
 * Implements the vessel tree picker as a process step whose Update always regenerates.
 * GenerateData dispatches on the picking mode to one of three searches over the input's time step
 * 0. World-position mode takes the nearest visible vessel sample within 1 mm of its sphere.
 * Viewing-ray mode first builds a ray through the display position, clipped to the camera's
 * clipping range, then takes the hit visible sample nearest the eye. Cell mode asks a VTK cell
 * picker and reads the vessel id of the picked cell. Each search leaves its outcome in m_Success
 * and m_PickedVesselId, with ErrorId on failure.
 */
#include "vemoVesselTreePicker.h"

#include <cmath>
#include <limits>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkCell.h>
#include <vtkCellPicker.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkRenderer.h>
#include <vtkUnsignedIntArray.h>

#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace vemo
{
namespace
{
// Marks "no candidate yet": any real distance is smaller, so the first accepted sample replaces
// it.
constexpr double NoDistance = std::numeric_limits<double>::max();

double
Distance(const double a[3], const double b[3])
{
  const double d[3] = { a[0] - b[0], a[1] - b[1], a[2] - b[2] };
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

/** Calls visit(vessel) for every vessel of the tree whose visibility flag is on, in preorder. */
template<class Visit>
void
ForEachVisibleVessel(const VesselTreeHandle & tree, Visit visit)
{
  if (!tree)
  {
    return;
  }
  VesselTreeIteratorHandle it(tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    if (vessel && vessel->getProperties().isVisible())
    {
      visit(*vessel);
    }
  }
}
} // namespace

// Until the first successful pick the id is ErrorId, and the positions and ray start at the
// origin.
VesselTreePicker::VesselTreePicker()
  : m_PickedVesselId(VesselTreeData::ErrorId)
{
  m_RayStart.Fill(0.0);
  m_RayEnd.Fill(0.0);
  m_DisplayPosition.Fill(0.0);
  m_WorldPosition.Fill(0.0);
}

void
VesselTreePicker::SetWorldPosition(float x, float y, float z)
{
  Point3D position;
  position[0] = x;
  position[1] = y;
  position[2] = z;
  this->SetWorldPosition(position);
}

void
VesselTreePicker::SetWorldPosition(const Point3D & position)
{
  // Modified is called only on a real change, so setting the same position again does not mark the
  // picker out of date.
  if (position != m_WorldPosition)
  {
    m_WorldPosition = position;
    this->Modified();
  }
}

void
VesselTreePicker::SetDisplayPosition(float x, float y)
{
  Point2D position;
  position[0] = x;
  position[1] = y;
  this->SetDisplayPosition(position);
}

void
VesselTreePicker::SetDisplayPosition(const Point2D & position)
{
  if (position != m_DisplayPosition)
  {
    m_DisplayPosition = position;
    this->Modified();
  }
}

void
VesselTreePicker::SetPropRenderer(VtkPropRenderer * renderer)
{
  if (m_PropRenderer.GetPointer() != renderer)
  {
    m_PropRenderer = renderer;
    this->Modified();
  }
}

vtkRenderer *
VesselTreePicker::GetVtkRenderer() const
{
  // Null until a prop renderer is set; GenerateData and PickByCell test for this before any VTK
  // call.
  return m_PropRenderer.IsNotNull() ? m_PropRenderer->GetVtkRenderer() : nullptr;
}

void
VesselTreePicker::SetDataNode(DataNode * node)
{
  if (m_DataNode != node)
  {
    m_DataNode = node;
    this->Modified();
  }
}

void
VesselTreePicker::Update()
{
  // Marking the object modified first makes the superclass pipeline see it as out of date, so
  // every Update reruns GenerateData.
  this->Modified();
  Superclass::Update();
}

void
VesselTreePicker::Fail()
{
  // Common end of the failed paths: no success, and the error id instead of an earlier result.
  m_Success = false;
  m_PickedVesselId = VesselTreeData::ErrorId;
}

void
VesselTreePicker::GenerateData()
{
  switch (m_PickingMode)
  {
    case WorldPositionMode:
      this->PickByWorldPosition();
      break;
    case ViewingRayMode:
      // The ray and result are reset before the checks. A failed renderer or input check, or a
      // failed ray computation, therefore leaves a zero ray and ErrorId.
      m_RayStart.Fill(0.0);
      m_RayEnd.Fill(0.0);
      m_Success = true;
      m_PickedVesselId = VesselTreeData::ErrorId;
      if (this->GetVtkRenderer() == nullptr)
      {
        vemoWarningMacro(<< "vtkRenderer is NULL! Maybe you have forgotten to set it?");
        this->Fail();
      }
      else if (this->GetInput() == nullptr)
      {
        vemoWarningMacro(<< "Input is NULL!");
        this->Fail();
      }
      else if (this->ComputeViewingRay())
      {
        // PickByViewingRay runs only once the renderer and input are known to exist, and it uses
        // both without checking.
        this->PickByViewingRay();
      }
      break;
    case CellPickingMode:
      this->PickByCell();
      break;
    default:
      this->Fail();
      vemoWarningMacro(<< "Bad picking mode");
  }
}

void
VesselTreePicker::PickByWorldPosition()
{
  const VesselTreeData * input = this->GetInput();
  if (input == nullptr)
  {
    vemoWarningMacro(<< "Input is NULL!");
    this->Fail();
    return;
  }
  const double position[3] = { m_WorldPosition[0], m_WorldPosition[1], m_WorldPosition[2] };
  int bestId = VesselTreeData::ErrorId;
  double bestDistance = NoDistance;
  ForEachVisibleVessel(input->GetVesselTreeData(0),
                       [&](const Vessel & vessel)
                       {
                         for (auto e = vessel.elementsBegin(); e != vessel.elementsEnd(); ++e)
                         {
                           const double sample[3] = { e->x, e->y, e->z };
                           // For a sample of diameter 3 mm, a distance of 2.4 mm gives 2.4 - 1.5 =
                           // 0.9 and qualifies, while 2.6 mm gives 1.1 and does not.
                           const double d = Distance(position, sample);
                           // Nearest sample among those whose sphere is closer than 1 mm.
                           if (d < bestDistance && d - 0.5 * static_cast<double>(e->diameter) < 1.0)
                           {
                             bestId = vessel.getId();
                             bestDistance = d;
                           }
                         }
                       });
  m_PickedVesselId = bestId;
  // Success only when some sample qualified; on a tie the earlier sample in preorder keeps the
  // pick, because the test is strict.
  m_Success = bestId != VesselTreeData::ErrorId;
}

bool
VesselTreePicker::ComputeViewingRay()
{
  // Called only from GenerateData after the renderer check, so the renderer is non-null here.
  vtkRenderer * renderer = this->GetVtkRenderer();
  vtkCamera * camera = renderer->GetActiveCamera();
  double eye[3];
  double focal[3];
  camera->GetPosition(eye);
  camera->GetFocalPoint(focal);

  // The depth of the focal point is the selection depth.
  renderer->SetWorldPoint(focal[0], focal[1], focal[2], 1.0);
  renderer->WorldToDisplay();
  const double depth = renderer->GetDisplayPoint()[2];

  // Unprojecting the mouse position at the focal depth gives the world point on the view ray that
  // lies in the focal plane.
  renderer->SetDisplayPoint(m_DisplayPosition[0], m_DisplayPosition[1], depth);
  renderer->DisplayToWorld();
  double world[4];
  renderer->GetWorldPoint(world);
  // A zero homogeneous weight cannot be divided out, so no ray is built and GenerateData skips the
  // search.
  if (world[3] == 0.0)
  {
    vemoWarningMacro(<< "Bad homogeneous coordinates");
    m_Success = false;
    return false;
  }
  double pick[3];
  for (int i = 0; i < 3; ++i)
  {
    pick[i] = world[i] / world[3];
  }

  double ray[3];
  double direction[3];
  for (int i = 0; i < 3; ++i)
  {
    // ray runs from the eye to the picked point. direction becomes the unit view direction, but
    // stays unnormalised when eye and focal point coincide.
    ray[i] = pick[i] - eye[i];
    direction[i] = focal[i] - eye[i];
  }
  const double norm =
    std::sqrt(direction[0] * direction[0] + direction[1] * direction[1] + direction[2] * direction[2]);
  if (norm != 0.0)
  {
    for (double & d : direction)
    {
      d /= norm;
    }
  }
  // length is the depth of the picked point along the view direction; zero would make the
  // perspective scale below divide by zero.
  const double length = direction[0] * ray[0] + direction[1] * ray[1] + direction[2] * ray[2];
  if (length == 0.0)
  {
    vemoWarningMacro(<< "Cannot process points");
    m_Success = false;
    return false;
  }

  double range[2];
  camera->GetClippingRange(range);
  for (int i = 0; i < 3; ++i)
  {
    // Both endpoints lie at the clipping distances along the view. In parallel projection the ray
    // follows the view direction through the pick point. In perspective the eye-to-pick vector is
    // scaled: with length 100 and range (10, 500), the ray runs from 0.1 to 5 times that vector,
    // measured from the eye.
    if (camera->GetParallelProjection())
    {
      m_RayStart[i] = pick[i] + (range[0] - length) * direction[i];
      m_RayEnd[i] = pick[i] + (range[1] - length) * direction[i];
    }
    else
    {
      m_RayStart[i] = eye[i] + (range[0] / length) * ray[i];
      m_RayEnd[i] = eye[i] + (range[1] / length) * ray[i];
    }
  }
  return true;
}

void
VesselTreePicker::PickByViewingRay()
{
  const double start[3] = { m_RayStart[0], m_RayStart[1], m_RayStart[2] };
  const double r[3] = { m_RayEnd[0] - start[0], m_RayEnd[1] - start[1], m_RayEnd[2] - start[2] };
  const double rayLength = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
  double eye[3];
  this->GetVtkRenderer()->GetActiveCamera()->GetPosition(eye);

  int bestId = VesselTreeData::ErrorId;
  double bestDistance = NoDistance;
  ForEachVisibleVessel(
    this->GetInput()->GetVesselTreeData(0),
    [&](const Vessel & vessel)
    {
      for (auto e = vessel.elementsBegin(); e != vessel.elementsEnd(); ++e)
      {
        const double sample[3] = { e->x, e->y, e->z };
        // Distance of the sample from the line: |r x (start - s)| / |r|.
        const double w[3] = { start[0] - sample[0], start[1] - sample[1], start[2] - sample[2] };
        const double c[3] = { r[1] * w[2] - r[2] * w[1], r[2] * w[0] - r[0] * w[2], r[0] * w[1] - r[1] * w[0] };
        const double fromRay = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) / rayLength;
        // A sample is hit when the line passes within its radius, e.g. a diameter of 2 accepts a
        // sample up to 1 mm from the line.
        if (0.5 * static_cast<double>(e->diameter) >= fromRay)
        {
          // Among hit samples the one nearest the eye wins, which is the one in front on the
          // screen.
          const double fromEye = Distance(eye, sample);
          if (fromEye < bestDistance)
          {
            bestId = vessel.getId();
            bestDistance = fromEye;
          }
        }
      }
    });
  // Success depends on whether any distance was recorded, not on the id found.
  m_Success = bestDistance != NoDistance;
  m_PickedVesselId = m_Success ? bestId : VesselTreeData::ErrorId;
}

void
VesselTreePicker::PickByCell()
{
  vtkRenderer * renderer = this->GetVtkRenderer();
  if (renderer == nullptr)
  {
    vemoWarningMacro(<< "vtkRenderer is NULL! Maybe you have forgotten to set it?");
    this->Fail();
    return;
  }
  vtkNew<vtkCellPicker> picker;
  picker->SetTolerance(0.001);
  // The mapper's cell locator spares the picker a test of every cell.
  auto * vesselMapper = m_DataNode != nullptr
                          ? dynamic_cast<YetAnotherVesselTreeMapper3D *>(m_DataNode->GetMapper(DataNode::Standard3D))
                          : nullptr;
  if (vesselMapper != nullptr)
  {
    if (vtkAbstractCellLocator * locator = vesselMapper->GetDrawnCellLocator())
    {
      picker->AddLocator(locator);
    }
  }
  // Pick returns 0 when no prop lies under the position within the tolerance.
  if (picker->Pick(m_DisplayPosition[0], m_DisplayPosition[1], 0.0, renderer) == 0)
  {
    this->Fail();
    return;
  }

  auto * pickedMapper = vtkPolyDataMapper::SafeDownCast(picker->GetMapper());
  vtkPolyData * data = pickedMapper != nullptr ? pickedMapper->GetInput() : nullptr;
  // Validation accepts only the poly data drawn by this node's mapper in this renderer, so a pick
  // on any other object in the scene fails.
  if (!this->ValidatePickedPolyData(data))
  {
    this->Fail();
    vemoWarningMacro(<< "Validation of picked vessel tree returned false!");
    return;
  }

  // The vessel id is the "vesselIds" value of the picked cell's first point.
  auto * ids = vtkUnsignedIntArray::SafeDownCast(data->GetPointData()->GetAbstractArray("vesselIds"));
  vtkCell * cell = data->GetCell(picker->GetCellId());
  if (ids == nullptr || cell == nullptr || cell->GetNumberOfPoints() == 0)
  {
    this->Fail();
    return;
  }
  m_PickedVesselId = static_cast<int>(ids->GetValue(cell->GetPointId(0)));
  m_Success = true;
}

bool
VesselTreePicker::ValidatePickedPolyData(vtkPolyData * data) const
{
  if (data == nullptr)
  {
    vemoWarningMacro(<< "data is NULL");
    return false;
  }
  if (m_DataNode == nullptr)
  {
    vemoWarningMacro(<< "DataNode is NULL");
    return false;
  }
  auto * mapper = dynamic_cast<YetAnotherVesselTreeMapper3D *>(m_DataNode->GetMapper(DataNode::Standard3D));
  if (mapper == nullptr)
  {
    vemoWarningMacro(<< "vessel tree has an unsupported 3d mapper associated!");
    return false;
  }
  auto * actor = vtkActor::SafeDownCast(mapper->GetVtkProp(m_PropRenderer));
  if (actor == nullptr)
  {
    vemoWarningMacro(<< "vessel tree mapper doesn't return a vtkActor as prop!");
    return false;
  }
  auto * polyDataMapper = vtkPolyDataMapper::SafeDownCast(actor->GetMapper());
  if (polyDataMapper == nullptr)
  {
    vemoWarningMacro(<< "vessel tree mapper isn't a poly data mapper");
    return false;
  }
  // Identity of the poly data object, not equality of its contents.
  return polyDataMapper->GetInput() == data;
}

void
VesselTreePicker::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  // Prints the base state first, then every setting and the last result.
  Superclass::PrintSelf(os, indent);
  os << indent << "PickingMode: " << m_PickingMode << "\n";
  os << indent << "WorldPosition: " << m_WorldPosition << "\n";
  os << indent << "DisplayPosition: " << m_DisplayPosition << "\n";
  os << indent << "RayStart: " << m_RayStart << "\n";
  os << indent << "RayEnd: " << m_RayEnd << "\n";
  os << indent << "PropRenderer: " << m_PropRenderer.GetPointer() << "\n";
  os << indent << "DataNode: " << m_DataNode << "\n";
  os << indent << "Success: " << m_Success << "\n";
  os << indent << "PickedVesselId: " << m_PickedVesselId << "\n";
}
} // namespace vemo
