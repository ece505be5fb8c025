// Clicks in the workbench's four views on the large phantom (512x512x256
// voxels of 0.7 x 0.7 x 1.0 mm), through the liver-planning view as a user
// drives it, in a real window with OpenGL (run under xvfb-run). The window is
// the workbench's main window with the plug-ins loaded from their files, as
// the program starts them; the view is reached through its widgets only.
// - ClickVesselToRecolouredDisplay: a left click on a vessel in the 3D view
//   (select) or beside the tree (clear), the vessel-selection interactor's
//   pick, the recolouring and the 3D view drawn to the end. Target: 100 ms.
// - DrawTreeFrame: the 3D view with the tree drawn again, nothing changed:
//   what a frame costs by itself on this machine.
// - DragLandmarkFrame: one mouse move of a dragged cutting-plane landmark on
//   the liver's surface, the refit of the curved plane, its colouring by the
//   distance to the tumour and the 3D view drawn to the end. Target: 15
//   frames per second or more.
// The counter "cpu_all_threads_ms" is the CPU time of all threads of the
// process per event, the software renderer's drawing threads included: on a
// busy machine the wall time says little.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>
#include <string>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTest>
#include <QToolBox>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "QvemoStdMultiWidget.h"
#include "vemoTumourDistanceColouring.h"
#include "QvemoWorkbenchWindow.h"
#include "vemoBaseRenderer.h"
#include "vemoClickTargets.h"
#include "vemoDeformablePlane.h"
#include "vemoGeometry2DData.h"
#include "vemoHostScene.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPluginFramework.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoThinPlateSplineCurvedGeometry.h"
#include "vemoUndoController.h"
#include "vemoVesselTreeData.h"

namespace
{
using namespace vemo::clicktesting;

/** The large phantom's liver and portal tree in the shown workbench window
 * (its four-view widget 1200 x 900) with the planning view open beside it. */
struct Session
{
  Session()
  {
    phantom = vemo::LiverPhantom::Generate(vemo::PhantomParameters{ 1, vemo::PhantomSize::Large });
    vemo::HostScene::StartModule();
    // The plug-ins from their files, as the workbench program starts them.
    framework = vemo::PluginFramework::New();
    window = std::make_unique<QvemoWorkbenchWindow>();
    framework->SetDataStorage(window->GetDataStorage());
    if (!framework->Install(LEGACY_PLUGIN) || !framework->Install(PLANNING_PLUGIN))
    {
      error = "the plug-ins could not be loaded";
      return;
    }
    framework->Start();
    window->SetPluginFramework(framework);
    storage = window->GetDataStorage();
    const auto & volume = phantom.volume;
    liver = vemo::HostScene::Add(storage, vemo::PhantomData::ToImage(volume, volume.liver), "liver");
    // A mask, as the window marks one opened from its file.
    liver->SetBoolProperty("binary", true);
    tumour = vemo::HostScene::Add(storage, vemo::PhantomData::ToImage(volume, volume.tumor), "tumor");
    tumour->SetBoolProperty("binary", true);
    tumour->SetVisibility(false);
    tree = vemo::VesselTreeData::New();
    tree->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.portal), 0);
    treeNode = vemo::HostScene::Add(storage, tree, "portal vein");
    window->resize(1600, 1100);
    window->show();
    QTest::qWaitForWindowExposed(window.get());
    if (!window->OpenView("org.orn.views.liverplanning", error))
    {
      return;
    }
    // The four views at the size they were measured at before: the window
    // grows or shrinks by what they lack.
    QApplication::processEvents();
    const QSize lack = QSize(1200, 900) - Views()->size();
    window->resize(window->size() + lack);
    QApplication::processEvents();
    window->InitializeViews();
    Views()->SetWidgetPlanesVisibility(false);
    Draw();
  }

  ~Session()
  {
    window.reset();
    if (framework)
    {
      framework->Stop();
    }
    vemo::UndoController::GetInstance()->Clear();
  }

  QvemoStdMultiWidget *
  Views() const
  {
    return window->GetStdMultiWidget();
  }
  QWidget *
  ThreeD() const
  {
    return Views()->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  }
  vtkCamera *
  Camera() const
  {
    return Views()->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
  }

  /** A widget of the planning view by its object name, or null. */
  template<class T>
  T *
  Child(const std::string & name) const
  {
    return window->findChild<T *>(QString::fromStdString(name));
  }

  /** Shows the page (as a click on its title does). */
  bool
  ShowPage(const std::string & page)
  {
    auto * pages = Child<QToolBox>("pages");
    auto * widget = Child<QWidget>(page + "Page");
    if (pages == nullptr || widget == nullptr)
    {
      return false;
    }
    pages->setCurrentWidget(widget);
    QApplication::processEvents();
    return true;
  }

  /** Chooses the node in the selector's list; false when it is not offered. */
  bool
  Choose(const std::string & selector, const std::string & nodeName)
  {
    auto * box = Child<QComboBox>(selector);
    const int index = box != nullptr ? box->findText(QString::fromStdString(nodeName)) : -1;
    if (index < 0)
    {
      return false;
    }
    box->setCurrentIndex(index);
    return true;
  }

  /** Clicks the page's toggle button with the mouse until it is `on`; false
   * when it is missing, hidden or does not turn so. */
  bool
  Toggle(const std::string & page, const std::string & button, bool on)
  {
    auto * b = Child<QPushButton>(button);
    if (!ShowPage(page) || b == nullptr || !b->isVisible())
    {
      return false;
    }
    if (b->isChecked() != on)
    {
      QTest::mouseClick(b, Qt::LeftButton);
      Draw();
    }
    return b->isChecked() == on;
  }

  std::string
  Message(const std::string & page) const
  {
    auto * label = Child<QLabel>(page + "Message");
    return label != nullptr ? label->text().toStdString() : std::string();
  }

  /** Handles the events and draws every window that asked for it, as the
   * workbench's timer does, to the end (as the screen would show it). */
  void
  Draw()
  {
    QApplication::processEvents();
    vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    for (int v = 0; v < QvemoStdMultiWidget::NumberOfViews; ++v)
    {
      if (auto * gl = vtkOpenGLRenderWindow::SafeDownCast(Views()->GetRenderWindow(v)))
      {
        gl->WaitForCompletion();
      }
    }
  }

  vemo::PhantomCase phantom;
  vemo::PluginFramework::Pointer framework;
  std::unique_ptr<QvemoWorkbenchWindow> window;
  vemo::DataStorage * storage = nullptr;
  vemo::DataNode::Pointer liver;
  vemo::VesselTreeData::Pointer tree;
  vemo::DataNode::Pointer treeNode;
  vemo::DataNode::Pointer tumour;
  /** Why the session cannot run, empty when it can. */
  std::string error;
};

std::unique_ptr<Session> s_Session;

/** Sets "cpu_all_threads_ms": the process's CPU time since `start` per iteration. */
void
AddCpuCounter(benchmark::State & state, std::clock_t start)
{
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["cpu_all_threads_ms"] =
    1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
}

Session &
GetSession()
{
  if (!s_Session)
  {
    s_Session = std::make_unique<Session>();
  }
  return *s_Session;
}

void
ClickVesselToRecolouredDisplay(benchmark::State & state)
{
  Session & s = GetSession();
  if (!s.error.empty())
  {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.treeNode->SetVisibility(true);
  if (!s.ShowPage("classification") || !s.Choose("classificationTreeSelector", s.treeNode->GetName()) ||
      !s.Toggle("classification", "pickVesselsButton", true))
  {
    state.SkipWithError("the classification page does not pick vessels in the 3D view");
    return;
  }
  s.Draw();
  const auto target = FindLoneVessel(s.phantom.portal, s.Camera(), s.ThreeD()->width(), s.ThreeD()->height());
  if (!target)
  {
    state.SkipWithError("no vessel shows alone in the 3D view");
    return;
  }
  const QPoint beside(3, 3);
  // The first pick builds what later ones reuse.
  QTest::mouseClick(s.ThreeD(), Qt::LeftButton, Qt::NoModifier, target->pixel);
  QTest::mouseClick(s.ThreeD(), Qt::LeftButton, Qt::NoModifier, beside);
  s.Draw();
  bool select = true;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state)
  {
    QTest::mouseClick(s.ThreeD(), Qt::LeftButton, Qt::NoModifier, select ? target->pixel : beside);
    s.Draw();
    // A click that picked wrongly timed nothing useful.
    if (s.tree->GetPickedVesselId() != (select ? target->vesselId : vemo::VesselTreeData::ErrorId))
    {
      state.SkipWithError("the click did not pick what it aimed at");
      break;
    }
    select = !select;
  }
  AddCpuCounter(state, cpuStart);
  s.Toggle("classification", "pickVesselsButton", false);
  state.counters["vessels"] = static_cast<double>(s.phantom.portal.vessels.size());
}
BENCHMARK(ClickVesselToRecolouredDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

/** The 3D view drawn once more with nothing changed: the frame time under the two above. */
void
DrawTreeFrame(benchmark::State & state)
{
  Session & s = GetSession();
  if (!s.error.empty())
  {
    state.SkipWithError(s.error.c_str());
    return;
  }
  s.treeNode->SetVisibility(true);
  s.Draw();
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state)
  {
    vemo::RenderingManager::GetInstance()->RequestUpdate(s.Views()->GetRenderWindow(QvemoStdMultiWidget::ThreeD));
    s.Draw();
  }
  AddCpuCounter(state, cpuStart);
}
BENCHMARK(DrawTreeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void
DragLandmarkFrame(benchmark::State & state)
{
  Session & s = GetSession();
  if (!s.error.empty())
  {
    state.SkipWithError(s.error.c_str());
    return;
  }
  // The vessels would stand in front of the liver's surface.
  s.treeNode->SetVisibility(false);
  // With the tumour chosen (argument 1), the dragged surface is coloured by
  // its distance to it; argument 0 drags it uncoloured, for comparison.
  const bool coloured = state.range(0) != 0;
  if (coloured != s.storage->Exists(s.tumour))
  {
    if (coloured)
      s.storage->Add(s.tumour);
    else
      s.storage->Remove(s.tumour);
  }
  if (!s.ShowPage("proposals") || !s.Choose("proposalOrganSelector", s.liver->GetName()) ||
      (coloured && !s.Choose("proposalTumorSelector", s.tumour->GetName())))
  {
    state.SkipWithError("the proposals page does not offer the liver");
    return;
  }
  // Each run places its own points: the ones of an earlier run go, with their plane.
  if (vemo::DataNode::Pointer old = s.storage->GetNamedNode("cutting landmarks"))
  {
    const auto below = s.storage->GetDerivations(old, nullptr, false);
    for (const auto & node : *below)
    {
      s.storage->Remove(node);
    }
    s.storage->Remove(old);
  }
  if (!s.Toggle("proposals", "placeLandmarksButton", true))
  {
    std::cerr << s.Message("proposals") << "\n";
    state.SkipWithError("the proposals page does not place points");
    return;
  }
  s.Draw();
  const auto boundary = BoundaryVoxels(s.phantom.volume);
  const auto pixels = LiverPixels(boundary, s.Camera(), s.ThreeD()->width(), s.ThreeD()->height());
  for (const QPoint & pixel : pixels)
  {
    QTest::mouseClick(s.ThreeD(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    s.Draw();
  }
  // The clicks put the points into the page's new point set.
  vemo::DataNode * pointNode = s.storage->GetNamedNode("cutting landmarks");
  auto * points = pointNode != nullptr ? dynamic_cast<vemo::PointSet *>(pointNode->GetData()) : nullptr;
  if (points == nullptr || points->GetSize() != pixels.size())
  {
    std::cerr << "placed " << (points ? points->GetSize() : 0) << " of " << pixels.size() << " points ("
              << s.Message("proposals") << ")\n";
    state.SkipWithError("the landmarks were not placed");
    return;
  }
  // Drag the first point to and fro between its place and the middle of the four.
  const QPoint from = pixels[0];
  const QPoint to = (pixels[0] + pixels[1] + pixels[2] + pixels[3]) / 4;
  QTest::mousePress(s.ThreeD(), Qt::LeftButton, Qt::NoModifier, from);
  int step = 0;
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state)
  {
    const int phase = step++ % 20;
    const int k = phase < 10 ? phase + 1 : 19 - phase;
    QMouseEvent move(QEvent::MouseMove, from + (to - from) * k / 10, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s.ThreeD(), &move);
    s.Draw();
  }
  AddCpuCounter(state, cpuStart);
  QTest::mouseRelease(s.ThreeD(), Qt::LeftButton, Qt::NoModifier, from);
  s.Draw();
  // The surface (the curved plane's node below the points) must pass through
  // the dragged landmark, or no drag was timed.
  vemo::DataNode * planeNode = vemo::DeformablePlane::FindDeformablePlaneBelow(s.storage, pointNode);
  auto * planeData = planeNode != nullptr ? dynamic_cast<vemo::Geometry2DData *>(planeNode->GetData()) : nullptr;
  const auto * surface =
    planeData != nullptr ? dynamic_cast<vemo::ThinPlateSplineCurvedGeometry *>(planeData->GetGeometry2D()) : nullptr;
  if (surface == nullptr || std::abs(surface->HeightAbove(points->GetPositions()[0])) > 1e-3)
  {
    state.SkipWithError("the plane does not follow the dragged landmark");
  }
  // The drawn surface was coloured by its distance to the tumour.
  const auto * colouring =
    planeNode != nullptr
      ? dynamic_cast<const vemo::TumourDistanceColouring *>(planeNode->GetProperty(vemo::PointColouringProperty::Name))
      : nullptr;
  if (coloured && (colouring == nullptr || !std::isfinite(colouring->GetSmallest())))
  {
    state.SkipWithError("the dragged surface is not coloured by its distance to the tumour");
  }
  else if (coloured)
  {
    state.counters["smallest_tumour_distance_mm"] = colouring->GetSmallest();
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  s.Toggle("proposals", "placeLandmarksButton", false);
}
BENCHMARK(DragLandmarkFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
} // namespace

int
main(int argc, char ** argv)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    std::cerr << "vemoPlanningClicksBenchmark needs an X display; run it under xvfb-run\n";
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  s_Session.reset();
  return 0;
}
