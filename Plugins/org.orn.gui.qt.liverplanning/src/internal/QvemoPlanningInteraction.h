#ifndef QvemoPlanningInteraction_h
#define QvemoPlanningInteraction_h

#include <QObject>
#include <QPointer>

class QMouseEvent;

#include "QvemoStdMultiWidget.h"
#include "vemoDataStorage.h"
#include "vemoDeformPlaneTool.h"
#include "vemoRenderWindowInteractorAdapter.h"
#include "vemoToolManager.h"
#include "vemoTypes.h"
#include "vemoYetAnotherVesselTreeInteractor.h"

/** Turns clicks in the four views into the inputs of the planning steps.
 *
 * Takes the multi-widget and the data storage it shows. One mode at a time:
 * - StartPoint: the next left press in a slice view (the point of its slice
 *   plane under the mouse) or on drawn geometry in the 3D view (the point of
 *   the drawn surface) is given as startPointPicked, and the mode ends. The
 *   slice view still moves its crosshair there; the 3D view does not turn.
 * - Vessels: a vessel-selection interactor attached to the chosen vessel tree
 *   node takes the 3D view's left presses (a click selects a vessel, Shift and
 *   a click adds or removes one, a click on nothing clears the selection),
 *   each an undoable step of the framework's undo controller.
 * - Landmarks: the deform-plane tool of a tool manager edits the chosen point
 *   set, with the chosen organ mask as reference. In the 3D view Shift and a
 *   click adds a point on the drawn surface under the mouse (a Shift-click
 *   where nothing is drawn adds none), a press on a point's sphere (or within
 *   7 mm of the point) and a drag moves it over the drawn surface. In a slice
 *   view Shift and a click adds the point of the slice under the mouse, a
 *   press on a point's disc and a drag move it parallel to the slice. The
 *   Delete key removes the selected point in either kind of view. Every
 *   edit is an undoable step; the curved plane below the point-set node
 *   follows every change of the points.
 * Presses the active mode does not take (other buttons, Landmarks presses
 * away from points) reach the views as before: the 3D view turns and records
 * nothing, a slice view moves its crosshair.
 *
 * Refuses (false, mode unchanged) the Vessels mode without a vessel tree
 * node, and the Landmarks mode without an image node and a point-set node.
 * When the node of the running mode leaves the storage, the mode ends.
 * GUI thread only. */
class QvemoPlanningInteraction : public QObject
{
  Q_OBJECT

public:
  enum class Mode
  {
    None,
    StartPoint,
    Vessels,
    Landmarks
  };

  QvemoPlanningInteraction(QvemoStdMultiWidget * multiWidget, vemo::DataStorage * storage, QObject * parent = nullptr);
  ~QvemoPlanningInteraction() override;

  Mode
  GetMode() const
  {
    return m_Mode;
  }

  void
  StartPickingStartPoint();
  bool
  StartPickingVessels(vemo::DataNode * treeNode);
  bool
  StartPlacingLandmarks(vemo::DataNode * organNode, vemo::DataNode * pointSetNode);
  /** Ends the running mode (nothing when there is none). */
  void
  Stop();

  /** The tree node of the Vessels mode, the point-set node of the Landmarks mode, else null. */
  vemo::DataNode *
  GetModeNode() const
  {
    return m_ModeNode;
  }
  vemo::DeformPlaneTool *
  GetPlaneTool() const
  {
    return m_PlaneTool;
  }

Q_SIGNALS:
  void
  startPointPicked(double x, double y, double z);
  void
  modeChanged(QvemoPlanningInteraction::Mode mode);

protected:
  bool
  eventFilter(QObject * watched, QEvent * event) override;

private:
  /** The view index of a render widget, -1 for other objects. */
  int
  ViewOf(const QObject * widget) const;
  /** Landmarks mode in a slice view: hands the left button's presses, drags
   * and releases to the point tool; true when the event was taken. */
  bool
  FilterSliceLandmarkEvent(int view, QEvent * event);
  /** Sends the mouse event of a slice view to the tool manager's dispatcher
   * with the point of the slice under the mouse; true when a tool took it. */
  bool
  SendToPointTool(int view, QMouseEvent * mouse);
  /** The point of the geometry drawn at widget position `position` of the 3D
   * view; false where nothing is drawn. */
  bool
  PickDrawn(const QPoint & position, vemo::Point3D & world) const;
  void
  EndMode(bool notify);
  void
  NodeRemoved(vemo::DataNode * node);

  QPointer<QvemoStdMultiWidget> m_MultiWidget;
  vemo::DataStorage::Pointer m_Storage;
  int m_RemovedObserver = -1;
  Mode m_Mode = Mode::None;
  vemo::DataNode::Pointer m_ModeNode;
  vemo::RenderWindowInteractorAdapter::Pointer m_Adapter;
  vemo::YetAnotherVesselTreeInteractor::Pointer m_VesselInteractor;
  vemo::ToolManager::Pointer m_ToolManager;
  vemo::DeformPlaneTool::Pointer m_PlaneTool;
  int m_PlaneToolId = -1;
  /** The slice view in which a point is being dragged, -1 for none. */
  int m_SliceDragView = -1;
};

#endif
