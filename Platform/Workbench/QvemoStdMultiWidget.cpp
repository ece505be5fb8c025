#include "QvemoStdMultiWidget.h"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCellArray.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkInteractorStyleTrackballCamera.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "vemoCameraController.h"
#include "vemoImage.h"
#include "vemoRenderingManager.h"
#include "vemoSliceNavigationController.h"
#include "vemoTimeGeometry.h"

namespace
{
/** Colours of the three slice planes: axial, sagittal, coronal. */
constexpr double PlaneColours[3][3] = { { 1.0, 0.0, 0.0 }, { 0.0, 1.0, 0.0 }, { 0.0, 0.3, 1.0 } };

const char * const ViewNames[QvemoStdMultiWidget::NumberOfViews] = { "stdmulti.axial", "stdmulti.sagittal",
                                                                      "stdmulti.coronal", "stdmulti.3d" };

constexpr vemo::PlaneGeometry::PlaneOrientation Orientations[3] = { vemo::PlaneGeometry::Axial,
                                                                     vemo::PlaneGeometry::Sagittal,
                                                                     vemo::PlaneGeometry::Frontal };

vtkSmartPointer<vtkActor>
MakeLineActor(vtkPolyData * lines, const double colour[3], double width)
{
  auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
  mapper->SetInputData(lines);
  auto actor = vtkSmartPointer<vtkActor>::New();
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
  actor->GetProperty()->SetLineWidth(width);
  actor->GetProperty()->LightingOff();
  actor->PickableOff();
  return actor;
}

/** Replaces the poly data's lines by a polyline through the points (closed when asked). */
void
SetPolyline(vtkPolyData * data, const std::vector<vemo::Point3D> & points, bool closed)
{
  auto coordinates = vtkSmartPointer<vtkPoints>::New();
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  cells->InsertNextCell(static_cast<int>(points.size() + (closed ? 1 : 0)));
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    coordinates->InsertNextPoint(points[i][0], points[i][1], points[i][2]);
    cells->InsertCellPoint(static_cast<vtkIdType>(i));
  }
  if (closed)
  {
    cells->InsertCellPoint(0);
  }
  data->SetPoints(coordinates);
  data->SetLines(cells);
  data->Modified();
}
} // namespace

struct QvemoStdMultiWidget::View
{
  QVTKOpenGLNativeWidget * widget = nullptr;
  vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
  vemo::VtkPropRenderer::Pointer renderer;
  /** Slice views: the crosshair, drawn over everything with the same camera. */
  vtkSmartPointer<vtkRenderer> overlay;
  /** Slice views: the lines of the other planes; 3D view: the three outlines. */
  std::array<vtkSmartPointer<vtkPolyData>, 3> lines;
  std::array<vtkSmartPointer<vtkActor>, 3> actors;
  vtkSmartPointer<vtkCallbackCommand> startObserver;
};

QvemoStdMultiWidget::QvemoStdMultiWidget(QWidget * parent)
  : QWidget(parent)
{
  m_Crosshair.Fill(0.0);
  auto * layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  for (int v = 0; v < NumberOfViews; ++v)
  {
    auto * view = new View;
    m_Views[v] = view;
    view->widget = new QVTKOpenGLNativeWidget(this);
    view->widget->setObjectName(ViewNames[v]);
    view->widget->setMinimumSize(64, 64);
    view->widget->setFocusPolicy(Qt::StrongFocus);
    view->window = vtkSmartPointer<vtkGenericOpenGLRenderWindow>::New();
    // Single-sampled drawing gives the same pixels on every run.
    view->window->SetMultiSamples(0);
    view->widget->setRenderWindow(view->window);
    view->renderer = vemo::VtkPropRenderer::New(ViewNames[v], v == ThreeD ? vemo::DataNode::Standard3D
                                                                          : vemo::DataNode::Standard2D);
    view->renderer->SetRenderWindow(view->window);
    view->renderer->GetVtkRenderer()->SetBackground(0.0, 0.0, 0.0);

    for (int p = 0; p < 3; ++p)
    {
      if (p == v)
      {
        continue;
      }
      view->lines[p] = vtkSmartPointer<vtkPolyData>::New();
      view->actors[p] = MakeLineActor(view->lines[p], PlaneColours[p], v == ThreeD ? 2.0 : 1.0);
      view->actors[p]->SetVisibility(0);
    }
    if (v == ThreeD)
    {
      for (const auto & actor : view->actors)
      {
        view->renderer->GetVtkRenderer()->AddViewProp(actor);
      }
      auto style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
      view->window->GetInteractor()->SetInteractorStyle(style);
    }
    else
    {
      view->overlay = vtkSmartPointer<vtkRenderer>::New();
      view->overlay->SetLayer(1);
      view->overlay->InteractiveOff();
      view->overlay->SetActiveCamera(view->renderer->GetVtkRenderer()->GetActiveCamera());
      view->window->SetNumberOfLayers(2);
      view->window->AddRenderer(view->overlay);
      for (const auto & actor : view->actors)
      {
        if (actor)
        {
          view->overlay->AddViewProp(actor);
        }
      }
      // Slice views take mouse and keys here; VTK's interaction stays off.
      view->window->GetInteractor()->SetInteractorStyle(nullptr);
      view->widget->installEventFilter(this);
    }

    view->startObserver = vtkSmartPointer<vtkCallbackCommand>::New();
    view->startObserver->SetClientData(this);
    view->startObserver->SetCallback([](vtkObject * caller, unsigned long, void * client, void *) {
      auto * self = static_cast<QvemoStdMultiWidget *>(client);
      for (int i = 0; i < NumberOfViews; ++i)
      {
        if (self->m_Views[i]->window.GetPointer() == caller)
        {
          self->PrepareView(i);
        }
      }
    });
    view->window->AddObserver(vtkCommand::StartEvent, view->startObserver);
    layout->addWidget(view->widget, v / 2, v % 2);
  }
}

QvemoStdMultiWidget::~QvemoStdMultiWidget()
{
  for (View * view : m_Views)
  {
    view->window->RemoveObserver(view->startObserver);
    view->widget->removeEventFilter(this);
    // The framework renderer goes first, while its window and context still exist.
    view->renderer = nullptr;
    delete view;
  }
}

void
QvemoStdMultiWidget::SetDataStorage(vemo::DataStorage * storage)
{
  m_DataStorage = storage;
  for (View * view : m_Views)
  {
    view->renderer->SetDataStorage(storage);
  }
  this->RequestRender();
}

vemo::DataStorage *
QvemoStdMultiWidget::GetDataStorage() const
{
  return m_DataStorage;
}

vtkRenderWindow *
QvemoStdMultiWidget::GetRenderWindow(int view) const
{
  return view >= 0 && view < NumberOfViews ? m_Views[view]->window.GetPointer() : nullptr;
}

vemo::VtkPropRenderer *
QvemoStdMultiWidget::GetRenderer(int view) const
{
  return view >= 0 && view < NumberOfViews ? m_Views[view]->renderer.GetPointer() : nullptr;
}

QVTKOpenGLNativeWidget *
QvemoStdMultiWidget::GetRenderWidget(int view) const
{
  return view >= 0 && view < NumberOfViews ? m_Views[view]->widget : nullptr;
}

bool
QvemoStdMultiWidget::InitializeViews()
{
  if (m_DataStorage.IsNull())
  {
    return false;
  }
  // The slices step through the voxels of the largest visible image; the
  // world bounds of everything visible stand in when there is none.
  const vemo::Image * largest = nullptr;
  std::size_t largestCount = 0;
  double bounds[6];
  vtkMath::UninitializeBounds(bounds);
  const auto nodes = m_DataStorage->GetAll();
  for (const auto & node : *nodes)
  {
    vemo::BaseData * data = node->GetData();
    if (data == nullptr || !node->IsVisible(nullptr))
    {
      continue;
    }
    const auto * image = dynamic_cast<const vemo::Image *>(data);
    if (image != nullptr && image->IsInitialized() && image->GetDimension() >= 3 &&
        image->GetNumberOfVoxelsPerVolume() > largestCount)
    {
      largest = image;
      largestCount = image->GetNumberOfVoxelsPerVolume();
    }
    const vemo::Geometry3D * geometry = data->GetUpdatedGeometry(0);
    if (geometry == nullptr || (image != nullptr && !image->IsInitialized()))
    {
      continue;
    }
    const auto world = geometry->GetWorldBounds();
    if (!vtkMath::AreBoundsInitialized(bounds))
    {
      std::copy(world.begin(), world.end(), bounds);
      continue;
    }
    for (int axis = 0; axis < 3; ++axis)
    {
      bounds[2 * axis] = std::min(bounds[2 * axis], world[2 * axis]);
      bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], world[2 * axis + 1]);
    }
  }
  if (!vtkMath::AreBoundsInitialized(bounds))
  {
    return false;
  }

  vemo::TimeGeometry::Pointer sliceGeometry;
  if (largest != nullptr)
  {
    sliceGeometry = largest->GetTimeGeometry();
  }
  else
  {
    // A 1 mm grid over the bounds, voxel centres on the grid points.
    auto grid = vemo::Geometry3D::New();
    vemo::Point3D origin;
    vemo::Geometry3D::BoundsArrayType box;
    for (int axis = 0; axis < 3; ++axis)
    {
      origin[axis] = bounds[2 * axis];
      box[2 * axis] = -0.5;
      box[2 * axis + 1] = std::max(1.0, std::ceil(bounds[2 * axis + 1] - bounds[2 * axis]) + 1.0) - 0.5;
    }
    grid->SetOrigin(origin);
    grid->SetBounds(box);
    sliceGeometry = vemo::TimeGeometry::New();
    sliceGeometry->InitializeEvenlyTimed(grid, 1);
  }

  auto * manager = vemo::RenderingManager::GetInstance();
  for (int v = 0; v < 3; ++v)
  {
    m_Views[v]->renderer->GetSliceNavigationController()->SetViewDirection(Orientations[v]);
    manager->InitializeView(m_Views[v]->window, sliceGeometry);
  }
  vemo::CameraController * camera = m_Views[ThreeD]->renderer->GetCameraController();
  camera->SetViewBounds({ bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5] });
  camera->SetStandardView(vemo::CameraController::Anterior);
  m_Views[ThreeD]->renderer->SetTimeStep(0);

  this->MoveCrosshair(sliceGeometry->GetGeometry3D(0)->GetCenter());
  return true;
}

void
QvemoStdMultiWidget::SetWidgetPlanesVisibility(bool visible)
{
  m_WidgetPlanesVisible = visible;
  this->UpdateCrosshairProps();
  this->RequestRender();
}

void
QvemoStdMultiWidget::MoveCrosshair(const vemo::Point3D & position)
{
  m_Crosshair = position;
  for (int v = 0; v < 3; ++v)
  {
    m_Views[v]->renderer->GetSliceNavigationController()->SelectSliceByPoint(position);
  }
  // The crosshair lies where the shown slices cross.
  for (int v = 0; v < 3; ++v)
  {
    if (const vemo::PlaneGeometry * plane = m_Views[v]->renderer->GetCurrentWorldPlaneGeometry())
    {
      m_Crosshair = plane->ProjectPointOntoPlane(m_Crosshair);
    }
  }
  this->UpdateCrosshairProps();
  this->RequestRender();
  Q_EMIT CrosshairMoved(m_Crosshair[0], m_Crosshair[1], m_Crosshair[2]);
}

bool
QvemoStdMultiWidget::ScrollSlice(int view, int steps)
{
  if (view < 0 || view >= ThreeD)
  {
    return false;
  }
  vemo::SliceNavigationController * navigation = m_Views[view]->renderer->GetSliceNavigationController();
  if (!navigation->Scroll(steps))
  {
    return false;
  }
  // The crosshair follows the slice; the other views keep theirs.
  m_Crosshair = navigation->GetCurrentPlaneGeometry()->ProjectPointOntoPlane(m_Crosshair);
  this->UpdateCrosshairProps();
  this->RequestRender();
  Q_EMIT CrosshairMoved(m_Crosshair[0], m_Crosshair[1], m_Crosshair[2]);
  return true;
}

void
QvemoStdMultiWidget::UpdateCrosshairProps()
{
  std::array<const vemo::PlaneGeometry *, 3> planes;
  for (int p = 0; p < 3; ++p)
  {
    planes[p] = m_Views[p]->renderer->GetCurrentWorldPlaneGeometry();
  }
  // Slice view v: a line through the crosshair along the cut of plane p with plane v.
  for (int v = 0; v < 3; ++v)
  {
    const vemo::Geometry3D * geometry = m_Views[v]->renderer->GetSliceNavigationController()->GetInputWorldGeometry();
    for (int p = 0; p < 3; ++p)
    {
      if (p == v)
      {
        continue;
      }
      View * view = m_Views[v];
      if (planes[v] == nullptr || planes[p] == nullptr || geometry == nullptr)
      {
        view->actors[p]->SetVisibility(0);
        continue;
      }
      vemo::Vector3D direction = itk::CrossProduct(planes[v]->GetNormal(), planes[p]->GetNormal());
      if (direction.GetNorm() < 1e-9)
      {
        view->actors[p]->SetVisibility(0);
        continue;
      }
      direction.Normalize();
      double halfLength = 0.0;
      for (unsigned int corner = 0; corner < 8; ++corner)
      {
        halfLength = std::max(halfLength, (geometry->GetCornerPoint(corner) - m_Crosshair).GetNorm());
      }
      const vemo::Point3D onPlane = planes[v]->ProjectPointOntoPlane(m_Crosshair);
      SetPolyline(view->lines[p], { onPlane - direction * halfLength, onPlane + direction * halfLength }, false);
      view->actors[p]->SetVisibility(1);
    }
  }
  // 3D view: the outline of each current plane over its box.
  View * threeD = m_Views[ThreeD];
  for (int p = 0; p < 3; ++p)
  {
    if (planes[p] == nullptr || !m_WidgetPlanesVisible)
    {
      threeD->actors[p]->SetVisibility(0);
      continue;
    }
    const auto box = planes[p]->GetBounds();
    std::vector<vemo::Point3D> corners;
    for (const auto & [i, j] : { std::pair{ 0, 2 }, { 1, 2 }, { 1, 3 }, { 0, 3 } })
    {
      vemo::ContinuousIndex3D index;
      index[0] = box[i];
      index[1] = box[j];
      index[2] = 0.0;
      vemo::Point3D world;
      planes[p]->IndexToWorld(index, world);
      corners.push_back(world);
    }
    SetPolyline(threeD->lines[p], corners, true);
    threeD->actors[p]->SetVisibility(1);
  }
}

void
QvemoStdMultiWidget::PrepareView(int view)
{
  View * v = m_Views[view];
  v->renderer->PrepareRender();
  if (v->overlay)
  {
    // The crosshair must lie inside the depth range even where no data is drawn.
    double bounds[6];
    double overlayBounds[6];
    v->renderer->GetVtkRenderer()->ComputeVisiblePropBounds(bounds);
    v->overlay->ComputeVisiblePropBounds(overlayBounds);
    if (!vtkMath::AreBoundsInitialized(bounds))
    {
      std::copy(overlayBounds, overlayBounds + 6, bounds);
    }
    else if (vtkMath::AreBoundsInitialized(overlayBounds))
    {
      for (int axis = 0; axis < 3; ++axis)
      {
        bounds[2 * axis] = std::min(bounds[2 * axis], overlayBounds[2 * axis]);
        bounds[2 * axis + 1] = std::max(bounds[2 * axis + 1], overlayBounds[2 * axis + 1]);
      }
    }
    if (vtkMath::AreBoundsInitialized(bounds))
    {
      v->renderer->GetVtkRenderer()->ResetCameraClippingRange(bounds);
    }
  }
}

void
QvemoStdMultiWidget::RequestRender()
{
  // Several changes in one pass of the event loop draw once.
  if (m_RenderPending)
  {
    return;
  }
  m_RenderPending = true;
  QTimer::singleShot(0, this, [this]() {
    // A drawing since the request has shown the changes already.
    if (m_RenderPending)
    {
      this->RenderViews();
    }
  });
}

void
QvemoStdMultiWidget::RenderViews()
{
  m_RenderPending = false;
  for (View * view : m_Views)
  {
    if (view->widget->isVisible())
    {
      vemo::RenderingManager::GetInstance()->ForceImmediateUpdate(view->window);
    }
  }
}

bool
QvemoStdMultiWidget::GetWorldPointAt(int view, int x, int y, vemo::Point3D & world) const
{
  if (view < 0 || view >= ThreeD)
  {
    return false;
  }
  const View * v = m_Views[view];
  const vemo::PlaneGeometry * plane = v->renderer->GetCurrentWorldPlaneGeometry();
  if (plane == nullptr)
  {
    return false;
  }
  const double ratio = v->widget->devicePixelRatioF();
  const int * size = v->window->GetSize();
  vtkRenderer * renderer = v->renderer->GetVtkRenderer();
  renderer->SetDisplayPoint(x * ratio, size[1] - 1 - y * ratio, 0.0);
  renderer->DisplayToWorld();
  double point[4];
  renderer->GetWorldPoint(point);
  if (point[3] == 0.0)
  {
    return false;
  }
  vemo::Point3D onScreen;
  for (int r = 0; r < 3; ++r)
  {
    onScreen[r] = point[r] / point[3];
  }
  // The camera looks along the plane's normal: dropping the depth is exact.
  world = plane->ProjectPointOntoPlane(onScreen);
  return true;
}

int
QvemoStdMultiWidget::ViewOf(QObject * widget) const
{
  for (int v = 0; v < NumberOfViews; ++v)
  {
    if (m_Views[v]->widget == widget)
    {
      return v;
    }
  }
  return -1;
}

bool
QvemoStdMultiWidget::eventFilter(QObject * watched, QEvent * event)
{
  const int view = this->ViewOf(watched);
  if (view < 0 || view == ThreeD)
  {
    return QWidget::eventFilter(watched, event);
  }
  switch (event->type())
  {
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    {
      auto * mouse = static_cast<QMouseEvent *>(event);
      if (event->type() == QEvent::MouseButtonPress)
      {
        m_Dragging = mouse->button() == Qt::LeftButton;
        m_Views[view]->widget->setFocus();
      }
      vemo::Point3D world;
      if (m_Dragging && (mouse->buttons() & Qt::LeftButton) &&
          this->GetWorldPointAt(view, mouse->pos().x(), mouse->pos().y(), world))
      {
        this->MoveCrosshair(world);
      }
      return true;
    }
    case QEvent::MouseButtonRelease:
      m_Dragging = false;
      return true;
    case QEvent::Wheel:
    {
      const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
      if (delta != 0)
      {
        this->ScrollSlice(view, delta > 0 ? 1 : -1);
      }
      return true;
    }
    case QEvent::KeyPress:
    {
      const int key = static_cast<QKeyEvent *>(event)->key();
      if (key == Qt::Key_PageUp || key == Qt::Key_Up)
      {
        this->ScrollSlice(view, 1);
        return true;
      }
      if (key == Qt::Key_PageDown || key == Qt::Key_Down)
      {
        this->ScrollSlice(view, -1);
        return true;
      }
      return false;
    }
    case QEvent::Resize:
      // Fitted again once the window has its new size.
      QTimer::singleShot(0, this, [this, view]() {
        m_Views[view]->renderer->GetCameraController()->FitToSlice();
        this->RequestRender();
      });
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}
