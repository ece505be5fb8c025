#ifndef vemoPointSetTool_h
#define vemoPointSetTool_h

#include "vemoBaseRenderer.h"
#include "vemoPointSet.h"
#include "vemoTool.h"

namespace vemo
{
class DisplayPositionEvent;

/** Edits the tool manager's working point set with the mouse: a press picks
 * the nearest point within 7 mm (in a 3D view also a point whose drawn
 * sphere, or the 3 pixels around it, is under the mouse) and selects it, and
 * a drag moves it; a Shift press adds a point at the smallest free index, the
 * Delete (or BackSpace) key removes the selected point. A press away from
 * every point changes nothing and is not handled, so the view takes it (a 3D
 * view turns, a slice view moves its crosshair).
 *
 * A drag in a slice view moves the point parallel to the slice, keeping its
 * distance from it; a drag in a 3D view puts it on the drawn surface under
 * the mouse, or, where nothing is drawn, keeps its depth on the screen. The
 * whole drag is one undoable step, recorded at the release (or at the next
 * press when the release went elsewhere).
 *
 * Takes the pattern name and the largest number of points. Works on the
 * point set of the manager's first working node, at the time step of the
 * renderer that sent the event, through point operations (200 insert, 300
 * move, 400 remove, 700 select, 800 deselect) that the interactor records as
 * undoable steps (a drag's single moves are not). Drags are followed only in the renderer and mapper slot of
 * the press. Refuses nothing: without a working point set, or with events
 * that carry no world position, the actions do nothing and return false. */
class PointSetTool : public Tool
{
public:
  vemoClassMacro(PointSetTool, Tool);
  /** A tool of the pattern "PressMoveReleaseAndPointSetting" that keeps at
   * most `maximumNumberOfPoints` points. */
  static Pointer
  New(int maximumNumberOfPoints);

  const char *
  GetName() const override
  {
    return "Point set";
  }

  /** The index of the point being dragged; -1 when none is. */
  int
  GetSelectedPointIndex() const
  {
    return m_SelectedPointIndex;
  }
  int
  GetMaximumNumberOfPoints() const
  {
    return m_MaximumNumberOfPoints;
  }

  /** Selects the point after (before) the selected one in index order by a
   * synthetic press and release at its position, sent in the renderer through
   * the tool manager's event dispatcher. False when there is no such point. */
  bool
  GotoNextPoint(BaseRenderer * renderer);
  bool
  GotoPreviousPoint(BaseRenderer * renderer);
  /** Removes the selected point at the renderer's time step. */
  bool
  DeleteSelectedPoint(BaseRenderer * renderer);

protected:
  PointSetTool(const std::string & patternName, int maximumNumberOfPoints);
  ~PointSetTool() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

  /** The actions (ActionIds::PrimaryButtonPressed ... DeletePoint); each
   * returns true when it changed something. */
  virtual bool
  OnMousePressed(Action * action, const StateEvent * stateEvent);
  virtual bool
  OnMouseMoved(Action * action, const StateEvent * stateEvent);
  virtual bool
  OnMouseReleased(Action * action, const StateEvent * stateEvent);
  virtual bool
  OnAddPoint(Action * action, const StateEvent * stateEvent);
  virtual bool
  OnRemovePoint(Action * action, const StateEvent * stateEvent);

  /** Deselects `oldIndex` and selects `newIndex` (either may be -1), then
   * asks for an update of all windows. True when a selection changed. */
  bool
  HighlightPoint(PointSet * pointSet, int oldIndex, int newIndex, unsigned int timeStep);
  /** Moves the point to the position. */
  void
  MoveToPoint(PointSet * pointSet, int index, const Point3D & position, unsigned int timeStep);
  /** The smallest index not in use, counting up from 0. */
  static int
  GetFreePointSetIndex(const PointSet * pointSet, unsigned int timeStep);
  /** The existing index after (`forward`) or before `index` in index order
   * (from no index, -1: the first or the last); -1 when there is none. */
  static int
  GetNextPointSetIndex(const PointSet * pointSet, int index, bool forward, unsigned int timeStep);
  /** Removes the selected point; true when there was one. */
  bool
  DeleteSelectedPoint(PointSet * pointSet, unsigned int timeStep);

  /** The renderer (may be null) and time step of the event. */
  static BaseRenderer *
  Sender(const StateEvent * stateEvent);
  static unsigned int
  TimeStep(const StateEvent * stateEvent);
  static const DisplayPositionEvent *
  PositionEvent(const StateEvent * stateEvent);
  /** True for events from the renderer and mapper slot remembered at the
   * last press or add. */
  bool
  FromInteractionRenderer(const StateEvent * stateEvent) const;

private:
  void
  RememberRenderer(const StateEvent * stateEvent);
  /** The point whose drawn sphere lies under the mouse in a 3D view (the
   * nearest on the screen); -1 for none or another view. */
  int
  SearchPointOnScreen(const PointSet * pointSet, const DisplayPositionEvent * event, unsigned int timeStep) const;
  /** Ends the drag of the selected point, recording it as one step when it moved. */
  void
  FinishDrag(PointSet * pointSet, unsigned int timeStep);
  bool
  GotoNeighbourPoint(BaseRenderer * renderer, bool forward);
  /** Sends the point operation (and its undo) through the interactor. */
  void
  Send(PointSet * pointSet,
       PointOperationType type,
       int index,
       const Point3D & position,
       unsigned int timeStep,
       PointOperationType undoType,
       const Point3D & undoPosition,
       const std::string & description);

  int m_MaximumNumberOfPoints;
  BaseRenderer * m_InteractionRenderer = nullptr;
  // Only compared with the sender of later events, never dereferenced.
  int m_InteractionMapperId = 0;
  int m_SelectedPointIndex = -1;
  /** Where the dragged point was at the press, and whether it moved since. */
  Point3D m_DragStart;
  bool m_Dragged = false;
};
} // namespace vemo

#endif
