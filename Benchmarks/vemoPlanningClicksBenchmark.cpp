// Clicks in the workbench's four views on the large phantom (512x512x256
// voxels of 0.7 x 0.7 x 1.0 mm), through the liver-planning view as a user
// drives it, in a real window with OpenGL (run under xvfb-run):
// - ClickVesselToRecolouredDisplay: a left click on a vessel in the 3D view
//   (select) or beside the tree (clear), the vessel-selection interactor's
//   pick, the recolouring and the 3D view drawn to the end. Target: 100 ms.
// - DrawTreeFrame: the 3D view with the tree drawn again, nothing changed:
//   what a frame costs by itself on this machine.
// - DragLandmarkFrame: one mouse move of a dragged cutting-plane landmark on
//   the liver's surface, the refit of the curved plane and the 3D view drawn
//   to the end. Target: 15 frames per second or more.
// The counter "cpu_all_threads_ms" is the CPU time of all threads of the
// process per event, the software renderer's drawing threads included: on a
// busy machine the wall time says little.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QSurfaceFormat>
#include <QTest>
#include <QVTKOpenGLNativeWidget.h>

#include <vtkOpenGLRenderWindow.h>
#include <vtkRenderer.h>

#include "QvemoLiverPlanningView.h"
#include "QvemoPlanningInteraction.h"
#include "QvemoStdMultiWidget.h"
#include "vemoHostScene.h"
#include "vemoLiverPhantom.h"
#include "vemoNodeSelector.h"
#include "vemoPhantomData.h"
#include "vemoPlanningClickTesting.h"
#include "vemoPointSet.h"
#include "vemoRenderingManager.h"
#include "vemoVesselTreeData.h"

namespace
{
using namespace vemo::clicktesting;

/** The large phantom's liver and portal tree in a shown multi-widget with the planning view on it. */
struct Session
{
  Session()
  {
    phantom = vemo::LiverPhantom::Generate(vemo::PhantomParameters{ 1, vemo::PhantomSize::Large });
    vemo::HostScene::StartModule();
    storage = vemo::DataStorage::New();
    const auto & volume = phantom.volume;
    liver = vemo::HostScene::Add(storage, vemo::PhantomData::ToImage(volume, volume.liver), "liver");
    tree = vemo::VesselTreeData::New();
    tree->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.portal), 0);
    treeNode = vemo::HostScene::Add(storage, tree, "portal vein");
    widget = std::make_unique<QvemoStdMultiWidget>();
    widget->resize(1200, 900);
    widget->SetDataStorage(storage);
    widget->show();
    QTest::qWaitForWindowExposed(widget.get());
    widget->InitializeViews();
    widget->SetWidgetPlanesVisibility(false);
    view = std::make_unique<QvemoLiverPlanningView>();
    view->SetDataStorage(storage);
    parent = std::make_unique<QWidget>();
    view->CreatePartControl(parent.get());
    view->StdMultiWidgetAvailable(*widget);
    Draw();
  }

  ~Session()
  {
    view.reset();
    parent.reset();
    widget.reset();
  }

  QWidget *
  ThreeD() const
  {
    return widget->GetRenderWidget(QvemoStdMultiWidget::ThreeD);
  }
  vtkCamera *
  Camera() const
  {
    return widget->GetRenderer(QvemoStdMultiWidget::ThreeD)->GetVtkRenderer()->GetActiveCamera();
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
      if (auto * gl = vtkOpenGLRenderWindow::SafeDownCast(widget->GetRenderWindow(v)))
      {
        gl->WaitForCompletion();
      }
    }
  }

  vemo::PhantomCase phantom;
  vemo::DataStorage::Pointer storage;
  vemo::DataNode::Pointer liver;
  vemo::VesselTreeData::Pointer tree;
  vemo::DataNode::Pointer treeNode;
  std::unique_ptr<QvemoStdMultiWidget> widget;
  std::unique_ptr<QvemoLiverPlanningView> view;
  std::unique_ptr<QWidget> parent;
};

std::unique_ptr<Session> s_Session;

/** Sets "cpu_all_threads_ms": the process's CPU time since `start` per iteration. */
void
AddCpuCounter(benchmark::State & state, std::clock_t start)
{
  const double seconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
  state.counters["cpu_all_threads_ms"] = 1000.0 * seconds / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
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
  s.treeNode->SetVisibility(true);
  s.view->GetSelector("classificationTreeSelector")->SetSelectedNode(s.treeNode);
  s.view->pickVessels(true);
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
  s.view->pickVessels(false);
  state.counters["vessels"] = static_cast<double>(s.phantom.portal.vessels.size());
}
BENCHMARK(ClickVesselToRecolouredDisplay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

/** The 3D view drawn once more with nothing changed: the frame time under the two above. */
void
DrawTreeFrame(benchmark::State & state)
{
  Session & s = GetSession();
  s.treeNode->SetVisibility(true);
  s.Draw();
  const std::clock_t cpuStart = std::clock();
  for (auto _ : state)
  {
    vemo::RenderingManager::GetInstance()->RequestUpdate(s.widget->GetRenderWindow(QvemoStdMultiWidget::ThreeD));
    s.Draw();
  }
  AddCpuCounter(state, cpuStart);
}
BENCHMARK(DrawTreeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

void
DragLandmarkFrame(benchmark::State & state)
{
  Session & s = GetSession();
  // The vessels would stand in front of the liver's surface.
  s.treeNode->SetVisibility(false);
  s.view->GetSelector("proposalOrganSelector")->SetSelectedNode(s.liver);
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
  s.view->placeLandmarks(true);
  s.Draw();
  const auto boundary = BoundaryVoxels(s.phantom.volume);
  const auto pixels = LiverPixels(boundary, s.Camera(), s.ThreeD()->width(), s.ThreeD()->height());
  for (const QPoint & pixel : pixels)
  {
    QTest::mouseClick(s.ThreeD(), Qt::LeftButton, Qt::ShiftModifier, pixel);
    s.Draw();
  }
  auto * points = dynamic_cast<vemo::PointSet *>(s.view->GetSelector("landmarkSelector")->GetSelectedNode()->GetData());
  if (points == nullptr || points->GetSize() != pixels.size())
  {
    std::cerr << "placed " << (points ? points->GetSize() : 0) << " of " << pixels.size() << " points ("
              << s.view->GetPageMessage("proposals").toStdString() << ")\n";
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
  // The surface must pass through the dragged landmark, or no drag was timed.
  const auto * surface = s.view->GetInteraction()->GetPlaneTool()->GetDeformablePlane()->GetTPSGeometry();
  if (std::abs(surface->HeightAbove(points->GetPositions()[0])) > 1e-3)
  {
    state.SkipWithError("the plane does not follow the dragged landmark");
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  s.view->placeLandmarks(false);
}
BENCHMARK(DragLandmarkFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(60);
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
