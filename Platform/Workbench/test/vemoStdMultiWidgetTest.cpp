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

#include <QProgressBar>
#include <QStatusBar>

#include "QvemoDataManagerView.h"
#include "QvemoFunctionality.h"
#include "QvemoStdMultiWidget.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoCameraProjection.h"
#include "vemoPluginFramework.h"
#include "vemoProgressBar.h"
#include "vemoRenderingManager.h"
#include "vemoStatusBar.h"
#include "vemoImage.h"
#include "vemoLevelWindowProperty.h"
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
constexpr double Origin[3] = { -60.0, -50.0, -50.0 };
constexpr unsigned int Dims[3] = { 60, 50, 40 };
constexpr double TumourCentre[3] = { 10.0, 6.0, 0.0 };
constexpr double TumourRadius = 12.0;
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

Image::Pointer
MakeImage(bool tumour)
{
  auto image = Image::New();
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
        voxels[i + Dims[0] * (j + Dims[1] * k)] = tumour ? (inside ? 1 : 0) : 100;
      }
    }
  }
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
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      return;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "vemoWorkbenchViewsTest";
    static char * argv[] = { name, nullptr };
    application = std::make_unique<QApplication>(argc, argv);
  }
  void
  TearDown() override
  {
    application.reset();
  }

  static std::unique_ptr<QApplication> application;
};

std::unique_ptr<QApplication> GuiEnvironment::application;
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
    LevelWindow levelWindow;
    levelWindow.SetRangeMinMax(0, 255);
    levelWindow.SetWindowBounds(0, 200);
    body->SetProperty("levelwindow", LevelWindowProperty::New(levelWindow));
    storage->Add(body);

    auto tumour = DataNode::New();
    tumour->SetName("tumour");
    tumour->SetData(MakeImage(true));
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
    widget.reset();
  }

  /** Lets the views draw, then grabs the whole widget. */
  QImage
  Grab()
  {
    QApplication::processEvents();
    widget->RenderViews();
    QApplication::processEvents();
    QImage picture = widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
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

  /** The slice of a world coordinate along an image axis, from the grid alone. */
  static unsigned int
  SliceOf(int axis, double coordinate)
  {
    return static_cast<unsigned int>(std::lround((coordinate - Origin[axis]) / Spacing[axis]));
  }

  DataStorage::Pointer storage;
  std::unique_ptr<QvemoStdMultiWidget> widget;
};

// Slice view directions (screen right and up) for data in patient axes.
struct SliceViewCase
{
  int view;
  std::array<double, 3> right;
  std::array<double, 3> up;
};
const SliceViewCase SliceViews[] = { { QvemoStdMultiWidget::Axial, { 1, 0, 0 }, { 0, -1, 0 } },
                                     { QvemoStdMultiWidget::Sagittal, { 0, 1, 0 }, { 0, 0, 1 } },
                                     { QvemoStdMultiWidget::Coronal, { 1, 0, 0 }, { 0, 0, 1 } } };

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
  for (int a = 0; a < 3; ++a)
  {
    EXPECT_NEAR(centre[a], Origin[a] + Spacing[a] * (Dims[a] / 2), 1e-9);
  }
  EXPECT_EQ(widget->GetRenderWindow(4), nullptr);
  EXPECT_EQ(widget->GetRenderWindow(QvemoStdMultiWidget::Axial), widget->GetRenderWidget(0)->renderWindow());

  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  const QImage picture = Grab();
  for (const SliceViewCase & c : SliceViews)
  {
    SCOPED_TRACE(c.view);
    // Inside the tumour but off the crosshair lines: the mask's colour.
    EXPECT_EQ(ColourAt(picture, PixelOf(c.view, Along(tumour, c.right, 5, c.up, 5))), (Rgb{ 255, 255, 0 }));
    // Inside the box, outside the tumour: the grey value 100 of the window [0, 200].
    const Rgb grey = ColourAt(picture, PixelOf(c.view, Along(tumour, c.right, 25, c.up, 25)));
    EXPECT_NEAR(grey[0], 127.5, 2.0);
    EXPECT_EQ(grey[0], grey[1]);
    EXPECT_EQ(grey[1], grey[2]);
  }
  // The crosshair lines: axial view cut by the coronal plane (blue) along x and
  // by the sagittal plane (green) along y.
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 9, { 0, 1, 0 }, 0)), { 0, 76, 255 }));
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Axial, Along(tumour, { 1, 0, 0 }, 0, { 0, 1, 0 }, 9)), { 0, 255, 0 }));
  // Sagittal view: the axial plane (red) runs along y.
  EXPECT_TRUE(NearbyHasColour(
    picture, PixelOf(QvemoStdMultiWidget::Sagittal, Along(tumour, { 0, 1, 0 }, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));

  // The 3D view shows the surface in its colour (shaded).
  const Rgb ball =
    ColourAt(picture, PixelOf(QvemoStdMultiWidget::ThreeD, P(BallCentre[0], BallCentre[1], BallCentre[2])));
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
  const QPoint pixel = PixelOf(QvemoStdMultiWidget::ThreeD, edge);
  EXPECT_TRUE(NearbyHasColour(Grab(), pixel, { 255, 0, 0 }));
  widget->SetWidgetPlanesVisibility(false);
  EXPECT_FALSE(NearbyHasColour(Grab(), pixel, { 255, 0, 0 }));
}

TEST_F(StdMultiWidgetTest, AnAskedForRedrawIsDrawnOnceAndNotAgainAfterADrawingByHand)
{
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
  widget->RenderViews();
  EXPECT_EQ(drawings, 1);
  QApplication::processEvents();
  EXPECT_EQ(drawings, 1);

  // Asked for only: drawn once when the event loop runs, however often asked.
  widget->SetWidgetPlanesVisibility(true);
  widget->SetWidgetPlanesVisibility(false);
  QApplication::processEvents();
  EXPECT_EQ(drawings, 2);
  threeD->RemoveObserver(counter);
}

TEST_F(StdMultiWidgetTest, ScrollingASliceViewMovesTheCrosshairInTheOthers)
{
  const Point3D tumour = P(TumourCentre[0], TumourCentre[1], TumourCentre[2]);
  widget->MoveCrosshair(tumour);
  auto slice = [this](int view) { return widget->GetRenderer(view)->GetSliceNavigationController()->GetSlice(); };
  ASSERT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, tumour[2]));
  const unsigned int sagittal = slice(QvemoStdMultiWidget::Sagittal);
  const unsigned int coronal = slice(QvemoStdMultiWidget::Coronal);

  double reported[3] = { 0, 0, 0 };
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
  EXPECT_NEAR(grey[0], 127.5, 2.0);
  EXPECT_EQ(grey[0], grey[2]);
  // The axial line (red) in the sagittal and coronal views runs at the new height,
  // and no longer at the old one.
  for (const auto & [view, along] :
       { std::pair{ int(QvemoStdMultiWidget::Sagittal), std::array<double, 3>{ 0, 1, 0 } },
         std::pair{ int(QvemoStdMultiWidget::Coronal), std::array<double, 3>{ 1, 0, 0 } } })
  {
    SCOPED_TRACE(view);
    EXPECT_TRUE(NearbyHasColour(picture, PixelOf(view, Along(moved, along, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));
    EXPECT_FALSE(NearbyHasColour(picture, PixelOf(view, Along(tumour, along, 9, { 0, 0, 1 }, 0)), { 255, 0, 0 }));
  }

  // PageDown goes back one slice; scrolling beyond the stack stops at its end.
  QTest::keyClick(axial, Qt::Key_PageDown);
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, tumour[2]) + 5);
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
  const Point3D target = P(x, -30.0, 35.0);
  QVTKOpenGLNativeWidget * sagittal = widget->GetRenderWidget(QvemoStdMultiWidget::Sagittal);
  const QPoint pixel = sagittal->mapFrom(widget.get(), PixelOf(QvemoStdMultiWidget::Sagittal, target));
  QTest::mouseClick(sagittal, Qt::LeftButton, Qt::NoModifier, pixel);

  const Point3D crosshair = widget->GetCrosshairPosition();
  // One screen pixel covers parallel scale * 2 / height millimetres.
  const double pixelSize =
    2.0 * widget->GetRenderer(QvemoStdMultiWidget::Sagittal)->GetVtkRenderer()->GetActiveCamera()->GetParallelScale() /
    sagittal->height();
  EXPECT_NEAR(crosshair[0], x, 1e-6) << "stays on the sagittal plane";
  EXPECT_NEAR(crosshair[1], target[1], 1.5 * pixelSize);
  EXPECT_NEAR(crosshair[2], target[2], 1.5 * pixelSize);
  auto slice = [this](int view) { return widget->GetRenderer(view)->GetSliceNavigationController()->GetSlice(); };
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, crosshair[2]));
  EXPECT_EQ(slice(QvemoStdMultiWidget::Coronal), SliceOf(1, crosshair[1]));
  EXPECT_EQ(slice(QvemoStdMultiWidget::Axial), SliceOf(2, target[2]));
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
    framework = nullptr;
  }

  PluginFramework::Pointer framework;
  std::unique_ptr<QvemoWorkbenchWindow> window;
};

TEST_F(WorkbenchWindowTest, ViewsMenuOpensEveryRegisteredViewOnceInADock)
{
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
    if (action->text() == "Test view app")
    {
      action->trigger();
    }
  }
  QApplication::processEvents();
  QDockWidget * dock = window->GetViewDock("org.vemo.test.views.app");
  ASSERT_NE(dock, nullptr);
  EXPECT_TRUE(dock->isVisible());
  EXPECT_EQ(window->dockWidgetArea(dock), Qt::RightDockWidgetArea);
  auto * label = dock->findChild<QLabel *>("testLabel");
  ASSERT_NE(label, nullptr) << "the view's widgets are built in the dock";
  EXPECT_EQ(label->text(), "org.vemo.test.app");
  auto * part = dynamic_cast<QvemoFunctionality *>(window->GetOpenView("org.vemo.test.views.app"));
  ASSERT_NE(part, nullptr);
  EXPECT_EQ(part->GetDataStorage(), window->GetDataStorage());
  EXPECT_TRUE(part->IsActivated());

  // By id again: the same dock, shown again after it was closed.
  dock->close();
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
    docks += each->objectName() == "org.vemo.test.views.app";
  }
  EXPECT_EQ(docks, 1);

  EXPECT_FALSE(window->OpenView("no such view", error));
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
  RenderingManager::GetInstance()->RequestUpdateAll();
  EXPECT_EQ(yellowPixels(), 0);
}

TEST_F(WorkbenchWindowTest, DataManagerStatusProgressAndUndoAreInTheWindow)
{
  // The data manager lists what the storage holds.
  const std::size_t before = window->GetDataStorage()->GetAll()->size();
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
  ProgressBar::GetInstance()->AddStepsToDo(4);
  ProgressBar::GetInstance()->Progress(1);
  QTest::qWait(100);
  EXPECT_EQ(window->statusBar()->currentMessage(), "loading the liver");
  EXPECT_EQ(window->GetProgressBar()->maximum(), 4);
  EXPECT_EQ(window->GetProgressBar()->value(), 1);
  ProgressBar::GetInstance()->Progress(3);
  StatusBar::GetInstance()->Clear();

  // Edit holds Undo and Redo.
  QStringList edit;
  for (QAction * action : window->GetEditMenu()->actions())
  {
    edit << action->objectName();
  }
  EXPECT_TRUE(edit.contains("undoAction")) << edit.join(", ").toStdString();
  EXPECT_TRUE(edit.contains("redoAction")) << edit.join(", ").toStdString();
}
} // namespace
} // namespace vemo
