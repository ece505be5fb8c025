// Dragging one of 8 landmarks of the cutting plane with the deform-plane tool
// over a 512x512x256 image of 0.7 x 0.7 x 1.0 mm voxels: one mouse-move event
// through the dispatcher, the move operation on the point set and the refit of
// the thin-plate-spline surface. Target: 20 ms per move (interactive dragging).
#include <benchmark/benchmark.h>

#include <cmath>

#include "vemoDeformPlaneTool.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoToolManager.h"

namespace
{
vemo::Point3D
MakePoint(double x, double y, double z)
{
  vemo::Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

void
Send(vemo::GlobalInteraction * dispatcher, vemo::Event::Type type, int button, int state, const vemo::Point3D & world)
{
  vemo::Point2D display;
  display.Fill(0.0);
  dispatcher->HandleEvent(vemo::DisplayPositionEvent(nullptr, type, button, state, display, world));
}

void
DragLandmark(benchmark::State & state)
{
  auto image = vemo::Image::New();
  const unsigned int dims[3] = { 512, 512, 256 };
  image->Initialize(vemo::MakePixelType<unsigned char>(), 3, dims);
  vemo::Vector3D spacing;
  spacing[0] = 0.7;
  spacing[1] = 0.7;
  spacing[2] = 1.0;
  image->SetSpacing(spacing);
  auto organNode = vemo::DataNode::New();
  organNode->SetData(image);
  organNode->SetBoolProperty("segmentation", true);

  // Eight landmarks on a gently curved sheet across the liver at x ~ 180 mm.
  auto points = vemo::PointSet::New();
  int index = 0;
  for (const double y : { 60.0, 140.0, 220.0, 300.0 })
  {
    for (const double z : { 60.0, 190.0 })
    {
      points->InsertPoint(index++, MakePoint(180.0 + 0.05 * (y - 180.0), y, z));
    }
  }
  auto pointsNode = vemo::DataNode::New();
  pointsNode->SetData(points);

  auto storage = vemo::DataStorage::New();
  storage->Add(organNode);
  storage->Add(pointsNode);
  auto dispatcher = vemo::GlobalInteraction::New();
  auto manager = vemo::ToolManager::New();
  manager->SetDataStorage(storage);
  manager->SetGlobalInteraction(dispatcher);
  auto tool = vemo::DeformPlaneTool::New();
  tool->SetUndoEnabled(false);
  manager->ActivateTool(manager->RegisterTool(tool));
  manager->SetReferenceData(organNode);
  manager->SetWorkingData(pointsNode);
  if (!tool->GetDeformablePlane()->IsGood())
  {
    state.SkipWithError("no plane");
    return;
  }

  const vemo::Point3D start = points->GetPoint(2);
  Send(dispatcher, vemo::Event::MouseButtonPress, vemo::Event::LeftButton, vemo::Event::LeftButton, start);
  double offset = 0.0;
  for (auto _ : state)
  {
    offset = offset > 20.0 ? 0.0 : offset + 0.5;
    Send(dispatcher,
         vemo::Event::MouseMove,
         vemo::Event::NoButton,
         vemo::Event::LeftButton,
         MakePoint(start[0] + offset, start[1], start[2]));
  }
  Send(dispatcher, vemo::Event::MouseButtonRelease, vemo::Event::LeftButton, vemo::Event::NoButton, start);
  // The surface must pass through the dragged landmark (within the spline's
  // rounding, a small fraction of a micrometre), or nothing was timed.
  const auto * surface = tool->GetDeformablePlane()->GetTPSGeometry();
  if (std::abs(surface->HeightAbove(points->GetPoint(2))) > 1e-4)
  {
    state.SkipWithError("the surface does not follow the dragged landmark");
  }
}
BENCHMARK(DragLandmark)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
