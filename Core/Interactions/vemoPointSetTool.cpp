/*
 * Lets the mouse and keys edit the tool manager's working point set. A press takes the nearest
 * point (first by a world search, then in 3D views by its drawn size on screen), selects it and
 * remembers where it started; moves from the same renderer drag it with direct operations, and the
 * release, or the next press if the release went elsewhere, records the whole drag as one move
 * through Send. A shift press inserts a point under a free index while the limit allows, and the
 * delete action removes the selected one. m_SelectedPointIndex, m_Dragged, m_DragStart and the
 * remembered renderer and mapper id carry a gesture from press to release.
 */
#include "vemoPointSetTool.h"

#include <cmath>
#include <iterator>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "vemoDisplayPositionEvent.h"
#include "vemoInteractionConst.h"
#include "vemoRenderingManager.h"
#include "vemoNodePredicateDataType.h"
#include "vemoPlaneGeometry.h"
#include "vemoToolManager.h"

namespace vemo
{
namespace
{
/** Search radius of a press around the points, in millimetres. */
constexpr ScalarType PointSearchDistance = 7.0;
/** A press in a 3D view this many pixels beyond a point's drawn sphere still takes the point. */
constexpr double ScreenSearchPixels = 3.0;
} // namespace

PointSetTool::PointSetTool(const std::string & patternName, int maximumNumberOfPoints)
  : Tool(patternName)
  , m_MaximumNumberOfPoints(maximumNumberOfPoints)
{
  // Each action id is bound to a member through a lambda holding this and the member pointer, so
  // this table alone ties actions to handlers.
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
    this->AddActionFunction(action.id,
                            [this, function](Action * a, const StateEvent * e) { return (this->*function)(a, e); });
  }

  auto preference = NodePredicateDataType::New("PointSet");
  m_WorkingDataPreference = preference.GetPointer();
}

PointSetTool::Pointer
PointSetTool::New(int maximumNumberOfPoints)
{
  Pointer tool = new PointSetTool(PressMoveReleaseAndPointSettingPattern, maximumNumberOfPoints);
  // The raw new starts with a reference count of one and the Pointer adds another; UnRegister
  // drops it back to one, so the returned Pointer is the only owner.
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
  // A missing sender falls back to time step 0.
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
  // The mapper id is compared too, so events of the same renderer after it changed its mapper are
  // not taken for the gesture.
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
  // Every type but OpDESELECTPOINT carries selected true, its undo too: an insert puts the point
  // in selected, and undoing a removal brings it back selected.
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
  // The old point is deselected only when it differs from the new one and still exists; the new
  // one is selected only when it is not already, e.g. old 2 and new 2 already selected send
  // nothing and return false.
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
  // The redraw is asked for even when nothing changed.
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
  // The point map is ordered by index, which gives the neighbours: with indices 0, 2 and 5,
  // forward from 2 gives 5, forward from -1 gives 0 and forward from 5 gives -1; there is no
  // wrapping.
  const PointSet::PointMap & points = pointSet->GetPointMap(timeStep);
  if (forward)
  {
    const auto next = points.upper_bound(index);
    return next != points.end() ? next->first : -1;
  }
  // Backward with no selection starts at the last point, 5 in the example.
  if (index < 0)
  {
    return points.empty() ? -1 : points.rbegin()->first;
  }
  // The point before the first one not below index: backward from 2 gives 0, from 0 gives -1.
  const auto notBelow = points.lower_bound(index);
  return notBelow != points.begin() ? std::prev(notBelow)->first : -1;
}

int
PointSetTool::SearchPointOnScreen(const PointSet * pointSet,
                                  const DisplayPositionEvent * event,
                                  unsigned int timeStep) const
{
  BaseRenderer * renderer = event->GetSender();
  // Only a standard 3D view with a camera can project; slice views find nothing here.
  if (renderer == nullptr || renderer->GetMapperID() != DataNode::Standard3D ||
      !renderer->GetVtkRenderer()->IsActiveCameraCreated())
  {
    return -1;
  }
  // The radius the marks are drawn with (see PointSetVtkMapper).
  float radius = 3.0f;
  if (const DataNode * node = this->GetToolManager()->GetWorkingData(0))
  {
    // The working node's radius for this renderer replaces the 3.0 default.
    node->GetFloatProperty("point radius", radius, renderer);
  }
  vtkRenderer * vtk = renderer->GetVtkRenderer();
  double up[3];
  vtk->GetActiveCamera()->GetViewUp(up);
  const auto toDisplay = [vtk](const double world[3], double display[3])
  {
    vtk->SetWorldPoint(world[0], world[1], world[2], 1.0);
    vtk->WorldToDisplay();
    vtk->GetDisplayPoint(display);
  };
  const Point2D & mouse = event->GetDisplayPosition();
  int found = -1;
  double nearest = 0.0;
  for (const auto & [id, point] : pointSet->GetPointMap(timeStep))
  {
    const double centre[3] = { point.position[0], point.position[1], point.position[2] };
    // A point one radius from the centre along the view-up direction; its projected distance from
    // the projected centre is the mark's radius in pixels.
    const double top[3] = { centre[0] + radius * up[0], centre[1] + radius * up[1], centre[2] + radius * up[2] };
    double c[3];
    double t[3];
    toDisplay(centre, c);
    toDisplay(top, t);
    // On the mark, or within a few pixels of a small one.
    const double reach = std::hypot(t[0] - c[0], t[1] - c[1]) + ScreenSearchPixels;
    const double distance = std::hypot(mouse[0] - c[0], mouse[1] - c[1]);
    // The nearest point within reach wins, and on equal distances the one met first, the lower
    // index, stays. E.g. a mark drawn with a 10 pixel radius is taken by a press up to 13 pixels
    // from its centre.
    if (distance <= reach && (found < 0 || distance < nearest))
    {
      found = id;
      nearest = distance;
    }
  }
  return found;
}

void
PointSetTool::FinishDrag(PointSet * pointSet, unsigned int timeStep)
{
  const int index = m_SelectedPointIndex;
  // Index and flag are reset on every path, so a finished or refused drag never carries into the
  // next gesture.
  m_SelectedPointIndex = -1;
  Point3D now;
  if (index < 0 || !m_Dragged || !pointSet->GetPointIfExists(index, now, timeStep))
  {
    m_Dragged = false;
    return;
  }
  m_Dragged = false;
  // The moves of the drag went straight to the point set; the drag as a whole
  // is the one step that undo takes back.
  this->Send(pointSet, OpMOVE, index, now, timeStep, OpMOVE, m_DragStart, "Move point");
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
  // A drag whose release went elsewhere ends here.
  this->FinishDrag(pointSet, t);
  // In a 3D view a press beside a point on the screen can lie far from it in world space, which
  // the screen search below covers.
  int found = pointSet->SearchPoint(event->GetWorldPosition(), PointSearchDistance, t);
  if (found < 0)
  {
    found = this->SearchPointOnScreen(pointSet, event, t);
  }
  // Remembered even on a miss; m_SelectedPointIndex stays at -1 from FinishDrag, so later moves
  // are still ignored.
  this->RememberRenderer(stateEvent);
  if (found < 0)
  {
    // Not a press on a point: the selection stays, and the press is left to
    // the view (a 3D view turns, a slice view moves its crosshair).
    return false;
  }
  const int selected = pointSet->SearchSelectedPoint(t);
  // The previously selected point loses its selection before the found one gains it.
  this->HighlightPoint(pointSet, selected, found, t);
  m_SelectedPointIndex = found;
  // The position the drag's undo returns to.
  pointSet->GetPointIfExists(found, m_DragStart, t);
  m_Dragged = false;
  return true;
}

bool
PointSetTool::OnMouseMoved(Action *, const StateEvent * stateEvent)
{
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  const DisplayPositionEvent * event = PositionEvent(stateEvent);
  // Moves are taken only after a press on a point and only from the same renderer and mapper.
  if (pointSet == nullptr || event == nullptr || m_SelectedPointIndex < 0 || !this->FromInteractionRenderer(stateEvent))
  {
    return false;
  }
  const unsigned int t = TimeStep(stateEvent);
  Point3D before;
  // A point that no longer exists ends the drag without a move.
  if (!pointSet->GetPointIfExists(m_SelectedPointIndex, before, t))
  {
    m_SelectedPointIndex = -1;
    return false;
  }
  Point3D position = event->GetWorldPosition();
  BaseRenderer * renderer = Sender(stateEvent);
  // E.g. a point 2 mm above the slice, dragged in it, lands at the mouse's projection onto the
  // slice plus 2 mm along the normal.
  if (const PlaneGeometry * plane = renderer != nullptr && renderer->GetMapperID() == DataNode::Standard2D
                                      ? renderer->GetCurrentWorldPlaneGeometry()
                                      : nullptr)
  {
    // In a slice view the point slides parallel to the slice, keeping its
    // distance from it.
    position = plane->ProjectPointOntoPlane(position) + plane->GetNormal() * plane->SignedDistance(before);
  }
  else if (!event->IsOnGeometry() && renderer != nullptr && renderer->GetVtkRenderer()->IsActiveCameraCreated())
  {
    // Off the drawn surfaces a 3D drag keeps the point's depth on the screen.
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    // The point's current display depth is used with the mouse's x and y; DisplayToWorld gives a
    // homogeneous point, divided by its fourth value unless that is 0, when the event's own world
    // position stays.
    vtk->SetWorldPoint(before[0], before[1], before[2], 1.0);
    vtk->WorldToDisplay();
    double display[3];
    vtk->GetDisplayPoint(display);
    vtk->SetDisplayPoint(event->GetDisplayPosition()[0], event->GetDisplayPosition()[1], display[2]);
    vtk->DisplayToWorld();
    double world[4];
    vtk->GetWorldPoint(world);
    if (world[3] != 0.0)
    {
      for (int i = 0; i < 3; ++i)
      {
        position[i] = world[i] / world[3];
      }
    }
  }
  // The point is kept selected while it is dragged.
  PointOperation move(OpMOVE, position, m_SelectedPointIndex, true, t);
  pointSet->ExecuteOperation(&move);
  m_Dragged = true;
  // A moved point changes only the views that draw the point set.
  RenderingManager::GetInstance()->RequestUpdateOfWindowsShowing(this->GetToolManager()->GetWorkingData(0));
  return true;
}

bool
PointSetTool::OnMouseReleased(Action *, const StateEvent * stateEvent)
{
  // A release that ends no drag of this tool is left to others.
  if (!this->FromInteractionRenderer(stateEvent) || m_SelectedPointIndex < 0)
  {
    return false;
  }
  PointSet * pointSet = this->GetToolManager() != nullptr ? this->GetToolManager()->GetWorkingPointSet() : nullptr;
  if (pointSet != nullptr)
  {
    this->FinishDrag(pointSet, TimeStep(stateEvent));
  }
  // Cleared again for the case where there was no working point set to finish with.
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
    // Points are added only while the count at this time step is below the maximum given to New.
    if (pointSet->GetSize(t) < m_MaximumNumberOfPoints)
    {
      const int selected = pointSet->SearchSelectedPoint(t);
      // A new index of -1 only deselects, so the added point becomes the one selected point.
      this->HighlightPoint(pointSet, selected, -1, t);
      const int index = GetFreePointSetIndex(pointSet, t);
      // Undo removes the point again at the same index.
      this->Send(
        pointSet, OpINSERT, index, event->GetWorldPosition(), t, OpREMOVE, event->GetWorldPosition(), "Add point");
      added = true;
    }
  }
  // The redraw is asked for even when nothing was added.
  RenderingManager::GetInstance()->RequestUpdateAll();
  return added;
}

bool
PointSetTool::OnRemovePoint(Action *, const StateEvent * stateEvent)
{
  const Event * event = stateEvent != nullptr ? stateEvent->GetEvent() : nullptr;
  // Only key presses are filtered by key; a non-key event or a missing one that reaches this
  // action goes on to delete.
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
  // Ends any drag of the removed point.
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
  // The global interaction is needed to send the simulated clicks.
  if (pointSet == nullptr || manager->GetGlobalInteraction() == nullptr)
  {
    return false;
  }
  const unsigned int t = renderer != nullptr ? renderer->GetTimeStep() : 0;
  // Starts from the selected point, or from an end when none is selected; no neighbour returns
  // false.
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
  // A press and a release at the point's own world position go through the normal event path, so
  // OnMousePressed's world search selects the point and the release ends the gesture.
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
