/*
 * Drives the four linked views (axial, sagittal, coronal, 3D) and the workbench window with real
 * rendering. Pixels of grabbed pictures are checked at the places where the test's own camera
 * projection puts known world points. One QApplication, made by a global environment only when a
 * display exists, serves all tests; each fixture skips without it. The multi-view fixture puts a
 * grey box image, a binary tumour mask and a sphere surface in one storage. Its helpers grab
 * pictures, map world points to widget pixels, match colours within small tolerances and count
 * drawings with render window observers. The window fixture installs and starts the test plug-ins
 * first.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>
#include <QWheelEvent>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <QDockWidget>
#include <QLabel>
#include <QMenu>

#include <QElapsedTimer>
#include <QHeaderView>
#include <QProgressBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeView>

#include <filesystem>
#include <functional>
#include <unistd.h>

#include "QvemoDataManagerView.h"
#include "QvemoFunctionality.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoCameraProjection.h"
#include "vemoPluginFramework.h"
#include "vemoProgressBar.h"
#include "vemoRenderingManager.h"
#include "vemoStatusBar.h"
#include "vemoDicomTestSeries.h"
#include "vemoIOUtil.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
#include "vemoMaskSurfaceVtkMapper3D.h"
#include "vemoPatientInfo.h"
#include "vemoSliceNavigationController.h"
#include "vemoSurface.h"

// The four linked views drawn with a real OpenGL context: they need an X
// display (run under xvfb-run) and skip without one.
namespace vemo
{
namespace
{
using TestCamera::Project;
using Rgb = std::array<int, 3>;

// The scene: a grey box image, a spherical mask inside it and a sphere surface.
constexpr double Spacing[3] = { 2.0, 2.0, 2.5 };
// Voxel centres run from -60 to 58 in x, -50 to 48 in y and -50 to 47.5 in z.
constexpr double Origin[3] = { -60.0, -50.0, -50.0 };
// 60 × 50 × 40 = 120000 voxels, x fastest.
constexpr unsigned int Dims[3] = { 60, 50, 40 };
// With a 12 mm radius the tumour lies well inside the box on every axis.
constexpr double TumourCentre[3] = { 10.0, 6.0, 0.0 };
constexpr double TumourRadius = 12.0;
// Centre of the surface sphere (radius 8), about 52 mm from the tumour centre, so the two never
// overlap.
constexpr double BallCentre[3] = { -30.0, -20.0, 20.0 };

Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// With tumour set, the result is a binary mask: 1 where a voxel centre lies within 12 mm of the
// tumour centre, else 0. Otherwise every voxel is 100. Example: i = 35, j = 28, k = 20 has its
// centre at (10, 6, 0), the tumour centre, and is set to 1.
Image::Pointer
MakeImage(bool tumour)
{
  auto image = Image::New();
  // One byte per voxel, three dimensions, sized by Dims.
  image->Initialize(PixelType(PixelType::UChar), 3, Dims);
  auto * voxels = static_cast<unsigned char *>(image->GetData());
  for (unsigned int k = 0; k < Dims[2]; ++k)
  {
    for (unsigned int j = 0; j < Dims[1]; ++j)
    {
      for (unsigned int i = 0; i < Dims[0]; ++i)
      {
        const double dx = Origin[0] + Spacing[0] * i - TumourCentre[0];
        const double dy = Origin[1] + Spacing[1] * j - TumourCentre[1];
        const double dz = Origin[2] + Spacing[2] * k - TumourCentre[2];
        const bool inside = dx * dx + dy * dy + dz * dz <= TumourRadius * TumourRadius;
        // Linear index with x fastest: i + 60 × (j + 50 × k).
        voxels[i + Dims[0] * (j + Dims[1] * k)] = tumour ? (inside ? 1 : 0) : 100;
      }
    }
  }
  // Origin and spacing must equal those used above for the mask to sit where the tests project it.
  image->SetOrigin(P(Origin[0], Origin[1], Origin[2]));
  Vector3D spacing;
  for (int a = 0; a < 3; ++a)
  {
    spacing[a] = Spacing[a];
  }
  image->SetSpacing(spacing);
  return image;
}

/** One application for all tests, with real OpenGL through the X server
 * whatever the test environment asks for; none without a display. */
class GuiEnvironment : public ::testing::Environment
{
public:
  // Without a display the application is never made, which makes every fixture skip.
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      return;
    }
    // Forces the X platform, whatever the environment asks for.
    qputenv("QT_QPA_PLATFORM", "xcb");
    // The VTK widget's surface format has to be the default before the application and any widget
    // exist.
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    // Static because QApplication keeps references to argc and argv for its whole lifetime.
    static int argc = 1;
    static char name[] = "vemoWorkbenchViewsTest";
    static char * argv[] = { name, nullptr };
    application = std::make_unique<QApplication>(argc, argv);
  }
  void
  TearDown() override
  {
    // The application is destroyed after all tests, while the widgets it served are already gone.
    application.reset();
  }

  static std::unique_ptr<QApplication> application;
};

std::unique_ptr<QApplication> GuiEnvironment::application;
// Registered during static initialisation; the test framework takes ownership of the environment.
const ::testing::Environment * const guiEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);

class StdMultiWidgetTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    storage = DataStorage::New();
    auto body = DataNode::New();
    body->SetName("body");
    body->SetData(MakeImage(false));
    // Range [0, 255] with window bounds [0, 200], that is level 100 and window 200, so the grey
    // voxel value 100 sits at mid grey.
    LevelWindow levelWindow;
    levelWindow.SetRangeMinMax(0, 255);
    levelWindow.SetWindowBounds(0, 200);
    body->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
    storage->Add(body);

    auto tumour = DataNode::New();
    tumour->SetName("tumour");
    tumour->SetData(MakeImage(true));
    // Marked binary and coloured yellow, so it is drawn as a yellow mask over the grey image.
    tumour->SetBoolProperty("binary", true);
    tumour->SetColor(1.0f, 1.0f, 0.0f);
    storage->Add(tumour);

    vtkNew<vtkSphereSource> sphere;
    sphere->SetCenter(BallCentre[0], BallCentre[1], BallCentre[2]);
    sphere->SetRadius(8.0);
    sphere->SetThetaResolution(32);
    sphere->SetPhiResolution(32);
    sphere->Update();
    auto surface = Surface::New();
    surface->SetVtkPolyData(sphere->GetOutput());
    auto ball = DataNode::New();
    ball->SetName("ball");
    ball->SetData(surface);
    ball->SetColor(1.0f, 0.0f, 0.0f);
    storage->Add(ball);

    // The storage is set before showing, and the views are initialised only once the window is
    // exposed; a false return fails the set-up.
    widget = std::make_unique<QvemoStdMultiWidget>();
    widget->resize(800, 640);
    widget->SetDataStorage(storage);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    ASSERT_TRUE(widget->InitializeViews());
  }

  void
  TearDown() override
  {
    // Observers exist only after CountDrawings; they are removed while the widget still exists.
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      if (counters[v] && widget)
      {
        widget->GetRenderWindow(v)->RemoveObserver(counters[v]);
      }
    }
    widget.reset();
  }

  /** Lets the views draw, then grabs the whole widget. */
  QImage
  Grab()
  {
    // Pending events run first, the views are drawn explicitly and events run again before the
    // grab. RGB888 drops alpha so colours compare as plain triples.
    QApplication::processEvents();
    widget->RenderViews();
    QApplication::processEvents();
    QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
    // With VEMO_TEST_PICTURES set, each grab is also saved under the test's name.
    if (const char * folder = std::getenv("VEMO_TEST_PICTURES"))
    {
      picture.save(QString(folder) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png");
    }
    return picture;
  }

  /** Where a world point lies in the grabbed widget, through view `v`'s camera. */
  QPoint
  PixelOf(int v, const Point3D & world)
  {
    // Projects with the render widget's own size, expects the point inside that view, floors to a
    // pixel and maps it into whole-widget coordinates to index the grab.
    QVTKOpenGLNativeWidget * view = widget->GetRenderWidget(v);
    vtkCamera * camera = widget->GetRenderer(v)->GetVtkRenderer()->GetActiveCamera();
    const auto xy = Project(camera, view->width(), view->height(), world);
    EXPECT_GE(xy[0], 0.0);
    EXPECT_GE(xy[1], 0.0);
    EXPECT_LT(xy[0], view->width());
    EXPECT_LT(xy[1], view->height());
    return view->mapTo(widget.get(), QPoint(static_cast<int>(std::floor(xy[0])), static_cast<int>(std::floor(xy[1]))));
  }

  static Rgb
  ColourAt(const QImage & picture, const QPoint & pixel)
  {
    const QColor colour = picture.pixelColor(pixel);
    return { colour.red(), colour.green(), colour.blue() };
  }

  /** True when some pixel within one pixel of `pixel` has the colour (within 8). */
  static bool
  NearbyHasColour(const QImage & picture, const QPoint & pixel, const Rgb & wanted)
  {
    // Searches the 3x3 block around the pixel with a tolerance of 8 per channel: a line one pixel
    // wide may fall next to the floored pixel.
    for (int dy = -1; dy <= 1; ++dy)
    {
      for (int dx = -1; dx <= 1; ++dx)
      {
        const Rgb c = ColourAt(picture, pixel + QPoint(dx, dy));
        if (std::abs(c[0] - wanted[0]) <= 8 && std::abs(c[1] - wanted[1]) <= 8 && std::abs(c[2] - wanted[2]) <= 8)
        {
          return true;
        }
      }
    }
    return false;
  }

  /** Counts the drawings of every view from now on. */
  void
  CountDrawings()
  {
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      drawings[v] = 0;
      // One callback per view whose client data points into drawings. Every StartEvent of the
      // render window, meaning each drawing it begins, adds one. The counters are kept so TearDown
      // can remove them.
      counters[v] = vtkSmartPointer<vtkCallbackCommand>::New();
      counters[v]->SetClientData(&drawings[v]);
      counters[v]->SetCallback([](vtkObject *, unsigned long, void * count, void *) { ++*static_cast<int *>(count); });
      widget->GetRenderWindow(v)->AddObserver(vtkCommand::StartEvent, counters[v]);
    }
  }

  /** Runs the event loop, nothing else, until the view has been drawn more
   * than `before` times (at most `milliseconds`). */
  bool
  WaitForDrawing(int view, int before, int milliseconds = 2000)
  {
    QElapsedTimer clock;
    clock.start();
    // qWait processes events while waiting, so drawings the views schedule themselves can happen;
    // nothing else is asked to draw.
    while (drawings[view] <= before && clock.elapsed() < milliseconds)
    {
      QTest::qWait(10);
    }
    return drawings[view] > before;
  }

  /** The widget's picture as the views were last drawn (no drawing asked for). */
  QImage
  GrabAsDrawn()
  {
    // Unlike Grab, nothing is drawn here, so the picture shows only drawings the views made by
    // themselves.
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
  }

  /** Pixels of the overlay text colour (within 12) in a rectangle of the picture. */
  static int
  TextPixels(const QImage & picture, const QRect & region)
  {
    // The overlay colour is stored as 0..1 fractions and scaled and rounded to 0..255 for
    // comparison.
    const Rgb text{ static_cast<int>(std::lround(255 * QvemoStdMultiWidget::OverlayTextColour[0])),
                    static_cast<int>(std::lround(255 * QvemoStdMultiWidget::OverlayTextColour[1])),
                    static_cast<int>(std::lround(255 * QvemoStdMultiWidget::OverlayTextColour[2])) };
    int count = 0;
    // Regions reaching past the picture are clipped, so edge boxes are safe to pass.
    const QRect inside = region.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
    {
      for (int x = inside.left(); x <= inside.right(); ++x)
      {
        const Rgb c = ColourAt(picture, QPoint(x, y));
        count += std::abs(c[0] - text[0]) <= 12 && std::abs(c[1] - text[1]) <= 12 && std::abs(c[2] - text[2]) <= 12;
      }
    }
    return count;
  }

  /** A view's rectangle in the widget. */
  QRect
  ViewRect(int view)
  {
    QVTKOpenGLNativeWidget * v = widget->GetRenderWidget(view);
    // The view's top-left corner mapped into the widget, with the view's size.
    return QRect(v->mapTo(widget.get(), QPoint(0, 0)), v->size());
  }

  /** The grey of a voxel value under a grey-value window, as the view's
   * 256-entry table gives it. */
  static int
  GreyOf(double value, double level, double window)
  {
    // Maps the window's lower bound to entry 0 and spreads the window over 256 entries. Example:
    // value 100 with level 100 and window 200 gives lower 0 and 100 / 200 × 256 = 128; with level
    // 200 and window 400 it gives 64.
    const double lower = level - window / 2.0;
    const int entry = std::clamp(static_cast<int>(std::floor((value - lower) / window * 256.0)), 0, 255);
    return static_cast<int>(std::lround(entry / 255.0 * 255.0));
  }

  // Drawing counts and their observers, one per view, filled by CountDrawings.
  std::array<int, QvemoStdMultiWidget::NumberOfViews> drawings{};
  std::array<vtkSmartPointer<vtkCallbackCommand>, QvemoStdMultiWidget::NumberOfViews> counters;

  /** The slice of a world coordinate along an image axis, from the grid alone. */
  static unsigned int
  SliceOf(int axis, double coordinate)
  {
    // Nearest slice index. Example: z = 0 gives (0 + 50) / 2.5 = 20, and z = 35 gives 34.
    return static_cast<unsigned int>(std::lround((coordinate - Origin[axis]) / Spacing[axis]));
  }

  DataStorage::Pointer storage;
  std::unique_ptr<QvemoStdMultiWidget> widget;
};

// Slice view directions (screen right and up) for data in patient axes.
struct SliceViewCase
{
  // The world directions that point right and up on each slice view's screen. The axial view has
  // anterior (-y) at the top, matching its letters.
  int view;
  std::array<double, 3> right;
  std::array<double, 3> up;
};
const SliceViewCase SliceViews[] = { { QvemoStdMultiWidget::Axial, { 1, 0, 0 }, { 0, -1, 0 } },
                                     { QvemoStdMultiWidget::Sagittal, { 0, 1, 0 }, { 0, 0, 1 } },
                                     { QvemoStdMultiWidget::Coronal, { 1, 0, 0 }, { 0, 0, 1 } } };

// start + a × right + b × up: a point a millimetres right and b up on a view's screen.
Point3D
Along(const Point3D & start, const std::array<double, 3> & right, double a, const std::array<double, 3> & up, double b)
{
  return P(
    start[0] + a * right[0] + b * up[0], start[1] + a * right[1] + b * up[1], start[2] + a * right[2] + b * up[2]);
}

TEST_F(StdMultiWidgetTest, EveryViewShowsTheDataAtItsProjectedPosition)
{
  // Initialisation puts the crosshair on the voxel centre nearest to the
  // centre of the image's box (the upper of the two middle voxels for the
  // even extents here).
  const Point3D centre = widget->GetCrosshairPosition();
  // The crosshair starts at (0, 0, 0): 30 voxels of 2 mm from -60 in x, 25 of 2 mm from -50 in y
  // and 20 of 2.5 mm from -50 in z.
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_NEAR(centre[a], Origin[a] + Spacing[a] * (Dims[a] / 2), 1e-9);
  }
  // There are only four views, so index 4 has no render window; the axial view is index 0.
  EXPECT_EQ(widget->GetRenderWindow(4), nullptr);
  EXPECT_EQ(widget->GetRenderWindow(QvemoStdMultiWidget::Axial), widget->GetRenderWidget(0)->renderWindow());

  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  // Moves every slice view onto the tumour centre.
  widget->MoveCrosshair(tumour);
  const QImage picture = Grab();
  for (const SliceViewCase & c : SliceViews)
  {
    // The point 5 mm right and 5 mm up lies about 7 mm from the centre, inside the 12 mm tumour.
    // The point 25 mm and 25 mm off lies about 35 mm away, outside the tumour but still inside the
    // box.
    SCOPED_TRACE(c.view);
    // Inside the tumour but off the crosshair lines: the mask's colour.
    EXPECT_EQ(ColourAt(picture, PixelOf(c.view, Along(tumour, c.right, 5, c.up, 5))), (Rgb{ 255, 255, 0 }));
    // Inside the box, outside the tumour: the grey value 100 of the window [0, 200].
    const Rgb grey = ColourAt(picture, PixelOf(c.view, Along(tumour, c.right, 25, c.up, 25)));
    // GreyOf gives 128 for this window, within the tolerance of 127.5.
    EXPECT_NEAR(grey[0], 127.5, 2.0);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
  }
  // The crosshair lines: axial view cut by the coronal plane (blue) along x and
  // by the sagittal plane (green) along y.
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 9, { 0, 1, 0 }, 0)), { 0, 76, 255 }));
  // Each point sits 9 mm along one crosshair line and 0 along the other, so the line's colour must
  // appear beside it.
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 0, { 0, 1, 0 }, 9)), { 0, 255, 0 }));
  // Sagittal view: the axial plane (red) runs along y.
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Sagittal, Along(tumour, { 0, 1, 0 }, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));

  // The 3D view shows the surface in its colour (shaded).
  const Rgb ball =
    ColourAt(picture, PixelOf(QvemoStdMultiWidget::ThreeD, P(BallCentre[0], BallCentre[1], BallCentre[2])));
  // The shaded surface keeps its red hue: red stays clearly above the other two channels.
  EXPECT_GT(ball[0], 80);
  EXPECT_LT(ball[1], 20);
  EXPECT_LT(ball[2], 20);
}

TEST_F(StdMultiWidgetTest, WidgetPlanesOutlineTheCurrentSlicesIn3D)
{
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  // The axial plane's box edge nearest to the camera (front, y minimum), halfway along x.
  const Point3D edge = P(Origin[0] + Spacing[0] * (Dims[0] - 1) / 2.0, Origin[1] - Spacing[1] / 2.0, TumourCentre[2]);
  // Half a voxel in front of the first row of voxel centres, y = -51, at x = -1 and the tumour's z
  // = 0: the front edge of the axial plane's outline.
  const QPoint pixel = PixelOf(QvemoStdMultiWidget::ThreeD, edge);
  EXPECT_TRUE(NearbyHasColour(Grab(), pixel, { 255, 0, 0 }));
  widget->SetWidgetPlanesVisibility(false);
  EXPECT_FALSE(NearbyHasColour(Grab(), pixel, { 255, 0, 0 }));
}

TEST_F(StdMultiWidgetTest, AnAskedForRedrawIsDrawnOnceAndNotAgainAfterADrawingByHand)
{
  // Grabbing first finishes any drawing already asked for, so the counter sees only what follows.
  Grab();
  int drawings = 0;
  vtkNew<vtkCallbackCommand> counter;
  counter->SetClientData(&drawings);
  counter->SetCallback([](vtkObject *, unsigned long, void * count, void *) { ++*static_cast<int *>(count); });
  vtkRenderWindow * threeD = widget->GetRenderWindow(QvemoStdMultiWidget::ThreeD);
  threeD->AddObserver(vtkCommand::StartEvent, counter);

  // Asked for (the planes' visibility), then drawn by hand before the event
  // loop runs: the drawing by hand showed the change.
  widget->SetWidgetPlanesVisibility(false);
  // Drawing by hand fulfils the pending request, so the event loop afterwards must not draw a
  // second time.
  widget->RenderViews();
  EXPECT_EQ(drawings, 1);
  QApplication::processEvents();
  EXPECT_EQ(drawings, 1);

  // Asked for only: drawn once when the event loop runs, however often asked.
  widget->SetWidgetPlanesVisibility(true);
  // Two requests before the event loop runs merge into one drawing.
  widget->SetWidgetPlanesVisibility(false);
  QApplication::processEvents();
  EXPECT_EQ(drawings, 2);
  threeD->RemoveObserver(counter);
}

TEST_F(StdMultiWidgetTest, ScrollingASliceViewMovesTheCrosshairInTheOthers)
{
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  // Reads a view's current slice index from its navigation controller.
  auto slice = [this](int view) { return widget->GetRenderer(view)->GetSliceNavigationController()->GetSlice(); };
  // The tumour centre z = 0 is axial slice 20.
  ASSERT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, tumour[2]));
  const unsigned int sagittal = slice(QvemoStdMultiWidget::Sagittal);
  const unsigned int coronal = slice(QvemoStdMultiWidget::Coronal);

  double reported[3] = { 0, 0, 0 };
  // Records the position each CrosshairMoved signal reports, to compare it with the widget's own.
  QObject::connect(widget.get(),
                   &QvemoStdMultiWidget::CrosshairMoved,
                   [&reported](double x, double y, double z)
                   {
                     reported[0] = x;
                     reported[1] = y;
                     reported[2] = z;
                   });

  // Six slices up (15 mm, beyond the tumour's radius) with the wheel.
  QVTKOpenGLNativeWidget * axial = widget->GetRenderWidget(QvemoStdMultiWidget::Axial);
  // An angle delta of 120 is one wheel notch. Each notch moves one slice up, so six notches go
  // from 20 to 26, which is z = 15.
  for (int i = 0; i < 6; ++i)
  {
    const QPointF at(axial->width() / 2.0, axial->height() / 2.0);
    QWheelEvent wheel(at,
                      QPointF(axial->mapToGlobal(at.toPoint())),
                      QPoint(),
                      QPoint(0, 120),
                      Qt::NoButton,
                      Qt::NoModifier,
                      Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(axial, &wheel);
  }
  // Scrolling the axial view changes only its own slice; the other views' slices stay.
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, tumour[2]) + 6);
  EXPECT_EQ(slice(QvemoStdMultiWidget::Sagittal), sagittal);
  EXPECT_EQ(slice(QvemoStdMultiWidget::Coronal), coronal);
  const Point3D moved = widget->GetCrosshairPosition();
  EXPECT_NEAR(moved[0], tumour[0], 1e-9);
  EXPECT_NEAR(moved[1], tumour[1], 1e-9);
  EXPECT_NEAR(moved[2], Origin[2] + Spacing[2] * (SliceOf(2, tumour[2]) + 6), 1e-9);
  EXPECT_DOUBLE_EQ(reported[2], moved[2]);

  const QImage picture = Grab();
  // The axial slice has left the tumour.
  const Rgb grey =
    ColourAt(picture, PixelOf(QvemoStdMultiWidget::Axial, Along(moved, { 1, 0, 0 }, 5, { 0, -1, 0 }, 5)));
  // The axial slice is now at z = 15, beyond the tumour's radius, so the point 5 mm off shows
  // plain grey.
  EXPECT_NEAR(grey[0], 127.5, 2.0);
  EXPECT_EQ(grey[0], grey[2]);
  // The axial line (red) in the sagittal and coronal views runs at the new height,
  // and no longer at the old one.
  for (const auto & [view, along] :
       { std::pair{ int(QvemoStdMultiWidget::Sagittal), std::array<double, 3>{ 0, 1, 0 } },
         std::pair{ int(QvemoStdMultiWidget::Coronal), std::array<double, 3>{ 1, 0, 0 } } })
  {
    // The red axial line must appear at z = 15 and be gone from z = 0.
    SCOPED_TRACE(view);
    EXPECT_TRUE(NearbyHasColour(picture, PixelOf(view, Along(moved, along, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));
    EXPECT_FALSE(NearbyHasColour(picture, PixelOf(view, Along(tumour, along, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));
  }

  // PageDown goes back one slice; scrolling beyond the stack stops at its end.
  QTest::keyClick(axial, Qt::Key_PageDown);
  // PageDown goes back one slice, from 26 to 25.
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, tumour[2]) + 5);
  // A large step stops at the last slice, 39, and still reports that it moved. At the end another
  // step reports nothing, and the 3D view has no slices to scroll.
  EXPECT_TRUE(widget->ScrollSlice(QvemoStdMultiWidget::Axial, 1000));
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), Dims[2] - 1);
  EXPECT_FALSE(widget->ScrollSlice(QvemoStdMultiWidget::Axial, 1));
  EXPECT_FALSE(widget->ScrollSlice(QvemoStdMultiWidget::ThreeD, 1));
}

TEST_F(StdMultiWidgetTest, ClickingInASliceViewMovesTheCrosshairThere)
{
  widget->MoveCrosshair(P(TumourCentre[0], TumourCentre[1], TumourCentre[2]));
  Grab();
  // A point of the current sagittal plane (x fixed), away from the crosshair.
  const double x = widget->GetCrosshairPosition()[0];
  // y = -30 and z = 35 fall exactly on voxel centres (coronal slice 10, axial slice 34), so a
  // click off by a pixel still rounds to these slices.
  const Point3D target = P(x, -30.0, 35.0);
  QVTKOpenGLNativeWidget * sagittal = widget->GetRenderWidget(QvemoStdMultiWidget::Sagittal);
  // The target's pixel is taken back into the sagittal widget's coordinates for the click.
  const QPoint pixel = sagittal->mapFrom(widget.get(), PixelOf(QvemoStdMultiWidget::Sagittal, target));
  QTest::mouseClick(sagittal, Qt::LeftButton, Qt::NoModifier, pixel);

  const Point3D crosshair = widget->GetCrosshairPosition();
  // One screen pixel covers parallel scale * 2 / height millimetres.
  const double pixelSize =
    2.0 * widget->GetRenderer(QvemoStdMultiWidget::Sagittal)->GetVtkRenderer()->GetActiveCamera()->GetParallelScale() /
    sagittal->height();
  // The parallel scale is half the view's height in world units, so one pixel spans 2 × scale /
  // height millimetres. The click must land within 1.5 such pixels, and x, the sagittal plane's
  // coordinate, must not change.
  EXPECT_NEAR(crosshair[0], x, 1e-6) << "stays on the sagittal plane";
  EXPECT_NEAR(crosshair[1], target[1], 1.5 * pixelSize);
  EXPECT_NEAR(crosshair[2], target[2], 1.5 * pixelSize);
  auto slice = [this](int view) { return widget->GetRenderer(view)->GetSliceNavigationController()->GetSlice(); };
  // The other views follow the new crosshair to the slices that contain it.
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, crosshair[2]));
  EXPECT_EQ(slice(QvemoStdMultiWidget::Coronal), SliceOf(1, crosshair[1]));
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, target[2]));
}

TEST_F(StdMultiWidgetTest, EveryChangeOfDataIsDrawnWithoutAnyInput)
{
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  Grab();
  // Counting starts after a full grab, so earlier drawings are not counted.
  CountDrawings();
  DataNode * body = storage->GetNamedNode("body");
  DataNode * tumourNode = storage->GetNamedNode("tumour");
  // A second mask on the tumour, added later: drawn above it.
  auto second = DataNode::New();
  // A magenta mask with the same voxels as the tumour, added later than the tumour and therefore
  // drawn above it.
  second->SetName("second");
  second->SetData(MakeImage(true));
  second->SetBoolProperty("binary", true);
  second->SetColor(1.0f, 0.0f, 1.0f);
  // Range and window [0, 400]: level 200 and window 400, which turns the value 100 into grey 64.
  LevelWindow wide;
  wide.SetRangeMinMax(0, 400);
  wide.SetWindowBounds(0, 400);

  struct Case
  {
    const char * what;
    std::function<void()> change;
    Rgb expected; ///< inside the tumour, off the crosshair, in the axial view
  };
  // Grey 128: the value 100 under the fixture's window.
  const int grey = GreyOf(100.0, 100.0, 200.0);
  // The cases build on one another. Magenta after adding, cyan after recolouring, yellow again
  // once hidden, plain grey 128 after the tumour is cleared, grey 64 under the wider window, and
  // black once the grey image is gone.
  const Case cases[] = {
    { "a node added", [&] { storage->Add(second); }, { 255, 0, 255 } },
    { "its colour changed", [&] { second->SetColor(0.0f, 1.0f, 1.0f); }, { 0, 255, 255 } },
    { "it is hidden", [&] { second->SetVisibility(false); }, { 255, 255, 0 } },
    { "the tumour's voxels cleared in place",
      [&]
      {
        // Zeroed in place, without new data; only Modified tells the views the voxels changed.
        auto * image = static_cast<Image *>(tumourNode->GetData());
        std::fill_n(static_cast<unsigned char *>(image->GetData()), image->GetNumberOfVoxelsPerVolume(), 0);
        image->Modified();
      },
      { grey, grey, grey } },
    { "the grey-value window widened",
      [&] { body->SetProperty("levelwindow", LevelWindowProperty::New(wide)); },
      { GreyOf(100.0, 200.0, 400.0), GreyOf(100.0, 200.0, 400.0), GreyOf(100.0, 200.0, 400.0) } },
    { "the grey image removed", [&] { storage->Remove(body); }, { 0, 0, 0 } },
  };
  // 5 mm right and 5 mm anterior of the centre: inside the tumour and off the crosshair lines.
  const QPoint pixel = PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 5, { 0, -1, 0 }, 5));
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    const int before = drawings[QvemoStdMultiWidget::Axial];
    c.change();
    // After each change, the axial view must have drawn at least once more on its own within 2 s.
    ASSERT_TRUE(WaitForDrawing(QvemoStdMultiWidget::Axial, before)) << "drawn by itself";
    const Rgb colour = ColourAt(GrabAsDrawn(), pixel);
    for (int channel = 0; channel < 3; ++channel)
    {
      EXPECT_NEAR(colour[channel], c.expected[channel], 2) << "channel " << channel;
    }
  }
}

TEST_F(StdMultiWidgetTest, AMaskMadeAfterItIsAddedShowsAboveLayeredMasks)
{
  // Layers as the Data Manager writes them when its rows are reordered.
  storage->GetNamedNode("body")->SetIntProperty("layer", 0);
  // The body goes on layer 0 and the tumour on layer 3, as after a reorder in the data manager.
  storage->GetNamedNode("tumour")->SetIntProperty("layer", 3);
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  Grab();
  CountDrawings();
  // A step's result: added first, made a coloured mask afterwards.
  auto margin = DataNode::New();
  // The margin is added as a plain image and only then made binary and magenta, while the views
  // are already following the storage.
  margin->SetName("margin");
  margin->SetData(MakeImage(true));
  const int before = drawings[QvemoStdMultiWidget::Axial];
  storage->Add(margin);
  margin->SetBoolProperty("binary", true);
  margin->SetColor(1.0f, 0.0f, 1.0f);
  ASSERT_TRUE(WaitForDrawing(QvemoStdMultiWidget::Axial, before)) << "drawn by itself";
  // Three poll intervals let the later property changes be noticed and drawn before the grab.
  QTest::qWait(3 * QvemoStdMultiWidget::PollInterval);
  const QPoint pixel = PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 5, { 0, -1, 0 }, 5));
  const Rgb colour = ColourAt(GrabAsDrawn(), pixel);
  const Rgb expected = { 255, 0, 255 };
  for (int channel = 0; channel < 3; ++channel)
  {
    EXPECT_NEAR(colour[channel], expected[channel], 2) << "channel " << channel;
  }
  int layer = 0;
  // The new mask must have been given a layer above the tumour's 3.
  EXPECT_TRUE(margin->GetIntProperty("layer", layer) && layer > 3) << "laid above the tumour";
}

TEST_F(StdMultiWidgetTest, SliceViewsCarryNameOrientationLettersSliceAndWindow)
{
  // The screen side a patient axis points to, worked out by projecting points
  // along it through the test's own camera projection.
  auto expectedLetters = [this](int view)
  {
    // Works out the letters independently of the widget: it steps 10 mm along each patient axis
    // from the crosshair and projects each step.
    vtkCamera * camera = widget->GetRenderer(view)->GetVtkRenderer()->GetActiveCamera();
    QVTKOpenGLNativeWidget * v = widget->GetRenderWidget(view);
    const Point3D centre = widget->GetCrosshairPosition();
    const auto origin = Project(camera, v->width(), v->height(), centre);
    // Screen left, right, up (smaller y) and down: the axis whose projection goes there most.
    const char * plus = "LPS";
    const char * minus = "RAI";
    QStringList letters;
    // Left, right, up and down on screen; screen y grows downwards, so up is -1.
    for (const auto & [sx, sy] : { std::pair{ -1, 0 }, { 1, 0 }, { 0, -1 }, { 0, 1 } })
    {
      double best = 0.0;
      QString letter;
      for (int axis = 0; axis < 3; ++axis)
      {
        Point3D along = centre;
        along[axis] += 10.0;
        const auto xy = Project(camera, v->width(), v->height(), along);
        const double towards = (xy[0] - origin[0]) * sx + (xy[1] - origin[1]) * sy;
        if (std::abs(towards) > best)
        {
          best = std::abs(towards);
          letter = QChar(towards > 0 ? plus[axis] : minus[axis]);
        }
      }
      letters << letter;
    }
    return letters;
  };
  struct Case
  {
    int view;
    QStringList letters; ///< left, right, top, bottom: the radiological views
  };
  // The expected letters for left, right, top and bottom. On the axial view +x goes to the right,
  // so the right edge reads L and the left edge R.
  const Case cases[] = { { QvemoStdMultiWidget::Axial, { "R", "L", "A", "P" } },
                         { QvemoStdMultiWidget::Sagittal, { "A", "P", "S", "I" } },
                         { QvemoStdMultiWidget::Coronal, { "R", "L", "S", "I" } } };
  const QImage picture = Grab();
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.view);
    EXPECT_EQ(widget->GetOrientationLetters(c.view), c.letters);
    EXPECT_EQ(expectedLetters(c.view), c.letters);
    // The letters are drawn at the middle of each edge.
    const QRect view = ViewRect(c.view);
    // A 24-pixel box at the middle of each edge must hold a few pixels in the overlay colour.
    const int h = view.height();
    const int w = view.width();
    EXPECT_GT(TextPixels(picture, QRect(view.left(), view.top() + h / 2 - 12, 24, 24)), 3) << "left";
    EXPECT_GT(TextPixels(picture, QRect(view.right() - 24, view.top() + h / 2 - 12, 24, 24)), 3) << "right";
    EXPECT_GT(TextPixels(picture, QRect(view.left() + w / 2 - 12, view.top(), 24, 24)), 3) << "top";
    EXPECT_GT(TextPixels(picture, QRect(view.left() + w / 2 - 12, view.bottom() - 24, 24, 24)), 3) << "bottom";
    // Name top left, slice bottom left, window bottom right.
    EXPECT_GT(TextPixels(picture, QRect(view.left(), view.top(), 70, 22)), 10) << "name";
    // Boxes for the name (top left), the slice text (bottom left) and the window text (bottom
    // right) must hold several text pixels each.
    EXPECT_GT(TextPixels(picture, QRect(view.left(), view.bottom() - 22, 90, 22)), 8) << "slice";
    EXPECT_GT(TextPixels(picture, QRect(view.right() - 90, view.bottom() - 22, 90, 22)), 8) << "window";
    const SliceNavigationController * navigation = widget->GetRenderer(c.view)->GetSliceNavigationController();
    // Axial slices step along z, sagittal along x, coronal along y.
    const unsigned int stack[3] = { Dims[2], Dims[0], Dims[1] };
    // Indexed by view number: axial has 40 slices, sagittal 60 and coronal 50. The text counts
    // from 1.
    EXPECT_EQ(widget->GetSliceText(c.view), QString("Slice %1/%2").arg(navigation->GetSlice() + 1).arg(stack[c.view]));
  }
  EXPECT_EQ(QvemoStdMultiWidget::GetViewName(QvemoStdMultiWidget::ThreeD), "3D");
  EXPECT_TRUE(widget->GetOrientationLetters(QvemoStdMultiWidget::ThreeD).isEmpty());
  // The window set in the fixture, shown as whole numbers.
  EXPECT_EQ(widget->GetLevelWindowText(), "W 200 L 100");
  // No letters in the 3D view: nothing in the text colour at its right edge.
  const QRect threeD = ViewRect(QvemoStdMultiWidget::ThreeD);
  // No letters in the 3D view, so its right-edge box holds no text pixels at all.
  EXPECT_EQ(TextPixels(picture, QRect(threeD.right() - 24, threeD.top() + threeD.height() / 2 - 12, 24, 24)), 0);

  // An image turned a quarter about the vertical axis: its rows run along the
  // patient's y. The letters follow what the camera shows.
  auto turned = MakeImage(false);
  // Index x maps to world +y and index y to world -x, each scaled by its spacing, with the origin
  // at 0. The views must derive their orientation from this geometry.
  Matrix3D matrix;
  matrix.Fill(0.0);
  matrix[1][0] = Spacing[0];  // index x -> world +y
  matrix[0][1] = -Spacing[1]; // index y -> world -x
  matrix[2][2] = Spacing[2];
  turned->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, P(0, 0, 0));
  // Every other node is removed, so the re-initialised views follow only the turned image.
  storage->Remove(storage->GetAll());
  auto node = DataNode::New();
  node->SetData(turned);
  storage->Add(node);
  // Initialising again sets up the views for the turned image.
  ASSERT_TRUE(widget->InitializeViews());
  Grab();
  for (const int view : { 0, 1, 2 })
  {
    SCOPED_TRACE(view);
    EXPECT_EQ(widget->GetOrientationLetters(view), expectedLetters(view));
  }
}

TEST_F(StdMultiWidgetTest, PatientNameAndIdAppearOnEveryViewWhenTheDataNamesThem)
{
  Grab();
  CountDrawings();
  // Grabbed before the patient properties are set, for comparison.
  const QImage before = GrabAsDrawn();
  EXPECT_TRUE(widget->GetPatientText().isEmpty());
  storage->GetNamedNode("body")->SetStringProperty(PatientInfo::NameProperty, "DOE, JANE");
  storage->GetNamedNode("body")->SetStringProperty(PatientInfo::IdProperty, "PAT-0042");
  // The 3D view shows no image yet must still redraw for the new patient text; 100 ms more then
  // lets the other views catch up.
  ASSERT_TRUE(WaitForDrawing(QvemoStdMultiWidget::ThreeD, 0))
    << "the 3D view shows no image, and is drawn all the same";
  QTest::qWait(100);
  const QImage after = GrabAsDrawn();
  // The patient text is the name, a comma, then "ID" and the id.
  EXPECT_EQ(widget->GetPatientText(), "DOE, JANE, ID PAT-0042");
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    SCOPED_TRACE(v);
    // The second line under the name, top left.
    const QRect view = ViewRect(v);
    // The line under the view name: almost empty before, clearly text after.
    const QRect secondLine(view.left(), view.top() + 20, 200, 18);
    EXPECT_LE(TextPixels(before, secondLine), 2);
    EXPECT_GT(TextPixels(after, secondLine), 20);
  }
}

TEST_F(StdMultiWidgetTest, RightDragAndPresetsChangeTheGreyValueWindow)
{
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  // 25 mm off in both directions, inside the box but outside the tumour.
  const QPoint body = PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 25, { 0, -1, 0 }, 25));
  EXPECT_EQ(ColourAt(Grab(), body)[0], GreyOf(100.0, 100.0, 200.0));
  // The window follows the grey image, not the binary mask.
  ASSERT_EQ(widget->GetLevelWindowNode(), storage->GetNamedNode("body")) << "not the mask";

  // Right, 80 pixels; up, 60 pixels; with the right button held.
  QVTKOpenGLNativeWidget * axial = widget->GetRenderWidget(QvemoStdMultiWidget::Axial);
  // The drag goes 80 pixels right and 60 up, in four moves with the right button held.
  const QPoint start(axial->width() / 2, axial->height() / 2);
  const QPoint end = start + QPoint(80, -60);
  QTest::mousePress(axial, Qt::RightButton, Qt::NoModifier, start);
  for (int step = 1; step <= 4; ++step)
  {
    const QPoint at = start + (end - start) * step / 4;
    QMouseEvent move(QEvent::MouseMove, at, axial->mapToGlobal(at), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(axial, &move);
  }
  QTest::mouseRelease(axial, Qt::RightButton, Qt::NoModifier, end);
  // The fixture's range is [0, 255]: a step of 0.255 per pixel.
  const double step = 255.0 * QvemoStdMultiWidget::LevelWindowStepPerPixel;
  // Right widens the window and up raises the level, each by range × step per pixel. Example: 200
  // + 80 × 0.255 = 220.4 and 100 + 60 × 0.255 = 115.3.
  const double window = 200.0 + 80 * step;
  const double level = 100.0 + 60 * step;
  // A right-button drag must not move the crosshair.
  EXPECT_NEAR(widget->GetCrosshairPosition()[0], tumour[0], 1e-9) << "the crosshair stays";
  EXPECT_NEAR(ColourAt(Grab(), body)[0], GreyOf(100.0, level, window), 1);
  // The new window is written back to the image node's property.
  const auto * property =
    dynamic_cast<const LevelWindowProperty *>(storage->GetNamedNode("body")->GetProperty("levelwindow"));
  ASSERT_NE(property, nullptr);
  EXPECT_NEAR(property->GetValue().GetWindow(), window, 1e-9);
  EXPECT_NEAR(property->GetValue().GetLevel(), level, 1e-9);

  // Presets from the W/L button's menu.
  QToolButton * button = widget->GetLevelWindowButton(QvemoStdMultiWidget::Axial);
  // The slice view's W/L button holds the presets as menu actions named after them.
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button->menu(), nullptr);
  EXPECT_TRUE(button->isVisible());
  for (const QvemoStdMultiWidget::LevelWindowPreset & preset : QvemoStdMultiWidget::GetLevelWindowPresets())
  {
    SCOPED_TRACE(preset.name);
    QAction * action = button->menu()->findChild<QAction *>(preset.name);
    ASSERT_NE(action, nullptr);
    action->trigger();
    EXPECT_NEAR(ColourAt(Grab(), body)[0], GreyOf(100.0, preset.level, preset.window), 1);
    EXPECT_EQ(widget->GetLevelWindowText(), QString("W %1 L %2").arg(preset.window).arg(preset.level));
  }
  // Three presets in all; an unknown name is refused.
  EXPECT_EQ(QvemoStdMultiWidget::GetLevelWindowPresets().size(), 3u);
  EXPECT_FALSE(widget->ApplyLevelWindowPreset("no such preset"));
  // With one voxel at 0 and one at 250 (the rest 100), "Full range" gives window 250 and level
  // 125. Modified makes the new voxel values visible to the preset.
  auto * image = static_cast<Image *>(storage->GetNamedNode("body")->GetData());
  static_cast<unsigned char *>(image->GetData())[0] = 0;
  static_cast<unsigned char *>(image->GetData())[1] = 250;
  image->Modified();
  EXPECT_TRUE(widget->ApplyLevelWindowPreset("Full range"));
  EXPECT_EQ(widget->GetLevelWindowText(), "W 250 L 125");
  // The 3D view has no W/L button.
  EXPECT_EQ(widget->GetLevelWindowButton(QvemoStdMultiWidget::ThreeD), nullptr);
}

TEST_F(StdMultiWidgetTest, AWindowDragDrawsEachSliceViewOncePerMoveAndNotThe3DView)
{
  Grab();
  // Local counters on EndEvent, so each finished drawing counts once.
  std::array<int, QvemoStdMultiWidget::NumberOfViews> drawings{};
  std::array<vtkNew<vtkCallbackCommand>, QvemoStdMultiWidget::NumberOfViews> counters;
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    counters[v]->SetClientData(&drawings[v]);
    counters[v]->SetCallback([](vtkObject *, unsigned long, void * count, void *) { ++*static_cast<int *>(count); });
  }
  QVTKOpenGLNativeWidget * axial = widget->GetRenderWidget(QvemoStdMultiWidget::Axial);
  const QPoint start(axial->width() / 2, axial->height() / 2);
  QTest::mousePress(axial, Qt::RightButton, Qt::NoModifier, start);
  // The press and anything it schedules settle before counting starts.
  QTest::qWait(3 * QvemoStdMultiWidget::PollInterval);
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    widget->GetRenderWindow(v)->AddObserver(vtkCommand::EndEvent, counters[v]);
  }
  // Each move is followed by time for the storage monitor to look at the
  // changed window: what the move drew must not be drawn again then.
  constexpr int moves = 5;
  // Each move shifts 10 pixels right and 5 up, then waits three poll intervals. A drawing made for
  // a move must not be repeated when the changed window is later noticed.
  for (int step = 1; step <= moves; ++step)
  {
    const QPoint at = start + QPoint(10 * step, -5 * step);
    QMouseEvent move(QEvent::MouseMove, at, axial->mapToGlobal(at), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(axial, &move);
    QTest::qWait(3 * QvemoStdMultiWidget::PollInterval);
  }
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    widget->GetRenderWindow(v)->RemoveObserver(counters[v]);
  }
  QTest::mouseRelease(axial, Qt::RightButton, Qt::NoModifier, start + QPoint(10 * moves, -5 * moves));
  // Only the slice views, whose numbers come before the 3D view's: each must draw once per move.
  for (int v = 0; v < QvemoStdMultiWidget::ThreeD; ++v)
  {
    EXPECT_EQ(drawings[v], moves) << QvemoStdMultiWidget::GetViewName(v).toStdString();
  }
  EXPECT_EQ(drawings[QvemoStdMultiWidget::ThreeD], 0) << "the 3D view shows no grey image";
  EXPECT_NE(widget->GetLevelWindowText(), QString("W 200 L 100")) << "the drag changed the window";
}

TEST_F(StdMultiWidgetTest, ViewsMaximiseAndResetWithTheirButtons)
{
  Grab();
  QToolButton * maximise = widget->GetMaximiseButton(QvemoStdMultiWidget::ThreeD);
  ASSERT_NE(maximise, nullptr);
  // The maximise button must be visible before it can be clicked.
  ASSERT_TRUE(maximise->isVisible());
  QTest::mouseClick(maximise, Qt::LeftButton);
  QApplication::processEvents();
  // The 3D view fills the widget to within 4 pixels and the three slice views are hidden.
  EXPECT_EQ(widget->GetMaximisedView(), QvemoStdMultiWidget::ThreeD);
  for (int v = 0; v < 3; ++v)
  {
    EXPECT_FALSE(widget->GetRenderWidget(v)->isVisible()) << v;
  }
  QVTKOpenGLNativeWidget * threeD = widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  EXPECT_GE(threeD->width(), widget->width() - 4);
  EXPECT_GE(threeD->height(), widget->height() - 4);
  // The surface is drawn at the view's new size.
  const Rgb ball =
    ColourAt(Grab(), PixelOf(QvemoStdMultiWidget::ThreeD, P(BallCentre[0], BallCentre[1], BallCentre[2])));
  // The surface is drawn at the new size: still red where the ball's centre projects.
  EXPECT_GT(ball[0], 80);
  EXPECT_LT(ball[1], 20);
  QTest::mouseClick(maximise, Qt::LeftButton);
  QApplication::processEvents();
  // A second click restores the four-view layout: all views visible, each narrower than 60 % of
  // the widget.
  EXPECT_EQ(widget->GetMaximisedView(), -1);
  for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
  {
    EXPECT_TRUE(widget->GetRenderWidget(v)->isVisible()) << v;
    EXPECT_LT(widget->GetRenderWidget(v)->width(), widget->width() * 0.6) << v;
  }

  // Reset: the 3D view looks from the front at the data's centre again, a
  // slice view shows its whole slice again.
  vtkCamera * camera = widget->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
  // Both cameras are disturbed: the 3D view is turned and zoomed, and the axial view zoomed in
  // fivefold.
  camera->Azimuth(70);
  camera->Elevation(30);
  camera->Zoom(4.0);
  vtkCamera * axial = widget->GetRenderer(QvemoStdMultiWidget::Axial)->GetVtkRenderer()->GetActiveCamera();
  const double scale = axial->GetParallelScale();
  axial->SetParallelScale(scale / 5.0);
  QTest::mouseClick(widget->GetResetButton(QvemoStdMultiWidget::ThreeD), Qt::LeftButton);
  QTest::mouseClick(widget->GetResetButton(QvemoStdMultiWidget::Axial), Qt::LeftButton);
  double direction[3];
  // After reset the 3D camera looks along +y, from anterior towards posterior.
  camera->GetDirectionOfProjection(direction);
  EXPECT_NEAR(direction[0], 0.0, 1e-6);
  EXPECT_NEAR(direction[1], 1.0, 1e-6) << "looks from the front (anterior, -y) backwards";
  EXPECT_NEAR(direction[2], 0.0, 1e-6);
  double focal[3];
  camera->GetFocalPoint(focal);
  // The centre of the box image (the surface lies inside it).
  for (int a = 0; a < 3; ++a)
  {
    // The focal point is the centre of the voxel centres: (-1, -1, -1.25).
    EXPECT_NEAR(focal[a], Origin[a] + Spacing[a] * (Dims[a] - 1) / 2.0, 1e-6) << a;
  }
  // The axial view's parallel scale is back to its initial value.
  EXPECT_NEAR(axial->GetParallelScale(), scale, 1e-9);
  // The data is shown again in the 3D view.
  const Rgb again =
    ColourAt(Grab(), PixelOf(QvemoStdMultiWidget::ThreeD, P(BallCentre[0], BallCentre[1], BallCentre[2])));
  EXPECT_GT(again[0], 80);
}

class WorkbenchWindowTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!GuiEnvironment::application)
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    // The test plug-ins: some refuse to install or start; the window works with the rest.
    framework = PluginFramework::New();
    // The framework is handed to the window before the folder is installed and again after Start,
    // once the running plug-ins have registered their views. Plug-ins that are refused or fail
    // leave the window working with the rest.
    window = std::make_unique<QvemoWorkbenchWindow>();
    window->SetPluginFramework(framework);
    framework->InstallFolder(VEMO_TEST_PLUGIN_DIR);
    framework->Start();
    window->SetPluginFramework(framework);
    window->resize(900, 700);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  void
  TearDown() override
  {
    window.reset();
    // Released after the window is gone.
    framework = nullptr;
  }

  PluginFramework::Pointer framework;
  std::unique_ptr<QvemoWorkbenchWindow> window;
};

TEST_F(WorkbenchWindowTest, ViewsMenuOpensEveryRegisteredViewOnceInADock)
{
  // The plug-ins record into the window's storage.
  EXPECT_EQ(framework->GetDataStorage(), window->GetDataStorage()) << "plug-ins work on the window's storage";
  QStringList entries;
  for (QAction * action : window->GetViewsMenu()->actions())
  {
    entries << action->text();
  }
  EXPECT_TRUE(entries.contains("Test view app")) << entries.join(", ").toStdString();
  EXPECT_TRUE(entries.contains("Test view lib")) << entries.join(", ").toStdString();

  // Through the menu, by name.
  for (QAction * action : window->GetViewsMenu()->actions())
  {
    // Views are opened through the menu by their display name.
    if (action->text() == "Test view app")
    {
      action->trigger();
    }
  }
  QApplication::processEvents();
  QDockWidget * dock = window->GetViewDock("org.vemo.test.views.app");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  // The view opens in a dock on the right, with the plug-in's widgets built inside it.
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
  auto * label = dock->findChild<QLabel *>("testLabel");
  ASSERT_NE(label, nullptr) << "the view's widgets are built in the dock";
  EXPECT_EQ(label->text(), "org.vemo.test.app");
  auto * part = dynamic_cast<QvemoFunctionality *>(window->GetOpenView("org.vemo.test.views.app"));
  ASSERT_NE(part, nullptr);
  // The opened view part gets the window's storage and is activated.
  EXPECT_EQ(part->GetDataStorage(), window->GetDataStorage());
  EXPECT_TRUE(part->IsActivated());

  // By id again: the same dock, shown again after it was closed.
  dock->close();
  // Closing the dock deactivates the part; opening it again by id reactivates it.
  QApplication::processEvents();
  EXPECT_FALSE(part->IsActivated());
  std::string error;
  EXPECT_TRUE(window->OpenView("org.vemo.test.views.app", error)) << error;
  QApplication::processEvents();
  EXPECT_TRUE(dock->isVisible());
  EXPECT_TRUE(part->IsActivated());
  int docks = 0;
  for (QDockWidget * each : window->findChildren<QDockWidget *>())
  {
    // Docks carry the view id as their object name, so only one dock must exist for this view.
    docks += each->objectName() == "org.vemo.test.views.app";
  }
  EXPECT_EQ(docks, 1);

  EXPECT_FALSE(window->OpenView("no such view", error));
  // An unknown id fails with an error that names it, and no dock is made.
  EXPECT_NE(error.find("no such view"), std::string::npos) << error;
  EXPECT_EQ(window->GetViewDock("no such view"), nullptr);
}

TEST_F(WorkbenchWindowTest, RequestedUpdatesAreDrawnWhenTheEventLoopRuns)
{
  auto tumour = DataNode::New();
  tumour->SetData(MakeImage(true));
  tumour->SetBoolProperty("binary", true);
  tumour->SetColor(1.0f, 1.0f, 0.0f);
  window->GetDataStorage()->Add(tumour);
  ASSERT_TRUE(window->InitializeViews());
  window->GetStdMultiWidget()->MoveCrosshair(P(TumourCentre[0], TumourCentre[1], TumourCentre[2]));
  auto yellowPixels = [this]()
  {
    // Waits 200 ms for pending drawings, then counts pixels of exact mask yellow in the four
    // views.
    QTest::qWait(200);
    const QImage picture = window->GetStdMultiWidget()->grab().toImage().convertToFormat(QImage::Format_RGB888);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
    {
      for (int x = 0; x < picture.width(); ++x)
      {
        count += picture.pixelColor(x, y) == QColor(255, 255, 0);
      }
    }
    return count;
  };
  EXPECT_GT(yellowPixels(), 300);
  // Hidden and asked for, not drawn by hand.
  tumour->SetBoolProperty("visible", false);
  // The mask is hidden and only a redraw is requested; the event loop must draw it, leaving no
  // yellow.
  RenderingManager::GetInstance()->RequestUpdateAll();
  EXPECT_EQ(yellowPixels(), 0);
}

TEST_F(WorkbenchWindowTest, DataManagerStatusProgressAndUndoAreInTheWindow)
{
  // The data manager lists what the storage holds.
  const std::size_t before = window->GetDataStorage()->GetAll()->size();
  // The data manager must list the new node alongside whatever the plug-ins added before.
  auto tumour = DataNode::New();
  tumour->SetName("tumour");
  tumour->SetData(MakeImage(true));
  window->GetDataStorage()->Add(tumour);
  QApplication::processEvents();
  ASSERT_NE(window->GetDataManager(), nullptr);
  EXPECT_EQ(window->GetDataManager()->GetNodes().size(), before + 1);
  EXPECT_GE(window->GetDataManager()->GetRow(tumour), 0);

  // The framework's status text and progress reach the status bar.
  StatusBar::GetInstance()->DisplayText("loading the liver");
  // Four steps announced and one done; 100 ms lets the queued reports reach the window.
  ProgressBar::GetInstance()->AddStepsToDo(4);
  ProgressBar::GetInstance()->Progress(1);
  QTest::qWait(100);
  EXPECT_EQ(window->statusBar()->currentMessage(), "loading the liver");
  EXPECT_EQ(window->GetProgressBar()->maximum(), 4);
  EXPECT_EQ(window->GetProgressBar()->value(), 1);
  // Finishes the announced steps and clears the text, so neither carries into other tests.
  ProgressBar::GetInstance()->Progress(3);
  StatusBar::GetInstance()->Clear();

  // Edit holds Undo and Redo.
  QStringList edit;
  // Edit menu actions are matched by object name.
  for (QAction * action : window->GetEditMenu()->actions())
  {
    edit << action->objectName();
  }
  EXPECT_TRUE(edit.contains("undoAction")) << edit.join(", ").toStdString();
  EXPECT_TRUE(edit.contains("redoAction")) << edit.join(", ").toStdString();
}
TEST_F(WorkbenchWindowTest, DataManagerFollowsPropertiesAndShowsWholeNames)
{
  auto node = DataNode::New();
  const QString longName = "portal vein mask of the second contrast phase, smoothed and cleaned";
  node->SetName(longName.toStdString());
  node->SetData(MakeImage(true));
  node->SetBoolProperty("binary", true);
  node->SetColor(1.0f, 0.0f, 0.0f);
  window->GetDataStorage()->Add(node);
  QvemoDataManagerView * manager = window->GetDataManager();
  // Gives the data manager time to list the new node.
  QTest::qWait(50);
  const int row = manager->GetRow(node);
  ASSERT_GE(row, 0);
  QStandardItemModel * model = manager->GetModel();

  // Changes made elsewhere (no call into the list) show up by themselves.
  struct Case
  {
    // Each case first checks that its change is not already shown. It then changes the node
    // directly and waits up to 1 s for the list to show it.
    const char * what;
    std::function<void()> change;
    std::function<bool()> shown;
  };
  const Case cases[] = {
    { "colour",
      [&] { node->SetColor(0.0f, 0.5f, 1.0f); },
      [&]
      {
        return model->item(row, QvemoDataManagerView::ColorColumn)->data(Qt::DecorationRole).value<QColor>() ==
               QColor::fromRgbF(0.0, 0.5, 1.0);
      } },
    { "opacity",
      [&] { node->SetOpacity(0.25f); },
      [&]
      {
        return std::abs(model->item(row, QvemoDataManagerView::OpacityColumn)->data(Qt::EditRole).toDouble() - 0.25) <
               1e-6;
      } },
    { "visibility",
      [&] { node->SetVisibility(false); },
      [&] { return model->item(row, QvemoDataManagerView::NameColumn)->checkState() == Qt::Unchecked; } },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.shown());
    c.change();
    QElapsedTimer clock;
    clock.start();
    while (!c.shown() && clock.elapsed() < 1000)
    {
      QTest::qWait(10);
    }
    EXPECT_TRUE(c.shown());
  }

  // The name column fills what colour and opacity leave; the whole name is
  // the tooltip, and shown whole once the dock is wide enough.
  QTreeView * tree = manager->GetTreeView();
  // All three columns can be resized by hand.
  QHeaderView * header = tree->header();
  for (int column = 0; column < 3; ++column)
  {
    EXPECT_EQ(header->sectionResizeMode(column), QHeaderView::Interactive) << column;
  }
  QTest::qWait(50);
  const QModelIndex name = model->index(row, QvemoDataManagerView::NameColumn);
  // The full name is the name cell's tooltip.
  EXPECT_EQ(name.data(Qt::ToolTipRole).toString(), longName);
  // The header spans exactly the viewport, so the colour and opacity columns stay in sight.
  EXPECT_EQ(header->length(), tree->viewport()->width()) << "colour and opacity in sight";
  auto * dock = window->findChild<QDockWidget *>("dataManagerDock");
  ASSERT_NE(dock, nullptr);
  window->resize(1250, 700);
  // The dock is widened to the name's text width plus 200. The cell must then fit the whole name
  // plus 20 pixels for the check box.
  window->resizeDocks({ dock }, { tree->fontMetrics().horizontalAdvance(longName) + 200 }, Qt::Horizontal);
  QTest::qWait(100);
  EXPECT_GE(tree->visualRect(name).width(), tree->fontMetrics().horizontalAdvance(longName) + 20)
    << "the whole name and its check box";

  // A drag on the header's edge between name and colour narrows the name column.
  const int edge = header->sectionViewportPosition(QvemoDataManagerView::NameColumn) +
                   header->sectionSize(QvemoDataManagerView::NameColumn) - 1;
  // The drag starts on the last pixel of the name section, its right edge, and moves 60 pixels
  // left in three steps.
  const int width = header->sectionSize(QvemoDataManagerView::NameColumn);
  const QPoint from(edge, header->height() / 2);
  const QPoint to = from - QPoint(60, 0);
  QTest::mouseMove(header->viewport(), from);
  QTest::mousePress(header->viewport(), Qt::LeftButton, Qt::NoModifier, from);
  for (int step = 1; step <= 3; ++step)
  {
    const QPoint at = from + (to - from) * step / 3;
    QMouseEvent move(
      QEvent::MouseMove, at, header->viewport()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(header->viewport(), &move);
  }
  QTest::mouseRelease(header->viewport(), Qt::LeftButton, Qt::NoModifier, to);
  // The name column narrows by the 60 dragged pixels, within 2.
  EXPECT_NEAR(header->sectionSize(QvemoDataManagerView::NameColumn), width - 60, 2);
  // Sized by hand: it stays when the list changes size.
  window->resizeDocks({ dock }, { 300 }, Qt::Horizontal);
  // A column sized by hand keeps its width when the dock changes size.
  QTest::qWait(50);
  EXPECT_NEAR(header->sectionSize(QvemoDataManagerView::NameColumn), width - 60, 2);
}

TEST_F(WorkbenchWindowTest, OpenedMasksAreDrawnAsSurfacesIn3DOnceReady)
{
  // A folder named with the process id, so runs side by side do not collide. It is removed right
  // after opening, once the file has been read.
  const std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("vemo_views_masks_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "tumor.nrrd").string();
  IOUtil::WriteImage(MakeImage(true), file);
  std::string error;
  ASSERT_TRUE(window->OpenFiles({ file }, error)) << error;
  std::filesystem::remove_all(folder);
  // The node is named after the file's stem.
  DataNode * node = window->GetDataStorage()->GetNamedNode("tumor");
  ASSERT_NE(node, nullptr);
  EXPECT_TRUE(MaskSurfaceVtkMapper3D::IsShownAsSurface(node));
  float rgb[3];
  ASSERT_TRUE(node->GetColor(rgb));

  // No drawing asked for: the surface is made in background and drawn when ready.
  QvemoStdMultiWidget * views = window->GetStdMultiWidget();
  QVTKOpenGLNativeWidget * threeD = views->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  vtkCamera * camera = views->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
  // 5 mm above the centre: clear of the axial plane's outline through the middle.
  const auto centre =
    Project(camera, threeD->width(), threeD->height(), P(TumourCentre[0], TumourCentre[1], TumourCentre[2] + 5.0));
  // The point projected through the 3D camera, 5 mm above the tumour centre.
  const QPoint pixel(static_cast<int>(centre[0]), static_cast<int>(centre[1]));
  // Shaded, the pixel keeps the colour's direction (cosine with the node's colour).
  auto looksLikeMask = [&](const QPoint & at)
  {
    // Shading scales the colour but keeps its direction. The pixel counts as mask when the cosine
    // with the node's colour exceeds 0.98 and it is not nearly black.
    const QColor colour = threeD->grab().toImage().pixelColor(at);
    const double c[3] = { colour.redF(), colour.greenF(), colour.blueF() };
    const double dot = c[0] * rgb[0] + c[1] * rgb[1] + c[2] * rgb[2];
    const double norms =
      std::sqrt((c[0] * c[0] + c[1] * c[1] + c[2] * c[2]) * (rgb[0] * rgb[0] + rgb[1] * rgb[1] + rgb[2] * rgb[2]));
    return norms > 0.1 && dot / norms > 0.98;
  };
  QElapsedTimer clock;
  clock.start();
  // The surface is made in the background, so the loop polls for up to 10 s.
  while (!looksLikeMask(pixel) && clock.elapsed() < 10000)
  {
    QTest::qWait(50);
  }
  EXPECT_TRUE(looksLikeMask(pixel)) << "after " << clock.elapsed() << " ms";
  if (const char * folder = std::getenv("VEMO_TEST_PICTURES"))
  {
    threeD->grab().save(QString(folder) + "/OpenedMasksAreDrawnAsSurfacesIn3D.png");
  }
  // Beside the ball (radius 12 mm): not the mask.
  const double mmPerPixel =
    2.0 * std::tan(camera->GetViewAngle() * M_PI / 360.0) * camera->GetDistance() / threeD->height();
  // A perspective camera spans 2 × tan(view angle / 2) × distance millimetres over the view's
  // height; the view angle is in degrees. 20 mm to the side lies outside the 12 mm mask.
  EXPECT_FALSE(looksLikeMask(pixel + QPoint(static_cast<int>(20.0 / mmPerPixel), 0)));

  // Hidden: gone from 3D without any drawing asked for.
  node->SetVisibility(false);
  // Hiding the node must clear the surface within 2 s without a drawing being asked for.
  clock.restart();
  while (looksLikeMask(pixel) && clock.elapsed() < 2000)
  {
    QTest::qWait(20);
  }
  EXPECT_FALSE(looksLikeMask(pixel));
}
TEST_F(WorkbenchWindowTest, ViewsHiddenBehindAMaximisedOneShowTheDataAddedMeanwhile)
{
  QvemoStdMultiWidget * views = window->GetStdMultiWidget();
  // With the 3D view maximised, the slice views are hidden while the data is added and the
  // crosshair moves.
  QTest::mouseClick(views->GetMaximiseButton(QvemoStdMultiWidget::ThreeD), Qt::LeftButton);
  QApplication::processEvents();
  ASSERT_FALSE(views->GetRenderWidget(QvemoStdMultiWidget::Axial)->isVisible());
  auto tumour = DataNode::New();
  tumour->SetData(MakeImage(true));
  tumour->SetBoolProperty("binary", true);
  tumour->SetColor(1.0f, 1.0f, 0.0f);
  window->GetDataStorage()->Add(tumour);
  ASSERT_TRUE(window->InitializeViews());
  views->MoveCrosshair(P(TumourCentre[0], TumourCentre[1], TumourCentre[2]));
  QTest::qWait(200);
  // A second click restores the slice views; they get 300 ms to draw.
  QTest::mouseClick(views->GetMaximiseButton(QvemoStdMultiWidget::ThreeD), Qt::LeftButton);
  QTest::qWait(300);
  // Drawn again once shown, at their own size, without any other input.
  for (int v = 0; v < 3; ++v)
  {
    // 4 mm off the centre on each axis, about 7 mm away: inside the tumour in every slice view.
    SCOPED_TRACE(v);
    QVTKOpenGLNativeWidget * view = views->GetRenderWidget(v);
    ASSERT_TRUE(view->isVisible());
    vtkCamera * camera = views->GetRenderer(v)->GetVtkRenderer()->GetActiveCamera();
    const auto xy =
      Project(camera, view->width(), view->height(), P(TumourCentre[0] + 4, TumourCentre[1] + 4, TumourCentre[2] + 4));
    EXPECT_EQ(view->grab().toImage().pixelColor(static_cast<int>(xy[0]), static_cast<int>(xy[1])), QColor(255, 255, 0));
  }
}
TEST_F(WorkbenchWindowTest, ADicomSeriesNamesItsPatientOnTheViews)
{
  const std::filesystem::path folder =
    std::filesystem::temp_directory_path() / ("vemo_views_dicom_" + std::to_string(::getpid()));
  TestDicom::SeriesLayout layout;
  layout.patientName = "MUSTERMANN^ERIKA";
  layout.patientId = "0815";
  // A small series whose voxel values grow with each index.
  TestDicom::WriteSeries(folder.string(), layout, [](int x, int y, int k) { return 10.0 * (x + y + k); });
  std::string error;
  const bool opened = window->OpenFiles({ folder.string() }, error);
  std::filesystem::remove_all(folder);
  ASSERT_TRUE(opened) << error;
  QvemoStdMultiWidget * views = window->GetStdMultiWidget();
  // The patient name's component separator is shown as a comma and a space, followed by ", ID" and
  // the id.
  EXPECT_EQ(views->GetPatientText(), "MUSTERMANN, ERIKA, ID 0815");
  const PatientInfo patient = PatientInfo::Of(window->GetDataStorage());
  EXPECT_EQ(patient.name, "MUSTERMANN, ERIKA");
  EXPECT_EQ(patient.id, "0815");
  // A grey image: once drawn, its window is shown and the presets are offered.
  QTest::qWait(150);
  // After the grey image has been drawn, a window text is shown and the W/L button is enabled.
  EXPECT_FALSE(views->GetLevelWindowText().isEmpty());
  EXPECT_TRUE(views->GetLevelWindowButton(QvemoStdMultiWidget::Axial)->isEnabled());
}
} // namespace
} // namespace vemo
