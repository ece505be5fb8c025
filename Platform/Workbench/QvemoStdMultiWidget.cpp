/*
 * Shows one data storage in four views: axial, sagittal and coronal slice views plus a 3D view,
 * each a View bundling a Qt VTK widget, its render window and a framework renderer. One crosshair
 * point, m_Crosshair, picks the slice of every slice view, and UpdateCrosshairProps turns the
 * current planes into coloured lines over the slice views and plane outlines in the 3D view.
 * Drawing goes through RequestRender, which merges requests into one zero-time timer, and through
 * a poll timer that lets the data monitor mark changed views and then draws only those. Before any
 * window draws, its StartEvent observer runs PrepareView to refresh the texts and clipping range.
 * Mouse and keys of the slice views arrive in eventFilter: left drag moves the crosshair, right
 * drag changes the grey-value window of the topmost grey image, and wheel or arrow keys scroll
 * slices.
 */
#include "QvemoStdMultiWidget.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkActor.h>
#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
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
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include "vemoCameraController.h"
#include "vemoImage.h"
#include "vemoImageVtkMapper2D.h"
#include "vemoLevelWindowProperty.h"
#include "vemoLookupTableProperty.h"
#include "vemoPatientInfo.h"
#include "vemoRenderingManager.h"
#include "vemoSliceNavigationController.h"
#include "vemoTimeGeometry.h"

namespace
{
/** Colours of the three slice planes: axial, sagittal, coronal. */
constexpr double PlaneColours[3][3] = { { 1.0, 0.0, 0.0 }, { 0.0, 1.0, 0.0 }, { 0.0, 0.3, 1.0 } };

// Indexed by view number; used as widget object names, renderer names and the prefix of the tool
// bar and button object names, e.g. "stdmulti.axial.reset".
const char * const ViewNames[QvemoStdMultiWidget::NumberOfViews] = { "stdmulti.axial",
                                                                     "stdmulti.sagittal",
                                                                     "stdmulti.coronal",
                                                                     "stdmulti.3d" };

// Slice view v looks along Orientations[v]; the coronal view uses the Frontal orientation.
constexpr vemo::PlaneGeometry::PlaneOrientation Orientations[3] = { vemo::PlaneGeometry::Axial,
                                                                    vemo::PlaneGeometry::Sagittal,
                                                                    vemo::PlaneGeometry::Frontal };

// The actor reads the poly data through its mapper, so SetPolyline can later replace the lines
// without building a new actor; lighting is off so the colour stays flat, and picking is off so it
// never hides the data from picks.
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

/** A text drawn over a view in the overlay colour, placed in display pixels. */
vtkSmartPointer<vtkTextActor>
MakeText(int size, bool bold, int horizontal, int vertical)
{
  auto text = vtkSmartPointer<vtkTextActor>::New();
  vtkTextProperty * property = text->GetTextProperty();
  property->SetFontFamilyToArial();
  property->SetFontSize(size);
  property->SetBold(bold ? 1 : 0);
  property->SetShadow(1);
  property->SetColor(QvemoStdMultiWidget::OverlayTextColour[0],
                     QvemoStdMultiWidget::OverlayTextColour[1],
                     QvemoStdMultiWidget::OverlayTextColour[2]);
  property->SetJustification(horizontal);
  property->SetVerticalJustification(vertical);
  // SetDisplayPosition then places the text in window pixels, counted from the bottom left corner.
  text->GetPositionCoordinate()->SetCoordinateSystemToDisplay();
  text->PickableOff();
  return text;
}

/** The patient-axis letters of a world direction (LPS): the axes with a
 * component of at least 0.3, the largest first. */
QString
LettersOf(const double direction[3])
{
  // Example: direction (0.8, -0.5, 0.1) sorts the axes as 0, 1, 2; axis 0 gives 'L', axis 1 (0.5,
  // negative) gives 'A', axis 2 falls below 0.3, so the result is "LA". The first axis always
  // yields a letter, and a zero component counts as positive.
  static const char positive[3] = { 'L', 'P', 'S' };
  static const char negative[3] = { 'R', 'A', 'I' };
  std::array<int, 3> axes{ 0, 1, 2 };
  std::sort(
    axes.begin(), axes.end(), [direction](int a, int b) { return std::abs(direction[a]) > std::abs(direction[b]); });
  QString letters;
  for (const int axis : axes)
  {
    if (letters.isEmpty() || std::abs(direction[axis]) >= 0.3)
    {
      letters += QChar(direction[axis] >= 0.0 ? positive[axis] : negative[axis]);
    }
  }
  return letters;
}

/** A number as the views show it: whole numbers without decimals. */
QString
Number(double value)
{
  // Example: 39.97 lies within 0.05 of 40 and shows as "40"; 39.9 shows as "39.9".
  return std::abs(value - std::round(value)) < 0.05 ? QString::number(std::llround(value))
                                                    : QString::number(value, 'f', 1);
}

/** The image's smallest and largest voxel of time step 0. */
std::pair<double, double>
ValueRange(const vemo::Image * image)
{
  // The lambda is called with a value of the image's pixel type, so T is that type; the whole
  // first volume is scanned, which costs time linear in the voxel count.
  const std::size_t count = image->GetNumberOfVoxelsPerVolume();
  return vemo::DispatchPixelType(image->GetPixelType(),
                                 [&](auto zero)
                                 {
                                   using T = decltype(zero);
                                   const T * voxels = static_cast<const T *>(image->GetVolumeData(0));
                                   if (voxels == nullptr || count == 0)
                                   {
                                     // No data or no voxels gives the range 0 to 1.
                                     return std::pair<double, double>(0.0, 1.0);
                                   }
                                   const auto [lowest, highest] = std::minmax_element(voxels, voxels + count);
                                   return std::pair<double, double>(static_cast<double>(*lowest),
                                                                    static_cast<double>(*highest));
                                 });
}

/** Replaces the poly data's lines by a polyline through the points (closed when asked). */
void
SetPolyline(vtkPolyData * data, const std::vector<vemo::Point3D> & points, bool closed)
{
  auto coordinates = vtkSmartPointer<vtkPoints>::New();
  auto cells = vtkSmartPointer<vtkCellArray>::New();
  // One cell holds the whole line; a closed line repeats the first point, e.g. four corners give
  // ids 0, 1, 2, 3, 0.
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
  // Fresh point and cell arrays replace the old ones on every call, and Modified makes the mapper
  // read them again at the next drawing.
  data->SetPoints(coordinates);
  data->SetLines(cells);
  data->Modified();
}
} // namespace

// Everything one of the four views owns; the widget is parented to the multi-widget, the rest is
// deleted with the View in the destructor.
struct QvemoStdMultiWidget::View
{
  QVTKOpenGLNativeWidget * widget = nullptr;
  vtkSmartPointer<vtkGenericOpenGLRenderWindow> window;
  vemo::VtkPropRenderer::Pointer renderer;
  /** Slice views: the crosshair, drawn over everything with the same camera. */
  vtkSmartPointer<vtkRenderer> overlay;
  /** Slice views: the lines of the other planes; 3D view: the three outlines. */
  std::array<vtkSmartPointer<vtkPolyData>, 3> lines;
  // actors[p] draws lines[p]; in slice view v the slot v stays null, so loops over actors must
  // check for it.
  std::array<vtkSmartPointer<vtkActor>, 3> actors;
  // Observes the window's StartEvent and calls PrepareView for this view before each drawing.
  vtkSmartPointer<vtkCallbackCommand> startObserver;
  /** Name and patient (top left), slice (bottom left), window (bottom right). */
  vtkSmartPointer<vtkTextActor> title;
  vtkSmartPointer<vtkTextActor> slice;
  vtkSmartPointer<vtkTextActor> levelWindow;
  /** Orientation letters at the left, right, top and bottom edges. */
  std::array<vtkSmartPointer<vtkTextActor>, 4> letters;
  // Child of the view widget, kept in its top right corner by PlaceToolBar.
  QWidget * toolBar = nullptr;
  QToolButton * reset = nullptr;
  QToolButton * maximise = nullptr;
  // Stays null in the 3D view, which has no grey-value menu.
  QToolButton * presets = nullptr;
};

const std::vector<QvemoStdMultiWidget::LevelWindowPreset> &
QvemoStdMultiWidget::GetLevelWindowPresets()
{
  // Built once; the same list fills the menus and is searched by ApplyLevelWindowPreset.
  static const std::vector<LevelWindowPreset> presets = { { "Abdomen", 400.0, 40.0 },
                                                          { "Liver", 150.0, 90.0 },
                                                          { "Bone", 1800.0, 400.0 } };
  return presets;
}

QString
QvemoStdMultiWidget::GetViewName(int view)
{
  static const char * const names[NumberOfViews] = { "Axial", "Sagittal", "Coronal", "3D" };
  // Any number outside 0 to 3 gives an empty name.
  return view >= 0 && view < NumberOfViews ? QString(names[view]) : QString();
}

QvemoStdMultiWidget::QvemoStdMultiWidget(QWidget * parent)
  : QWidget(parent)
{
  // Until InitializeViews or MoveCrosshair runs, the crosshair sits at the world origin.
  m_Crosshair.Fill(0.0);
  auto * layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  // Views are laid out two by two: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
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
    // The renderer picks the 3D mapper slot of each node for the 3D view and the 2D slot for the
    // slice views.
    view->renderer =
      vemo::VtkPropRenderer::New(ViewNames[v], v == ThreeD ? vemo::DataNode::Standard3D : vemo::DataNode::Standard2D);
    view->renderer->SetRenderWindow(view->window);
    view->renderer->GetVtkRenderer()->SetBackground(0.0, 0.0, 0.0);

    // A slice view gets lines for the two other planes; the 3D view, whose number is not 0 to 2,
    // gets all three outlines.
    for (int p = 0; p < 3; ++p)
    {
      if (p == v)
      {
        continue;
      }
      view->lines[p] = vtkSmartPointer<vtkPolyData>::New();
      view->actors[p] = MakeLineActor(view->lines[p], PlaneColours[p], v == ThreeD ? 2.0 : 1.0);
      // Hidden until UpdateCrosshairProps has planes to draw them from.
      view->actors[p]->SetVisibility(0);
    }
    if (v == ThreeD)
    {
      for (const auto & actor : view->actors)
      {
        view->renderer->GetVtkRenderer()->AddViewProp(actor);
      }
      // The 3D view is turned with VTK's trackball interaction.
      auto style = vtkSmartPointer<vtkInteractorStyleTrackballCamera>::New();
      view->window->GetInteractor()->SetInteractorStyle(style);
    }
    else
    {
      // Layer 1 is drawn over layer 0 with the data; sharing the data renderer's camera keeps the
      // world-space crosshair lines on the slice, and the window needs two layers or the overlay
      // would not be drawn.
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

    // One callback serves every window: it finds the view whose window sent the event by comparing
    // the caller, so PrepareView runs whoever started the drawing.
    view->startObserver = vtkSmartPointer<vtkCallbackCommand>::New();
    view->startObserver->SetClientData(this);
    view->startObserver->SetCallback(
      [](vtkObject * caller, unsigned long, void * client, void *)
      {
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

    // Texts over the picture, in the layer above the data.
    vtkRenderer * texts = v == ThreeD ? view->renderer->GetVtkRenderer() : view->overlay.GetPointer();
    view->title = MakeText(14, true, VTK_TEXT_LEFT, VTK_TEXT_TOP);
    texts->AddViewProp(view->title);
    if (v != ThreeD)
    {
      view->slice = MakeText(13, true, VTK_TEXT_LEFT, VTK_TEXT_BOTTOM);
      view->levelWindow = MakeText(13, true, VTK_TEXT_RIGHT, VTK_TEXT_BOTTOM);
      // Order left, right, top, bottom, the same order GetOrientationLetters returns and
      // UpdateTexts places them in.
      view->letters = { MakeText(16, true, VTK_TEXT_LEFT, VTK_TEXT_CENTERED),
                        MakeText(16, true, VTK_TEXT_RIGHT, VTK_TEXT_CENTERED),
                        MakeText(16, true, VTK_TEXT_CENTERED, VTK_TEXT_TOP),
                        MakeText(16, true, VTK_TEXT_CENTERED, VTK_TEXT_BOTTOM) };
      texts->AddViewProp(view->slice);
      texts->AddViewProp(view->levelWindow);
      for (const auto & letter : view->letters)
      {
        texts->AddViewProp(letter);
      }
    }

    // Buttons in the top right corner.
    view->toolBar = new QWidget(view->widget);
    view->toolBar->setObjectName(QString(ViewNames[v]) + ".tools");
    auto * tools = new QHBoxLayout(view->toolBar);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->setSpacing(2);
    // Buttons take no focus, so the keyboard focus stays on the view and its arrow keys keep
    // scrolling slices.
    auto makeButton = [&](const QString & name, const QString & tip)
    {
      auto * button = new QToolButton(view->toolBar);
      button->setObjectName(QString(ViewNames[v]) + "." + name);
      button->setToolTip(tip);
      button->setAutoRaise(false);
      button->setFocusPolicy(Qt::NoFocus);
      button->setFixedSize(24, 22);
      tools->addWidget(button);
      return button;
    };
    if (v != ThreeD)
    {
      // InstantPopup opens the menu on a plain click; the style sheet hides the menu arrow.
      view->presets = makeButton("levelwindow", tr("Grey-value window: presets (or drag with the right button)"));
      view->presets->setText(tr("W/L"));
      view->presets->setFixedSize(36, 22);
      view->presets->setPopupMode(QToolButton::InstantPopup);
      view->presets->setStyleSheet("QToolButton::menu-indicator { image: none; }");
      auto * menu = new QMenu(view->presets);
      for (const LevelWindowPreset & preset : GetLevelWindowPresets())
      {
        // Each action carries the preset name as object name and applies it by name; "Full range"
        // is handled separately by ApplyLevelWindowPreset.
        const QString name = preset.name;
        QAction * action =
          menu->addAction(tr("%1 (W %2, L %3)").arg(name).arg(Number(preset.window)).arg(Number(preset.level)),
                          this,
                          [this, name]() { this->ApplyLevelWindowPreset(name); });
        action->setObjectName(name);
      }
      QAction * full =
        menu->addAction(tr("Full range"), this, [this]() { this->ApplyLevelWindowPreset("Full range"); });
      full->setObjectName("Full range");
      view->presets->setMenu(menu);
    }
    view->reset = makeButton("reset", tr("Fit the view to the data"));
    view->reset->setIcon(this->style()->standardIcon(QStyle::SP_BrowserReload));
    connect(view->reset, &QToolButton::clicked, this, [this, v]() { this->ResetView(v); });
    view->maximise = makeButton("maximise", tr("Show this view alone, or all four views"));
    view->maximise->setIcon(this->style()->standardIcon(QStyle::SP_TitleBarMaxButton));
    connect(
      view->maximise, &QToolButton::clicked, this, [this, v]() { this->SetMaximisedView(m_Maximised == v ? -1 : v); });
    view->toolBar->adjustSize();
    if (v == ThreeD)
    {
      // Only for placing the buttons; VTK's interaction takes everything else.
      view->widget->installEventFilter(this);
    }
  }

  // Views follow the data: changes are seen every PollInterval ms.
  m_Monitor = vemo::DataStorageMonitor::New();
  // Only the patient text is watched here; the view is redrawn only when that text actually
  // changed.
  m_MonitorObserver = m_Monitor->AddNodeChangedObserver(
    [this](vemo::DataNode *)
    {
      const QString patient = QString::fromStdString(vemo::PatientInfo::Of(m_DataStorage.GetPointer()).GetText());
      if (patient != m_PatientText)
      {
        m_PatientText = patient;
        this->RequestRender();
      }
    });
  // Every PollInterval ms the monitor looks for changed data and the views it marked are drawn.
  auto * poll = new QTimer(this);
  poll->setInterval(PollInterval);
  connect(poll,
          &QTimer::timeout,
          this,
          [this]()
          {
            m_Monitor->Poll();
            this->DrawMarkedViews();
          });
  poll->start();
  // The 3D renderer prepares its frames in the background; RenderViews can switch this off for one
  // complete drawing.
  m_Views[ThreeD]->renderer->SetPreparesInBackground(true);
}

QvemoStdMultiWidget::~QvemoStdMultiWidget()
{
  // The monitor and storage observers go first, so no callback reaches the widget while its views
  // are being deleted.
  m_Monitor->RemoveNodeChangedObserver(m_MonitorObserver);
  m_Monitor->SetDataStorage(nullptr);
  if (m_DataStorage)
  {
    m_DataStorage->RemoveNodeAddedObserver(m_AddedObserver);
  }
  for (View * view : m_Views)
  {
    // The observer's callback holds a raw pointer to this widget, so it is removed before the View
    // goes.
    view->window->RemoveObserver(view->startObserver);
    view->widget->removeEventFilter(this);
    // The framework renderer goes first, while its window and context still exist.
    view->renderer = nullptr;
    delete view;
  }
}

namespace
{
/** Gives a node without a "layer" one above the highest of the others, when any has one. */
void
LayOnTop(vemo::DataStorage * storage, vemo::DataNode * node)
{
  int layer = 0;
  if (node == nullptr || node->GetIntProperty("layer", layer))
  {
    return;
  }
  bool layered = false;
  int highest = 0;
  const auto nodes = storage->GetAll();
  for (const auto & other : *nodes)
  {
    int otherLayer = 0;
    if (other.GetPointer() != node && other->GetIntProperty("layer", otherLayer))
    {
      highest = layered ? std::max(highest, otherLayer) : otherLayer;
      layered = true;
    }
  }
  // With the highest layer already at the int maximum no layer above it exists, and the node is
  // left without one.
  if (layered && highest < std::numeric_limits<int>::max())
  {
    node->SetIntProperty("layer", std::max(highest + 1, 0));
  }
}
} // namespace

void
QvemoStdMultiWidget::SetDataStorage(vemo::DataStorage * storage)
{
  if (m_DataStorage)
  {
    m_DataStorage->RemoveNodeAddedObserver(m_AddedObserver);
  }
  m_DataStorage = storage;
  if (storage != nullptr)
  {
    // The lambda holds the raw storage pointer; its observer is removed at the next SetDataStorage
    // or in the destructor.
    m_AddedObserver = storage->AddNodeAddedObserver([storage](vemo::DataNode * node) { LayOnTop(storage, node); });
  }
  m_Monitor->SetDataStorage(storage);
  // Read directly, because the monitor's observer only updates the text when a node changes.
  m_PatientText = QString::fromStdString(vemo::PatientInfo::Of(storage).GetText());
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
  // Each view getter gives null for a number outside 0 to 3.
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
QvemoStdMultiWidget::GetVisibleBounds(double bounds[6], const vemo::Image ** largestImage) const
{
  // The slices step through the voxels of the largest visible image; the
  // world bounds of everything visible stand in when there is none.
  const vemo::Image * largest = nullptr;
  std::size_t largestCount = 0;
  vtkMath::UninitializeBounds(bounds);
  if (m_DataStorage.IsNull())
  {
    return false;
  }
  const auto nodes = m_DataStorage->GetAll();
  for (const auto & node : *nodes)
  {
    vemo::BaseData * data = node->GetData();
    if (data == nullptr || !node->IsVisible(nullptr))
    {
      continue;
    }
    const auto * image = dynamic_cast<const vemo::Image *>(data);
    // Only initialised images of three or more dimensions compete; strictly more voxels is needed,
    // so of equal sizes the first one found is kept.
    if (image != nullptr && image->IsInitialized() && image->GetDimension() >= 3 &&
        image->GetNumberOfVoxelsPerVolume() > largestCount)
    {
      largest = image;
      largestCount = image->GetNumberOfVoxelsPerVolume();
    }
    // Bounds come from time step 0 of each data object.
    const vemo::Geometry3D * geometry = data->GetUpdatedGeometry(0);
    if (geometry == nullptr || (image != nullptr && !image->IsInitialized()))
    {
      continue;
    }
    const auto world = geometry->GetWorldBounds();
    // The first contributing object's bounds are copied; later ones widen them axis by axis.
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
  if (largestImage != nullptr)
  {
    *largestImage = largest;
  }
  return vtkMath::AreBoundsInitialized(bounds);
}

bool
QvemoStdMultiWidget::InitializeViews()
{
  double bounds[6];
  const vemo::Image * largest = nullptr;
  if (!this->GetVisibleBounds(bounds, &largest))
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
      // Example: bounds 10 to 13.4 along x give origin 10 and index box -0.5 to 4.5, five voxels
      // centred on indices 0 to 4; a zero extent still gives one voxel, -0.5 to 0.5.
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
    // The direction is set before InitializeView so the slices are cut across the geometry along
    // this view's orientation.
    m_Views[v]->renderer->GetSliceNavigationController()->SetViewDirection(Orientations[v]);
    manager->InitializeView(m_Views[v]->window, sliceGeometry);
  }
  vemo::CameraController * camera = m_Views[ThreeD]->renderer->GetCameraController();
  camera->SetViewBounds({ bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5] });
  camera->SetStandardView(vemo::CameraController::Anterior);
  m_Views[ThreeD]->renderer->SetTimeStep(0);

  // Moving the crosshair selects the middle slice in every slice view.
  this->MoveCrosshair(sliceGeometry->GetGeometry3D(0)->GetCenter());
  return true;
}

void
QvemoStdMultiWidget::SetWidgetPlanesVisibility(bool visible)
{
  // Only the 3D outlines depend on this flag; the lines in the slice views stay.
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
    // Slices are discrete, so the chosen slice may lie off the given point.
    m_Views[v]->renderer->GetSliceNavigationController()->SelectSliceByPoint(position);
  }
  // The crosshair lies where the shown slices cross.
  for (int v = 0; v < 3; ++v)
  {
    if (const vemo::PlaneGeometry * plane = m_Views[v]->renderer->GetCurrentWorldPlaneGeometry())
    {
      // Projecting onto each shown plane in turn moves the point onto the slices; for mutually
      // orthogonal planes this gives their common point exactly.
      m_Crosshair = plane->ProjectPointOntoPlane(m_Crosshair);
    }
  }
  this->UpdateCrosshairProps();
  this->RequestRender();
  // Listeners get the snapped position, not the one asked for.
  Q_EMIT CrosshairMoved(m_Crosshair[0], m_Crosshair[1], m_Crosshair[2]);
}

bool
QvemoStdMultiWidget::ScrollSlice(int view, int steps)
{
  // Only slice views 0 to 2 scroll; the 3D view and other numbers return false.
  if (view < 0 || view >= ThreeD)
  {
    return false;
  }
  vemo::SliceNavigationController * navigation = m_Views[view]->renderer->GetSliceNavigationController();
  // Nothing changes and false is returned when Scroll reports no move.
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
      // The line where two planes cut runs along the cross product of their normals; e.g. normals
      // (0, 0, 1) and (1, 0, 0) give (0, 1, 0). Parallel planes give a near-zero product and no
      // line.
      vemo::Vector3D direction = itk::CrossProduct(planes[v]->GetNormal(), planes[p]->GetNormal());
      if (direction.GetNorm() < 1e-9)
      {
        view->actors[p]->SetVisibility(0);
        continue;
      }
      direction.Normalize();
      double halfLength = 0.0;
      // Half the line is as long as the farthest corner of the view's input geometry from the
      // crosshair, so the line crosses the whole volume wherever the crosshair is.
      for (unsigned int corner = 0; corner < 8; ++corner)
      {
        halfLength = std::max(halfLength, (geometry->GetCornerPoint(corner) - m_Crosshair).GetNorm());
      }
      // Drawn through the crosshair's projection so the line lies within the shown slice.
      const vemo::Point3D onPlane = planes[v]->ProjectPointOntoPlane(m_Crosshair);
      SetPolyline(view->lines[p], { onPlane - direction * halfLength, onPlane + direction * halfLength }, false);
      view->actors[p]->SetVisibility(1);
    }
  }
  // 3D view: the outline of each current plane over its box.
  View * threeD = m_Views[ThreeD];
  for (int p = 0; p < 3; ++p)
  {
    // Outlines are hidden when the widget planes are switched off.
    if (planes[p] == nullptr || !m_WidgetPlanesVisible)
    {
      threeD->actors[p]->SetVisibility(0);
      continue;
    }
    const auto box = planes[p]->GetBounds();
    std::vector<vemo::Point3D> corners;
    // The index pairs pick (min x, min y), (max x, min y), (max x, max y), (min x, max y) of the
    // plane's bounds, and the closed line joins them into a rectangle.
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
  this->UpdateTexts(view);
  v->renderer->PrepareRender();
  if (v->overlay)
  {
    // The crosshair must lie inside the depth range even where no data is drawn.
    double bounds[6];
    double overlayBounds[6];
    v->renderer->GetVtkRenderer()->ComputeVisiblePropBounds(bounds);
    v->overlay->ComputeVisiblePropBounds(overlayBounds);
    // With no data drawn the overlay's bounds alone are used; with both, their union.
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
    // When neither renderer has anything visible the clipping range is left as it is.
    if (vtkMath::AreBoundsInitialized(bounds))
    {
      v->renderer->GetVtkRenderer()->ResetCameraClippingRange(bounds);
    }
  }
}

void
QvemoStdMultiWidget::RequestRender(bool allViews)
{
  m_RenderAllPending = m_RenderAllPending || allViews;
  // Several changes in one pass of the event loop draw once.
  if (m_RenderPending)
  {
    return;
  }
  m_RenderPending = true;
  QTimer::singleShot(0,
                     this,
                     [this]()
                     {
                       // A drawing since the request has shown the changes already.
                       if (!m_RenderPending)
                       {
                         return;
                       }
                       if (m_RenderAllPending)
                       {
                         this->RenderViews();
                         return;
                       }
                       m_RenderPending = false;
                       m_Monitor->Poll();
                       this->DrawMarkedViews();
                     });
}

void
QvemoStdMultiWidget::RenderViews(bool complete)
{
  // Changes of data made until now are drawn here, not once more at the
  // monitor's next look (what its look asks for is drawn here too).
  m_Monitor->Poll();
  m_RenderPending = false;
  m_RenderAllPending = false;
  for (View * view : m_Views)
  {
    if (view->widget->isVisible())
    {
      // With complete set, background preparation is off for this one drawing so the frame is
      // finished at once; the renderer's own setting is restored after.
      const bool background = view->renderer->GetPreparesInBackground();
      view->renderer->SetPreparesInBackground(background && !complete);
      vemo::RenderingManager::GetInstance()->ForceImmediateUpdate(view->window);
      view->renderer->SetPreparesInBackground(background);
    }
  }
}

void
QvemoStdMultiWidget::DrawMarkedViews()
{
  auto * manager = vemo::RenderingManager::GetInstance();
  // Requests made on other threads are taken over first, so they are drawn in this pass too.
  manager->TakeRequestsFromOtherThreads();
  for (View * view : m_Views)
  {
    // Hidden views (another one maximised) keep their mark until shown.
    if (view->widget->isVisible() && manager->IsUpdatePending(view->window))
    {
      manager->ForceImmediateUpdate(view->window);
    }
  }
}

QStringList
QvemoStdMultiWidget::GetOrientationLetters(int view) const
{
  if (view < 0 || view >= ThreeD)
  {
    return {};
  }
  vtkCamera * camera = m_Views[view]->renderer->GetVtkRenderer()->GetActiveCamera();
  double up[3];
  double direction[3];
  camera->GetViewUp(up);
  camera->GetDirectionOfProjection(direction);
  // Screen right is the direction of projection crossed with the view up.
  double right[3];
  // Example: projection (0, 0, 1) and view up (0, -1, 0) give right (1, 0, 0), so the edges read
  // "R", "L", "A", "P".
  vtkMath::Cross(direction, up, right);
  vtkMath::Normalize(right);
  vtkMath::Normalize(up);
  const double left[3] = { -right[0], -right[1], -right[2] };
  const double down[3] = { -up[0], -up[1], -up[2] };
  return { LettersOf(left), LettersOf(right), LettersOf(up), LettersOf(down) };
}

QString
QvemoStdMultiWidget::GetSliceText(int view) const
{
  if (view < 0 || view >= ThreeD)
  {
    return {};
  }
  const vemo::SliceNavigationController * navigation = m_Views[view]->renderer->GetSliceNavigationController();
  // No input geometry or no slices gives an empty text.
  if (navigation->GetInputWorldGeometry() == nullptr || navigation->GetNumberOfSlices() == 0)
  {
    return {};
  }
  // Slices are counted from 1: index 0 of 120 shows as "Slice 1/120".
  return tr("Slice %1/%2").arg(navigation->GetSlice() + 1).arg(navigation->GetNumberOfSlices());
}

QString
QvemoStdMultiWidget::GetPatientText() const
{
  return QString::fromStdString(vemo::PatientInfo::Of(m_DataStorage.GetPointer()).GetText());
}

vemo::DataNode *
QvemoStdMultiWidget::GetLevelWindowNode() const
{
  if (m_DataStorage.IsNull())
  {
    return nullptr;
  }
  vemo::DataNode * found = nullptr;
  int foundLayer = 0;
  const auto nodes = m_DataStorage->GetAll();
  for (const auto & node : *nodes)
  {
    const auto * image = dynamic_cast<const vemo::Image *>(node->GetData());
    bool binary = false;
    const auto * table = dynamic_cast<const vemo::LookupTableProperty *>(node->GetProperty("LookupTable"));
    if (image == nullptr || !image->IsInitialized() || !node->IsVisible(nullptr) ||
        (node->GetBoolProperty("binary", binary) && binary) || (table != nullptr && table->GetLookupTable() != nullptr))
    {
      continue;
    }
    int layer = 0;
    node->GetIntProperty("layer", layer);
    // Of equal layers the later node is drawn on top.
    if (found == nullptr || layer >= foundLayer)
    {
      found = node;
      foundLayer = layer;
    }
  }
  return found;
}

namespace
{
/** The image's value range, found again only when the image changed: the
 * texts of every slice view ask for it at each drawing, and a pass over a
 * large CT takes longer than a frame. */
std::pair<double, double>
CachedValueRange(const vemo::Image * image)
{
  // A single entry shared by every caller: asking for a different image, or for the same image
  // after it changed, scans the voxels again.
  struct Cache
  {
    const vemo::Image * image = nullptr;
    itk::ModifiedTimeType time = 0;
    std::pair<double, double> range{ 0.0, 1.0 };
  };
  // Modified times are unique: another image at the same address differs in its time.
  static Cache cache;
  if (cache.image != image || cache.time != image->GetMTime())
  {
    cache.range = ValueRange(image);
    cache.image = image;
    cache.time = image->GetMTime();
  }
  return cache.range;
}

/** The node's window, made from its image's value range when it has none
 * (the range the slice views' picture uses, once it has been drawn). */
vemo::LevelWindow
LevelWindowOf(vemo::DataNode * node)
{
  if (const auto * property = dynamic_cast<const vemo::LevelWindowProperty *>(node->GetProperty("levelwindow")))
  {
    return property->GetValue();
  }
  if (const auto * mapper = dynamic_cast<const vemo::ImageVtkMapper2D *>(node->GetMapper(vemo::DataNode::Standard2D)))
  {
    return mapper->GetLevelWindow();
  }
  const auto [lowest, highest] = CachedValueRange(static_cast<const vemo::Image *>(node->GetData()));
  vemo::LevelWindow levelWindow;
  levelWindow.SetRangeMinMax(lowest, highest);
  levelWindow.SetWindowBounds(lowest, highest);
  return levelWindow;
}
} // namespace

QString
QvemoStdMultiWidget::GetLevelWindowText() const
{
  vemo::DataNode * node = this->GetLevelWindowNode();
  if (node == nullptr)
  {
    return {};
  }
  const vemo::LevelWindow levelWindow = LevelWindowOf(node);
  return tr("W %1 L %2").arg(Number(levelWindow.GetWindow())).arg(Number(levelWindow.GetLevel()));
}

bool
QvemoStdMultiWidget::SetLevelWindow(double level, double window)
{
  vemo::DataNode * node = this->GetLevelWindowNode();
  if (node == nullptr || !std::isfinite(level) || !std::isfinite(window))
  {
    return false;
  }
  vemo::LevelWindow levelWindow = LevelWindowOf(node);
  const double step = std::max(levelWindow.GetRange(), 1.0) * LevelWindowStepPerPixel;
  levelWindow.SetLevelWindow(level, std::max(std::abs(window), step));
  // A new property replaces the old one, so the node's window no longer follows the mapper or
  // value range.
  node->SetProperty("levelwindow", vemo::LevelWindowProperty::New(levelWindow));
  // Only the views showing the image are drawn again.
  this->RequestRender(false);
  return true;
}

bool
QvemoStdMultiWidget::ApplyLevelWindowPreset(const QString & name)
{
  vemo::DataNode * node = this->GetLevelWindowNode();
  if (node == nullptr)
  {
    return false;
  }
  // Example: values from -1000 to 3000 give level 1000 and window 4000.
  if (name.compare("Full range", Qt::CaseInsensitive) == 0)
  {
    const auto [lowest, highest] = CachedValueRange(static_cast<const vemo::Image *>(node->GetData()));
    return this->SetLevelWindow((lowest + highest) / 2.0, highest - lowest);
  }
  // Names are compared without case; an unknown name changes nothing and returns false.
  for (const LevelWindowPreset & preset : GetLevelWindowPresets())
  {
    if (name.compare(preset.name, Qt::CaseInsensitive) == 0)
    {
      return this->SetLevelWindow(preset.level, preset.window);
    }
  }
  return false;
}

void
QvemoStdMultiWidget::StartLevelWindowDrag(const QPoint & position)
{
  vemo::DataNode * node = this->GetLevelWindowNode();
  m_LevelWindowDrag = node != nullptr;
  if (!m_LevelWindowDrag)
  {
    return;
  }
  const vemo::LevelWindow levelWindow = LevelWindowOf(node);
  m_DragStart = position;
  m_DragLevel = levelWindow.GetLevel();
  m_DragWindow = levelWindow.GetWindow();
  m_DragStep = std::max(levelWindow.GetRange(), 1.0) * LevelWindowStepPerPixel;
}

void
QvemoStdMultiWidget::DragLevelWindow(const QPoint & position)
{
  // Example: a move of 10 pixels right and 5 up (y -5) with step s gives level + 5s and window +
  // 10s.
  const QPoint moved = position - m_DragStart;
  // Right widens the window; up (towards smaller y) raises the level.
  this->SetLevelWindow(m_DragLevel - moved.y() * m_DragStep, m_DragWindow + moved.x() * m_DragStep);
}

void
QvemoStdMultiWidget::UpdateTexts(int view)
{
  View * v = m_Views[view];
  const int * size = v->window->GetSize();
  const int width = size[0];
  const int height = size[1];
  const int margin = 6;
  QString title = GetViewName(view);
  if (!m_PatientText.isEmpty())
  {
    title += "\n" + m_PatientText;
  }
  v->title->SetInput(title.toUtf8().constData());
  v->title->SetDisplayPosition(margin, height - margin);
  if (view == ThreeD)
  {
    return;
  }
  v->slice->SetInput(this->GetSliceText(view).toUtf8().constData());
  v->slice->SetDisplayPosition(margin, margin);
  const QString levelWindow = this->GetLevelWindowText();
  v->levelWindow->SetInput(levelWindow.toUtf8().constData());
  // Presets only for a grey image.
  if (v->presets->isEnabled() == levelWindow.isEmpty())
  {
    v->presets->setEnabled(!levelWindow.isEmpty());
  }
  v->levelWindow->SetDisplayPosition(width - margin, margin);
  const QStringList letters = this->GetOrientationLetters(view);
  const int positions[4][2] = {
    { margin, height / 2 }, { width - margin, height / 2 }, { width / 2, height - margin }, { width / 2, margin }
  };
  for (int edge = 0; edge < 4; ++edge)
  {
    // value() gives an empty string for an edge without a letter.
    v->letters[edge]->SetInput(letters.value(edge).toUtf8().constData());
    v->letters[edge]->SetDisplayPosition(positions[edge][0], positions[edge][1]);
  }
}

void
QvemoStdMultiWidget::PlaceToolBar(int view)
{
  View * v = m_Views[view];
  v->toolBar->adjustSize();
  // Kept 4 pixels from the top right corner, and at x 0 when the view is narrower than the bar;
  // raise keeps it over the render surface.
  v->toolBar->move(std::max(0, v->widget->width() - v->toolBar->width() - 4), 4);
  v->toolBar->raise();
}

void
QvemoStdMultiWidget::ResetView(int view)
{
  // Numbers outside 0 to 3 are ignored.
  if (view < 0 || view >= NumberOfViews)
  {
    return;
  }
  if (view == ThreeD)
  {
    double bounds[6];
    // The 3D camera is fitted to what is visible now; with nothing visible it is left as it is.
    if (this->GetVisibleBounds(bounds, nullptr))
    {
      vemo::CameraController * camera = m_Views[ThreeD]->renderer->GetCameraController();
      camera->SetViewBounds({ bounds[0], bounds[1], bounds[2], bounds[3], bounds[4], bounds[5] });
      camera->SetStandardView(vemo::CameraController::Anterior);
    }
  }
  else
  {
    m_Views[view]->renderer->GetCameraController()->FitToSlice();
  }
  this->RequestRender();
}

void
QvemoStdMultiWidget::SetMaximisedView(int view)
{
  // Any number outside 0 to 3 becomes -1, which shows all four views.
  m_Maximised = view >= 0 && view < NumberOfViews ? view : -1;
  for (int v = 0; v < NumberOfViews; ++v)
  {
    m_Views[v]->widget->setVisible(m_Maximised < 0 || m_Maximised == v);
    m_Views[v]->maximise->setIcon(
      this->style()->standardIcon(m_Maximised == v ? QStyle::SP_TitleBarNormalButton : QStyle::SP_TitleBarMaxButton));
  }
  // Every shown view is drawn at its new size.
  auto * manager = vemo::RenderingManager::GetInstance();
  for (View * v : m_Views)
  {
    // Every window is marked, hidden ones too: DrawMarkedViews skips hidden views but keeps their
    // mark, so they are drawn at their size when shown again.
    manager->RequestUpdate(v->window);
  }
  this->RequestRender();
}

QToolButton *
QvemoStdMultiWidget::GetResetButton(int view) const
{
  return view >= 0 && view < NumberOfViews ? m_Views[view]->reset : nullptr;
}

QToolButton *
QvemoStdMultiWidget::GetMaximiseButton(int view) const
{
  return view >= 0 && view < NumberOfViews ? m_Views[view]->maximise : nullptr;
}

QToolButton *
QvemoStdMultiWidget::GetLevelWindowButton(int view) const
{
  // The 3D view and other numbers give null, as only slice views have the button.
  return view >= 0 && view < ThreeD ? m_Views[view]->presets : nullptr;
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
  // Qt positions are in logical pixels from the top; VTK counts device pixels from the bottom.
  // Example: ratio 2, window height 800, y 100 gives 800 - 1 - 200 = 599.
  renderer->SetDisplayPoint(x * ratio, size[1] - 1 - y * ratio, 0.0);
  renderer->DisplayToWorld();
  double point[4];
  renderer->GetWorldPoint(point);
  // A homogeneous weight of zero has no finite point.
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
  if (view >= 0 && event->type() == QEvent::Resize)
  {
    this->PlaceToolBar(view);
  }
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
        // A left press starts crosshair dragging, and since buttons() already holds the left
        // button the code below moves the crosshair to the pressed point at once; focus goes to
        // the view so its keys arrive here.
        m_Dragging = mouse->button() == Qt::LeftButton;
        m_Views[view]->widget->setFocus();
        if (mouse->button() == Qt::RightButton)
        {
          this->StartLevelWindowDrag(mouse->pos());
        }
      }
      else if (m_LevelWindowDrag && (mouse->buttons() & Qt::RightButton))
      {
        this->DragLevelWindow(mouse->pos());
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
      // Releasing the right button ends the window drag; releasing any other button ends crosshair
      // dragging.
      if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
      {
        m_LevelWindowDrag = false;
      }
      else
      {
        m_Dragging = false;
      }
      return true;
    case QEvent::ContextMenu:
      // The right button drags the grey-value window.
      return true;
    case QEvent::Wheel:
    {
      const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
      if (delta != 0)
      {
        // One slice per wheel event whatever the size of the turn: up scrolls forward, down back.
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
      // Other keys return false and go on to the widget.
      return false;
    }
    case QEvent::Resize:
      // Fitted again once the window has its new size.
      QTimer::singleShot(0,
                         this,
                         [this, view]()
                         {
                           m_Views[view]->renderer->GetCameraController()->FitToSlice();
                           this->RequestRender();
                         });
      // Returning false lets the widget handle the resize itself, so the deferred fit finds the
      // window at its new size.
      return false;
    default:
      return QWidget::eventFilter(watched, event);
  }
}
