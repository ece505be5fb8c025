/*
 * Routes mouse and key events of the multi-widget's render views into the planning modes. Each
 * Start call first ends the running mode without a signal, then sets up its interactor or tool and
 * emits modeChanged. EndMode undoes that setup; it runs from Stop, from the destructor and when
 * the storage removes the mode's node. The event filter, installed on every render widget, hands
 * slice-view landmark drags to the tool manager's dispatcher and catches Delete for the plane
 * tool. It also turns a left press in StartPoint mode into startPointPicked. Widget positions
 * become display pixels counted from the lower left before picking or dispatching.
 */
#include "QvemoPlanningInteraction.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkRenderWindow.h>

#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoImage.h"
#include "vemoInteractionConst.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoVesselTreeData.h"
#include "vemoWorldPointPicker.h"

QvemoPlanningInteraction::QvemoPlanningInteraction(QvemoStdMultiWidget * multiWidget,
                                                   vemo::DataStorage * storage,
                                                   QObject * parent)
  : QObject(parent)
  , m_MultiWidget(multiWidget)
  , m_Storage(storage)
{
  if (m_Storage)
  {
    // The id is kept for unregistering in the destructor; -1 means none was registered.
    m_RemovedObserver = m_Storage->AddNodeRemovedObserver([this](vemo::DataNode * node) { this->NodeRemoved(node); });
  }
  // Tool manager and plane tool are made once and reused by each Landmarks mode; ActivateTool
  // takes the id RegisterTool returns.
  m_ToolManager = vemo::ToolManager::New();
  m_ToolManager->SetDataStorage(m_Storage);
  m_PlaneTool = vemo::DeformPlaneTool::New();
  m_PlaneToolId = m_ToolManager->RegisterTool(m_PlaneTool);
  if (m_MultiWidget)
  {
    // The 3D view's mouse goes through the framework's dispatcher first; what
    // no interactor takes still turns the camera.
    m_Adapter = vemo::RenderWindowInteractorAdapter::New();
    m_Adapter->SetRenderer(m_MultiWidget->GetRenderer(QvemoStdMultiWidget::ThreeD));
    // The plane gets no mapping renderer: fitting the 3D view to the plane
    // on every edit would move the user's camera under the mouse.
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      // Installed on every view, the 3D one included: StartPoint and Landmarks presses there are
      // filtered too.
      m_MultiWidget->GetRenderWidget(v)->installEventFilter(this);
    }
  }
}

QvemoPlanningInteraction::~QvemoPlanningInteraction()
{
  // No modeChanged is emitted while destroying.
  this->EndMode(false);
  if (m_Storage && m_RemovedObserver >= 0)
  {
    m_Storage->RemoveNodeRemovedObserver(m_RemovedObserver);
  }
  if (m_MultiWidget)
  {
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      // m_MultiWidget is a QPointer, null if the multi-widget went first; then there are no
      // filters to remove.
      m_MultiWidget->GetRenderWidget(v)->removeEventFilter(this);
    }
  }
  if (m_Adapter)
  {
    m_Adapter->SetRenderer(nullptr);
  }
}

void
QvemoPlanningInteraction::StartPickingStartPoint()
{
  this->EndMode(false);
  m_Mode = Mode::StartPoint;
  Q_EMIT modeChanged(m_Mode);
}

bool
QvemoPlanningInteraction::StartPickingVessels(vemo::DataNode * treeNode)
{
  // Checked before EndMode, so a refusal leaves the running mode untouched.
  if (treeNode == nullptr || dynamic_cast<vemo::VesselTreeData *>(treeNode->GetData()) == nullptr)
  {
    return false;
  }
  this->EndMode(false);
  m_ModeNode = treeNode;
  // Attached to the node, made the active tree and added to the global interaction; EndMode
  // reverses each of these three steps.
  m_VesselInteractor = vemo::YetAnotherVesselTreeInteractor::New(vemo::VesselSelectionPattern, treeNode);
  m_VesselInteractor->SetUndoController(vemo::UndoController::GetInstance());
  treeNode->SetInteractor(m_VesselInteractor);
  vemo::YetAnotherVesselTreeInteractor::SetActiveVesselTree(treeNode);
  vemo::GlobalInteraction::GetInstance()->AddInteractor(m_VesselInteractor);
  m_Mode = Mode::Vessels;
  Q_EMIT modeChanged(m_Mode);
  return true;
}

bool
QvemoPlanningInteraction::StartPlacingLandmarks(vemo::DataNode * organNode, vemo::DataNode * pointSetNode)
{
  if (organNode == nullptr || pointSetNode == nullptr || dynamic_cast<vemo::Image *>(organNode->GetData()) == nullptr ||
      dynamic_cast<vemo::PointSet *>(pointSetNode->GetData()) == nullptr)
  {
    return false;
  }
  this->EndMode(false);
  m_ModeNode = pointSetNode;
  m_ToolManager->SetReferenceData(organNode);
  m_ToolManager->SetWorkingData(pointSetNode);
  m_ToolManager->ActivateTool(m_PlaneToolId);
  m_Mode = Mode::Landmarks;
  Q_EMIT modeChanged(m_Mode);
  return true;
}

void
QvemoPlanningInteraction::Stop()
{
  this->EndMode(true);
}

void
QvemoPlanningInteraction::EndMode(bool notify)
{
  // With no mode, nothing happens and no signal is emitted, even with notify.
  if (m_Mode == Mode::None)
  {
    return;
  }
  if (m_VesselInteractor)
  {
    vemo::GlobalInteraction::GetInstance()->RemoveInteractor(m_VesselInteractor);
    // Cleared only while still this mode's tree, so a tree made active elsewhere stays active.
    if (vemo::YetAnotherVesselTreeInteractor::GetActiveVesselTree() == m_ModeNode.GetPointer())
    {
      vemo::YetAnotherVesselTreeInteractor::SetActiveVesselTree(nullptr);
    }
    if (m_ModeNode && m_ModeNode->GetInteractor() == m_VesselInteractor.GetPointer())
    {
      m_ModeNode->SetInteractor(nullptr);
    }
    m_VesselInteractor = nullptr;
  }
  if (m_Mode == Mode::Landmarks)
  {
    // A slice drag in progress is dropped with the mode.
    m_SliceDragView = -1;
    m_ToolManager->ActivateTool(-1);
    // The cast picks the DataNode overload for a null argument.
    m_ToolManager->SetWorkingData(static_cast<vemo::DataNode *>(nullptr));
    m_ToolManager->SetReferenceData(static_cast<vemo::DataNode *>(nullptr));
  }
  m_ModeNode = nullptr;
  m_Mode = Mode::None;
  if (notify)
  {
    Q_EMIT modeChanged(m_Mode);
  }
}

void
QvemoPlanningInteraction::NodeRemoved(vemo::DataNode * node)
{
  if (node != nullptr && node == m_ModeNode.GetPointer())
  {
    // Notifies, so listeners learn that the mode ended with its node.
    this->EndMode(true);
  }
}

int
QvemoPlanningInteraction::ViewOf(const QObject * widget) const
{
  // Without a multi-widget the loop does not run and the result is -1.
  for (int v = 0; m_MultiWidget && v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    if (m_MultiWidget->GetRenderWidget(v) == widget)
    {
      return v;
    }
  }
  return -1;
}

bool
QvemoPlanningInteraction::SendToPointTool(int view, QMouseEvent * mouse)
{
  // Any other event type, in practice a drag's move, is sent as a move.
  vemo::Event::Type type = vemo::Event::MouseMove;
  switch (mouse->type())
  {
    case QEvent::MouseButtonPress:
      type = vemo::Event::MouseButtonPress;
      break;
    case QEvent::MouseButtonRelease:
      type = vemo::Event::MouseButtonRelease;
      break;
    default:
      break;
  }
  vemo::Point3D world;
  vemo::GlobalInteraction * dispatcher = m_ToolManager->GetGlobalInteraction();
  // Where the slice gives no point under the mouse, nothing is sent and false lets the press move
  // the crosshair.
  if (dispatcher == nullptr || !m_MultiWidget->GetWorldPointAt(view, mouse->pos().x(), mouse->pos().y(), world))
  {
    return false;
  }
  // As the 3D view's adapter sends them: display pixels from the lower left,
  // the modifiers and the buttons held during the event.
  QVTKOpenGLNativeWidget * widget = m_MultiWidget->GetRenderWidget(view);
  const double ratio = widget->devicePixelRatioF();
  vemo::Point2D display;
  display[0] = mouse->pos().x() * ratio;
  // The window size is in device pixels. For a widget 400 pixels tall at ratio 2, the window is
  // 800 high, and mouse y 10 gives display y 800 − 1 − 20 = 779.
  display[1] = m_MultiWidget->GetRenderWindow(view)->GetSize()[1] - 1 - mouse->pos().y() * ratio;
  // The left button is always in the state, because only left-button presses, drags and releases
  // arrive here.
  int state = vemo::Event::LeftButton;
  if ((mouse->modifiers() & Qt::ShiftModifier) != 0)
  {
    state |= vemo::Event::ShiftButton;
  }
  if ((mouse->modifiers() & Qt::ControlModifier) != 0)
  {
    state |= vemo::Event::ControlButton;
  }
  if ((mouse->modifiers() & Qt::AltModifier) != 0)
  {
    state |= vemo::Event::AltButton;
  }
  // A move names no changed button, while the state still says the left one is held.
  const int button = type == vemo::Event::MouseMove ? vemo::Event::NoButton : vemo::Event::LeftButton;
  return dispatcher->HandleEvent(
    vemo::DisplayPositionEvent(m_MultiWidget->GetRenderer(view), type, button, state, display, world, true));
}

bool
QvemoPlanningInteraction::FilterSliceLandmarkEvent(int view, QEvent * event)
{
  // Shift and a click adds a point on the slice, a press on a point and a
  // drag move it along the slice; other presses move the crosshair as always.
  auto * mouse = static_cast<QMouseEvent *>(event);
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
      if (mouse->button() != Qt::LeftButton)
      {
        return false;
      }
      if (this->SendToPointTool(view, mouse))
      {
        // A Shift press adds a point and starts no drag; a plain press the tool took starts a drag
        // in this view. Focus lets Delete reach this view's filter.
        m_SliceDragView = (mouse->modifiers() & Qt::ShiftModifier) != 0 ? -1 : view;
        m_MultiWidget->GetRenderWidget(view)->setFocus();
        return true;
      }
      return false;
    case QEvent::MouseMove:
      // Moves in other views, or without the left button held, pass to the view.
      if (m_SliceDragView != view || (mouse->buttons() & Qt::LeftButton) == 0)
      {
        return false;
      }
      // Swallowed even when the tool declines it, so the crosshair does not follow a drag.
      this->SendToPointTool(view, mouse);
      return true;
    case QEvent::MouseButtonRelease:
      if (m_SliceDragView != view || mouse->button() != Qt::LeftButton)
      {
        return false;
      }
      this->SendToPointTool(view, mouse);
      m_SliceDragView = -1;
      return true;
    default:
      return false;
  }
}

bool
QvemoPlanningInteraction::eventFilter(QObject * watched, QEvent * event)
{
  if (m_Mode == Mode::Landmarks && m_MultiWidget &&
      (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
       event->type() == QEvent::MouseButtonRelease))
  {
    const int view = this->ViewOf(watched);
    // 3D view events, and slice events the tool does not take, go on to the checks below.
    if (view >= 0 && view != QvemoStdMultiWidget::ThreeD && this->FilterSliceLandmarkEvent(view, event))
    {
      return true;
    }
  }
  if (m_Mode == Mode::Landmarks && m_MultiWidget && event->type() == QEvent::KeyPress)
  {
    // Delete removes the selected point in a slice view as in the 3D view
    // (whose keys reach the tool through the framework's dispatcher).
    const int view = this->ViewOf(watched);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // The key is swallowed only when a point was deleted; otherwise it reaches the view.
    if (view >= 0 && view != QvemoStdMultiWidget::ThreeD && (key == Qt::Key_Delete || key == Qt::Key_Backspace) &&
        m_PlaneTool->DeleteSelectedPoint(m_MultiWidget->GetRenderer(view)))
    {
      return true;
    }
  }
  // Anything but a left press in a running mode passes unchanged.
  if (m_Mode == Mode::None || event->type() != QEvent::MouseButtonPress || !m_MultiWidget)
  {
    return QObject::eventFilter(watched, event);
  }
  auto * mouse = static_cast<QMouseEvent *>(event);
  if (mouse->button() != Qt::LeftButton)
  {
    return QObject::eventFilter(watched, event);
  }
  if (m_Mode == Mode::Landmarks)
  {
    // A landmark belongs on the organ: Shift and a click where nothing is
    // drawn in the 3D view would put one in thin air, on the camera's focal
    // plane, so that click is dropped.
    const bool adds = (mouse->modifiers() & Qt::ShiftModifier) != 0;
    vemo::Point3D world;
    if (adds && watched == m_MultiWidget->GetRenderWidget(QvemoStdMultiWidget::ThreeD) &&
        !this->PickDrawn(mouse->pos(), world))
    {
      // Swallowing the press keeps it from the dispatcher, so no point is placed and the view does
      // not turn.
      return true;
    }
    return QObject::eventFilter(watched, event);
  }
  // In Vessels mode the interactor in the global interaction takes the press; the filter passes it
  // on.
  if (m_Mode != Mode::StartPoint)
  {
    return QObject::eventFilter(watched, event);
  }
  const int view = this->ViewOf(watched);
  vemo::Point3D world;
  if (view == QvemoStdMultiWidget::ThreeD)
  {
    if (!this->PickDrawn(mouse->pos(), world))
    {
      return true; // Nothing drawn there: no start point, and no turn either.
    }
  }
  else if (view < 0 || !m_MultiWidget->GetWorldPointAt(view, mouse->pos().x(), mouse->pos().y(), world))
  {
    // A press outside the views, or where the slice gives no point, passes on and StartPoint mode
    // stays active.
    return QObject::eventFilter(watched, event);
  }
  // Ending first means receivers see Mode::None, and modeChanged reaches them before
  // startPointPicked.
  this->EndMode(true);
  Q_EMIT startPointPicked(world[0], world[1], world[2]);
  // A slice view also moves its crosshair to the point.
  return view == QvemoStdMultiWidget::ThreeD;
}

bool
QvemoPlanningInteraction::PickDrawn(const QPoint & position, vemo::Point3D & world) const
{
  // The surface drawn under the mouse, from the depth of the last drawing.
  const int view = QvemoStdMultiWidget::ThreeD;
  QVTKOpenGLNativeWidget * widget = m_MultiWidget->GetRenderWidget(view);
  const double ratio = widget->devicePixelRatioF();
  const int * size = m_MultiWidget->GetRenderWindow(view)->GetSize();
  vemo::Point2D display;
  display[0] = position.x() * ratio;
  // The same flip as in SendToPointTool: Qt counts y from the top, the display from the bottom.
  display[1] = size[1] - 1 - position.y() * ratio;
  return vemo::WorldPointPicker::Pick(m_MultiWidget->GetRenderer(view), display, world);
}
