#include "vemoPointSetTool.h"

#include <iterator>

#include <vtkRenderer.h>

#include "vemoDisplayPositionEvent.h"
#include "vemoInteractionConst.h"
#include "vemoRenderingManager.h"
#include "vemoNodePredicateDataType.h"
#include "vemoToolManager.h"

namespace vemo
{
namespace
{
/** Search radius of a press around the points, in millimetres. */
constexpr ScalarType PointSearchDistance = 7.0;
} // namespace

PointSetTool::PointSetTool(const std::string & patternName, int maximumNumberOfPoints)
  : Tool(patternName)
  , m_MaximumNumberOfPoints(maximumNumberOfPoints)
{
  const struct
  {
    int id;
    bool (PointSetTool::*function)(Action *, const StateEvent *);
  } actions[] = {
    { ActionIds::PrimaryButtonPressed, &PointSetTool::OnMousePressed },
    { ActionIds::MouseMove, &PointSetTool::OnMouseMoved },
    { ActionIds::PrimaryButtonReleased, &PointSetTool::OnMouseReleased },
    { ActionIds::ShiftPrimaryButtonPressed, &PointSetTool::OnAddPoint },
    { ActionIds::DeletePoint, &PointSetTool::OnRemovePoint },
  };
  for (const auto & action : actions)
  {
    const auto function = action.function;
    this->AddActionFunction(action.id, [this, function](Action * a, const StateEvent * e) {
      return (this->*function)(a, e);
    });
  }

  auto preference = NodePredicateDataType::New("PointSet");
  m_WorkingDataPreference = preference.GetPointer();
}

PointSetTool::Pointer
PointSetTool::New(int maximumNumberOfPoints)
{
  Pointer tool = new PointSetTool(PressMoveReleaseAndPointSettingPattern, maximumNumberOfPoints);
  tool->UnRegister();
  return tool;
}

BaseRenderer *
PointSetTool::Sender(const StateEvent * stateEvent)
{
  return stateEvent != nullptr && stateEvent->GetEvent() != nullptr ? stateEvent->GetEvent()->GetSender() : nullptr;
}

unsigned int
PointSetTool::TimeStep(const StateEvent * stateEvent)
{
  const BaseRenderer * renderer = Sender(stateEvent);
  return renderer != nullptr ? renderer->GetTimeStep() : 0;
}

const DisplayPositionEvent *
PointSetTool::PositionEvent(const StateEvent * stateEvent)
{
  return stateEvent != nullptr ? dynamic_cast<const DisplayPositionEvent *>(stateEvent->GetEvent()) : nullptr;
}

void
PointSetTool::RememberRenderer(const StateEvent * stateEvent)
{
  m_InteractionRenderer = Sender(stateEvent);
  m_InteractionMapperId = m_InteractionRenderer != nullptr ? m_InteractionRenderer->GetMapperID() : 0;
}

bool
PointSetTool::FromInteractionRenderer(const StateEvent * stateEvent) const
{
  const BaseRenderer * renderer = Sender(stateEvent);
  const int mapperId = renderer != nullptr ? renderer->GetMapperID() : 0;
  return renderer == m_InteractionRenderer && mapperId == m_InteractionMapperId;
}

void
PointSetTool::Send(PointSet * pointSet,
                   PointOperationType type,
                   int index,
                   const Point3D & position,
                   unsigned int timeStep,
                   PointOperationType undoType,
                   const Point3D & undoPosition,
                   const std::string & description)
{
  const bool selected = type != OpDESELECTPOINT;
  const bool undoSelected = undoType != OpDESELECTPOINT;
  this->ExecuteOperation(pointSet,
                         std::make_unique<PointOperation>(type, position, index, selected, timeStep),
                         std::make_unique<PointOperation>(undoType, undoPosition, index, undoSelected, timeStep),
                         description);
}

bool
PointSetTool::HighlightPoint(PointSet * pointSet, int oldIndex, int newIndex, unsigned int timeStep)
{
  bool changed = false;
  Point3D position;
  if (oldIndex >= 0 && oldIndex != newIndex && pointSet->GetPointIfExists(oldIndex, position, timeStep))
  {
    this->Send(pointSet, OpDESELECTPOINT, oldIndex, position, timeStep, OpSELECTPOINT, position, "Deselect point");
    changed = true;
  }
  if (newIndex >= 0 && pointSet->GetPointIfExists(newIndex, position, timeStep) &&
      !pointSet->GetSelectInfo(newIndex, timeStep))
  {
    this->Send(pointSet, OpSELECTPOINT, newIndex, position, timeStep, OpDESELECTPOINT, position, "Select point");
    changed = true;
  }
  RenderingManager::GetInstance()->RequestUpdateAll();
  return changed;
}

void
PointSetTool::MoveToPoint(PointSet * pointSet, int index, const Point3D & position, unsigned int timeStep)
{
  Point3D before;
  if (!pointSet->GetPointIfExists(index, before, timeStep))
  {
    return;
  }
  this->Send(pointSet, OpMOVE, index, position, timeStep, OpMOVE, before, "Move point");
}

int
PointSetTool::GetFreePointSetIndex(const PointSet * pointSet, unsigned int timeStep)
{
  return pointSet->GetFreeIndex(timeStep);
}

int
PointSetTool::GetNextPointSetIndex(const PointSet * pointSet, int index, bool forward, unsigned int timeStep)
{
  const PointSet::PointMap & points = pointSet->GetPointMap(timeStep);
  if (forward)
  {
    const auto next = points.upper_bound(index);
    return next != points.end() ? next->first : -1;
  }
  if (index < 0)
  {
    return points.empty() ? -1 : points.rbegin()->first;
  }
  const auto notBelow = points.lower_bound(index);
  return notBelow != points.begin() ? std::prev(notBelow)->first : -1;
}

bool
PointSetTool::OnMousePressed(Action *, const StateEvent * stateEvent)
{
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  const DisplayPositionEvent * event = PositionEvent(stateEvent);
  if (pointSet == nullptr || event == nullptr)
  {
    return false;
  }
  const unsigned int t = TimeStep(stateEvent);
  const int found = pointSet->SearchPoint(event->GetWorldPosition(), PointSearchDistance, t);
  const int selected = pointSet->SearchSelectedPoint(t);
  const bool changed = this->HighlightPoint(pointSet, selected, found, t);
  m_SelectedPointIndex = found;
  this->RememberRenderer(stateEvent);
  return changed || found >= 0;
}

bool
PointSetTool::OnMouseMoved(Action *, const StateEvent * stateEvent)
{
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  const DisplayPositionEvent * event = PositionEvent(stateEvent);
  if (pointSet == nullptr || event == nullptr || m_SelectedPointIndex < 0 || !this->FromInteractionRenderer(stateEvent))
  {
    return false;
  }
  this->MoveToPoint(pointSet, m_SelectedPointIndex, event->GetWorldPosition(), TimeStep(stateEvent));
  // A moved point changes only the views that draw the point set.
  RenderingManager::GetInstance()->RequestUpdateOfWindowsShowing(this->GetToolManager()->GetWorkingData(0));
  return true;
}

bool
PointSetTool::OnMouseReleased(Action *, const StateEvent * stateEvent)
{
  if (!this->FromInteractionRenderer(stateEvent) || m_SelectedPointIndex < 0)
  {
    return false;
  }
  m_SelectedPointIndex = -1;
  return true;
}

bool
PointSetTool::OnAddPoint(Action *, const StateEvent * stateEvent)
{
  this->RememberRenderer(stateEvent);
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  const DisplayPositionEvent * event = PositionEvent(stateEvent);
  bool added = false;
  if (pointSet != nullptr && event != nullptr)
  {
    const unsigned int t = TimeStep(stateEvent);
    if (pointSet->GetSize(t) < m_MaximumNumberOfPoints)
    {
      const int selected = pointSet->SearchSelectedPoint(t);
      this->HighlightPoint(pointSet, selected, -1, t);
      const int index = GetFreePointSetIndex(pointSet, t);
      this->Send(pointSet, OpINSERT, index, event->GetWorldPosition(), t, OpREMOVE, event->GetWorldPosition(),
                 "Add point");
      added = true;
    }
  }
  RenderingManager::GetInstance()->RequestUpdateAll();
  return added;
}

bool
PointSetTool::OnRemovePoint(Action *, const StateEvent * stateEvent)
{
  const Event * event = stateEvent != nullptr ? stateEvent->GetEvent() : nullptr;
  if (event != nullptr && event->GetType() == Event::KeyPress && event->GetKey() != "Delete" &&
      event->GetKey() != "BackSpace")
  {
    return false;
  }
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  return pointSet != nullptr && this->DeleteSelectedPoint(pointSet, TimeStep(stateEvent));
}

bool
PointSetTool::DeleteSelectedPoint(PointSet * pointSet, unsigned int timeStep)
{
  const int selected = pointSet->SearchSelectedPoint(timeStep);
  Point3D position;
  if (selected < 0 || !pointSet->GetPointIfExists(selected, position, timeStep))
  {
    return false;
  }
  this->Send(pointSet, OpREMOVE, selected, position, timeStep, OpINSERT, position, "Remove point");
  m_SelectedPointIndex = -1;
  RenderingManager::GetInstance()->RequestUpdateAll();
  return true;
}

bool
PointSetTool::DeleteSelectedPoint(BaseRenderer * renderer)
{
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  return pointSet != nullptr && this->DeleteSelectedPoint(pointSet, renderer != nullptr ? renderer->GetTimeStep() : 0);
}

bool
PointSetTool::GotoNextPoint(BaseRenderer * renderer)
{
  return this->GotoNeighbourPoint(renderer, true);
}

bool
PointSetTool::GotoPreviousPoint(BaseRenderer * renderer)
{
  return this->GotoNeighbourPoint(renderer, false);
}

bool
PointSetTool::GotoNeighbourPoint(BaseRenderer * renderer, bool forward)
{
  ToolManager * manager = this->GetToolManager();
  PointSet * pointSet = manager != nullptr ? manager->GetWorkingPointSet() : nullptr;
  if (pointSet == nullptr || manager->GetGlobalInteraction() == nullptr)
  {
    return false;
  }
  const unsigned int t = renderer != nullptr ? renderer->GetTimeStep() : 0;
  const int next = GetNextPointSetIndex(pointSet, pointSet->SearchSelectedPoint(t), forward, t);
  Point3D world;
  if (next < 0 || !pointSet->GetPointIfExists(next, world, t))
  {
    return false;
  }
  Point2D display;
  display.Fill(0.0);
  // The display position where the point is drawn; a renderer that has
  // drawn nothing yet has no camera to tell it.
  if (renderer != nullptr && renderer->GetVtkRenderer()->IsActiveCameraCreated())
  {
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(world[0], world[1], world[2], 1.0);
    vtk->WorldToDisplay();
    const double * point = vtk->GetDisplayPoint();
    display[0] = point[0];
    display[1] = point[1];
  }
  GlobalInteraction * dispatcher = manager->GetGlobalInteraction();
  dispatcher->HandleEvent(
    DisplayPositionEvent(renderer, Event::MouseButtonPress, Event::LeftButton, Event::LeftButton, display, world));
  dispatcher->HandleEvent(
    DisplayPositionEvent(renderer, Event::MouseButtonRelease, Event::LeftButton, Event::NoButton, display, world));
  return true;
}

void
PointSetTool::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "Maximum number of points: " << m_MaximumNumberOfPoints << "\n";
  os << indent << "Selected point index: " << m_SelectedPointIndex << "\n";
  os << indent << "Interaction renderer: " << m_InteractionRenderer << " (mapper " << m_InteractionMapperId << ")\n";
}
} // namespace vemo
