// Vessel tree 3D mapper on a tree of 5,000 vessels with 20 samples each:
// building geometry and lookup table (target: at most 1 s), and recolouring
// after a pick, which only recomputes the colours (target: at most 50 ms).
// The same for a root with 80,000 children of two samples each (argument 1),
// whose costs grow linearly with the vessels like the first tree's. And a
// click that selects a vessel of the first tree in a drawn window.
// Picking a vessel of the drawn 5,000-vessel tree in each picking mode after
// the first drawing (target: at most 5 ms per pick).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <vtkCommand.h>
#include <vtkPolyData.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "vemoBaseRenderer.h"
#include "vemoDataNode.h"
#include "vemoDataStorage.h"
#include "vemoGlobalInteraction.h"
#include "vemoInteractionConst.h"
#include "vemoRenderWindowInteractorAdapter.h"
#include "vemoRenderingManager.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoScenePngWriter.h"
#include "vemoVesselTreeData.h"
#include "vemoVesselTreeOperation.h"
#include "vemoVesselTreePicker.h"
#include "vemoVtkPropRenderer.h"
#include "vemoYetAnotherVesselTreeInteractor.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace
{
constexpr int VesselCount = 5000;
constexpr int SamplesPerVessel = 20;

/** The samples of a centre line resampled to `count` points evenly spaced by arc length. */
std::vector<vemo::PhantomSample>
Resample(const std::vector<vemo::PhantomSample> & samples, int count)
{
  std::vector<double> length(samples.size(), 0.0);
  for (std::size_t i = 1; i < samples.size(); ++i)
  {
    const auto & a = samples[i - 1];
    const auto & b = samples[i];
    length[i] =
      length[i - 1] + std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
  }
  std::vector<vemo::PhantomSample> result;
  std::size_t segment = 1;
  for (int k = 0; k < count; ++k)
  {
    const double at = length.back() * k / (count - 1);
    while (segment + 1 < samples.size() && length[segment] < at)
    {
      ++segment;
    }
    if (samples.size() < 2)
    {
      result.push_back(samples.front());
      continue;
    }
    const auto & a = samples[segment - 1];
    const auto & b = samples[segment];
    const double span = length[segment] - length[segment - 1];
    const double f = span > 0.0 ? std::clamp((at - length[segment - 1]) / span, 0.0, 1.0) : 0.0;
    result.push_back({ a.x + f * (b.x - a.x),
                       a.y + f * (b.y - a.y),
                       a.z + f * (b.z - a.z),
                       a.diameter + f * (b.diameter - a.diameter) });
  }
  return result;
}

/** Phantom portal and hepatic trees of successive seeds under one root, until
 * there are VesselCount vessels, every vessel resampled to SamplesPerVessel. */
vemo::VesselTreeHandle
MakeBigTree()
{
  vemo::PhantomTree big;
  vemo::PhantomVessel root;
  root.id = 1;
  root.samples = { { 0, 0, -50, 16 }, { 0, 0, 0, 16 } };
  big.vessels.push_back(root);
  int nextId = 2;
  for (std::uint32_t seed = 1; seed < 100 && static_cast<int>(big.vessels.size()) < VesselCount; ++seed)
  {
    vemo::PhantomParameters parameters;
    parameters.seed = seed;
    const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
    for (const vemo::PhantomTree * tree : { &phantom.portal, &phantom.hepatic })
    {
      const int offset = nextId;
      for (const vemo::PhantomVessel & vessel : tree->vessels)
      {
        if (static_cast<int>(big.vessels.size()) == VesselCount || vessel.samples.empty())
        {
          break;
        }
        vemo::PhantomVessel copy = vessel;
        copy.id = vessel.id + offset;
        copy.parentId = vessel.parentId < 0 ? root.id : vessel.parentId + offset;
        copy.samples = Resample(vessel.samples, SamplesPerVessel);
        big.vessels.push_back(copy);
        nextId = std::max(nextId, copy.id + 1);
      }
    }
  }
  big.vessels.front().samples = Resample(big.vessels.front().samples, SamplesPerVessel);
  if (static_cast<int>(big.vessels.size()) != VesselCount)
  {
    throw std::runtime_error("the phantom seeds gave too few vessels");
  }
  return vemo::PhantomData::ToVesselTree(big);
}

constexpr int WideVesselCount = 80000;

/** A root with WideVesselCount - 1 children side by side, two samples each. */
vemo::VesselTreeHandle
MakeWideTree()
{
  vemo::PhantomTree wide;
  for (int id = 1; id <= WideVesselCount; ++id)
  {
    vemo::PhantomVessel vessel;
    vessel.id = id;
    vessel.parentId = id == 1 ? -1 : 1;
    const double x = (id % 300) * 2.0;
    const double y = (id / 300) * 2.0;
    vessel.samples = { { x, y, 0, 1 }, { x, y, 5, 1 } };
    wide.vessels.push_back(vessel);
  }
  return vemo::PhantomData::ToVesselTree(wide);
}

struct Scene
{
  vemo::VesselTreeData::Pointer data = vemo::VesselTreeData::New();
  vemo::DataNode::Pointer node = vemo::DataNode::New();
  vemo::YetAnotherVesselTreeMapper3D::Pointer mapper = vemo::YetAnotherVesselTreeMapper3D::New();
  int vessels;

  /** The phantom tree of VesselCount vessels, or with wide set the wide tree. */
  explicit Scene(bool wide = false)
    : vessels(wide ? WideVesselCount : VesselCount)
  {
    static const vemo::VesselTreeHandle big = MakeBigTree();
    static const vemo::VesselTreeHandle wideTree = MakeWideTree();
    data->SetVesselTreeData(wide ? wideTree : big, 0);
    node->SetData(data);
    mapper->SetDataNode(node);
  }

  void
  Report(benchmark::State & state) const
  {
    state.counters["vessels"] = vessels;
    state.counters["skeletonPoints"] = static_cast<double>(mapper->GetSkeleton()->GetNumberOfPoints());
    state.counters["surfacePoints"] = static_cast<double>(mapper->GetSkeletonSurface()->GetNumberOfPoints());
  }
};

/** Skeleton, tubes, spheres and lookup table, as after loading the tree. */
void
BuildGeometryAndLookupTable(benchmark::State & state)
{
  Scene scene(state.range(0) != 0);
  for (auto _ : state)
  {
    scene.data->TopologyModified();
    scene.mapper->GenerateData();
  }
  scene.Report(state);
}
BENCHMARK(BuildGeometryAndLookupTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

/** The build steps one by one: 0 skeleton, 1 tubes, 2 spheres, 3 lookup table. */
void
BuildStep(benchmark::State & state)
{
  Scene scene(state.range(1) != 0);
  scene.mapper->GenerateData();
  for (auto _ : state)
  {
    switch (state.range(0))
    {
      case 0:
        scene.mapper->BuildSkeleton();
        break;
      case 1:
        scene.mapper->BuildSkeletonTubes();
        break;
      case 2:
        scene.mapper->BuildSkeletonSpheres();
        break;
      default:
        scene.mapper->BuildLookupTable();
    }
  }
  static const char * const names[] = { "skeleton", "tubes", "spheres", "lookup table" };
  state.SetLabel(names[state.range(0)]);
}
BENCHMARK(BuildStep)->ArgsProduct({ { 0, 1, 2, 3 }, { 0, 1 } })->Unit(benchmark::kMillisecond);

/** Picking a vessel and recomputing the colours (no geometry rebuild). */
void
RecolourAfterPick(benchmark::State & state)
{
  Scene scene;
  scene.mapper->GenerateData();
  vtkPolyData * geometry = scene.mapper->GetSkeletonSurface();
  int id = 2;
  for (auto _ : state)
  {
    scene.data->SetPickedVesselId(id, 0);
    scene.mapper->GenerateData();
    id = id % (VesselCount - 1) + 2;
  }
  if (scene.mapper->GetSkeletonSurface() != geometry)
  {
    state.SkipWithError("a pick rebuilt the geometry");
  }
  scene.Report(state);
}
BENCHMARK(RecolourAfterPick)->Unit(benchmark::kMillisecond);

/** The 5,000-vessel tree drawn once off screen, with the world and display
 * positions of the middle samples of its vessels as places to pick at. */
struct DrawnScene : Scene
{
  vemo::DataStorage::Pointer storage = vemo::DataStorage::New();
  vemo::VtkPropRenderer::Pointer renderer = vemo::VtkPropRenderer::New("benchmark", vemo::DataNode::Standard3D);
  std::vector<vemo::Point3D> worldPositions;
  std::vector<vemo::Point2D> displayPositions;

  DrawnScene()
  {
    storage->Add(node);
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    node->SetMapper(vemo::DataNode::Standard3D, mapper);
    vemo::ScenePngWriter::RenderToImage(renderer, vemo::ScenePngWriter::Options());
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vemo::VesselTreeIteratorHandle it(data->GetVesselTreeData(0)->preorderIterator());
    while (it->hasNext())
    {
      const vemo::VesselHandle vessel = it->next();
      const vemo::VesselElement middle = vessel->getElement(vessel->getSize() / 2);
      vemo::Point3D world;
      world[0] = middle.x;
      world[1] = middle.y;
      world[2] = middle.z;
      worldPositions.push_back(world);
      vtk->SetWorldPoint(middle.x, middle.y, middle.z, 1.0);
      vtk->WorldToDisplay();
      vemo::Point2D display;
      display[0] = vtk->GetDisplayPoint()[0];
      display[1] = vtk->GetDisplayPoint()[1];
      displayPositions.push_back(display);
    }
  }

  /** One pick as an interactor makes it: a new picker, set up and updated. */
  int
  Pick(vemo::VesselTreePicker::PickingMode mode, std::size_t at) const
  {
    auto picker = vemo::VesselTreePicker::New();
    picker->SetPickingMode(mode);
    picker->SetInput(data);
    picker->SetDataNode(node);
    picker->SetPropRenderer(renderer);
    picker->SetWorldPosition(worldPositions[at]);
    picker->SetDisplayPosition(displayPositions[at]);
    picker->Update();
    return picker->GetPickedVesselId();
  }
};

/** The same with the scene drawn off screen afterwards (argument 1), and for
 * comparison the drawing of the unchanged scene (argument 0). Needs an X
 * display; the figures depend heavily on the OpenGL implementation. */
void
RecolourAndDrawAfterPick(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  DrawnScene scene;
  vemo::VtkPropRenderer * renderer = scene.renderer;
  const bool pick = state.range(0) != 0;
  int id = 2;
  for (auto _ : state)
  {
    if (pick)
    {
      scene.data->SetPickedVesselId(id, 0);
    }
    renderer->Render();
    id = id % (VesselCount - 1) + 2;
  }
  scene.Report(state);
}
BENCHMARK(RecolourAndDrawAfterPick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

/** One pick per iteration at the middle of the next vessel, in the mode of
 * the argument (0 world position, 1 viewing ray, 2 cell), after the first
 * drawing (and, for cell picking, a first pick that builds the cell locator).
 * "hits" is the share of picks that found a vessel. */
void
PickAfterFirstRender(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  DrawnScene scene;
  const auto mode = static_cast<vemo::VesselTreePicker::PickingMode>(state.range(0));
  scene.Pick(mode, 0);
  std::size_t at = 0;
  double hits = 0;
  double picks = 0;
  for (auto _ : state)
  {
    const int id = scene.Pick(mode, at);
    benchmark::DoNotOptimize(id);
    hits += id != vemo::VesselTreeData::ErrorId ? 1 : 0;
    picks += 1;
    at = (at + 1) % scene.worldPositions.size();
  }
  static const char * const names[] = { "world position", "viewing ray", "cell" };
  state.SetLabel(names[state.range(0)]);
  state.counters["hits"] = hits / std::max(picks, 1.0);
  scene.Report(state);
}
BENCHMARK(PickAfterFirstRender)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

/** The first cell pick after the geometry changed: the pick also builds the
 * cell locator over the drawn geometry. */
void
FirstCellPickAfterNewGeometry(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  DrawnScene scene;
  std::size_t at = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    scene.data->TopologyModified();
    scene.mapper->GenerateData();
    state.ResumeTiming();
    benchmark::DoNotOptimize(scene.Pick(vemo::VesselTreePicker::CellPickingMode, at));
    at = (at + 1) % scene.worldPositions.size();
  }
}
BENCHMARK(FirstCellPickAfterNewGeometry)->Unit(benchmark::kMillisecond);

/** A cell pick, the pick operation on the data object (as the selecting
 * interactor sends it) and the recolouring that follows, without drawing. */
void
PickAndRecolour(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  DrawnScene scene;
  const vtkPolyData * geometry = scene.mapper->GetSkeletonSurface();
  scene.Pick(vemo::VesselTreePicker::CellPickingMode, 0);
  std::size_t at = 0;
  for (auto _ : state)
  {
    const int id = scene.Pick(vemo::VesselTreePicker::CellPickingMode, at);
    vemo::VesselTreeOperation pick(vemo::VesselTreeOperation::OpPickVessel, id);
    scene.data->ExecuteOperation(&pick);
    scene.mapper->GenerateData();
    at = (at + 1) % scene.worldPositions.size();
  }
  if (scene.mapper->GetSkeletonSurface() != geometry)
  {
    state.SkipWithError("a pick rebuilt the geometry");
  }
}
BENCHMARK(PickAndRecolour)->Unit(benchmark::kMillisecond);

/** A click on a vessel in the drawn window, as a user makes it: the window's
 * interactor, the adapter (with the depth read for the world position), the
 * dispatcher and the selection interactor, which picks the vessel and sends
 * an undoable pick. With argument 1 the window is drawn again after each
 * click (recolouring included). Needs an X display. */
void
SelectByClick(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return;
  }
  DrawnScene scene;
  vemo::VtkPropRenderer * renderer = scene.renderer;

  auto controller = vemo::UndoController::New();
  auto interactor = vemo::YetAnotherVesselTreeInteractor::New(vemo::VesselSelectionPattern, scene.node);
  interactor->SetUndoController(controller);
  auto dispatcher = vemo::GlobalInteraction::New();
  dispatcher->AddInteractor(interactor);
  vemo::YetAnotherVesselTreeInteractor::SetActiveVesselTree(scene.node);
  auto adapter = vemo::RenderWindowInteractorAdapter::New();
  adapter->SetGlobalInteraction(dispatcher);
  adapter->SetRenderer(renderer);
  vtkRenderWindowInteractor * window = adapter->GetInteractor();
  const auto click = [window](int x, int y)
  {
    window->SetEventInformation(x, y);
    window->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    window->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
  };

  // A vessel whose middle sample is drawn in front: clicking there selects it.
  int target = vemo::VesselTreeData::ErrorId;
  int at[2] = { 0, 0 };
  vemo::VesselTreeIteratorHandle it(scene.data->GetVesselTreeData(0)->preorderIterator());
  while (it->hasNext() && target == vemo::VesselTreeData::ErrorId)
  {
    const vemo::VesselHandle vessel = it->next();
    const int id = vessel->getId();
    const auto & elements = vessel->getElementsList();
    if (elements.empty())
    {
      continue;
    }
    const auto & middle = elements[elements.size() / 2];
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(middle.x, middle.y, middle.z, 1.0);
    vtk->WorldToDisplay();
    at[0] = static_cast<int>(std::lround(vtk->GetDisplayPoint()[0]));
    at[1] = static_cast<int>(std::lround(vtk->GetDisplayPoint()[1]));
    click(at[0], at[1]);
    if (scene.data->GetPickedVesselId(0) == id)
    {
      target = id;
    }
  }
  if (target == vemo::VesselTreeData::ErrorId)
  {
    state.SkipWithError("no vessel could be clicked");
    return;
  }
  const bool draw = state.range(0) != 0;
  for (auto _ : state)
  {
    click(at[0], at[1]);
    if (draw)
    {
      vemo::RenderingManager::GetInstance()->ExecutePendingRequests();
    }
  }
  if (scene.data->GetPickedVesselId(0) != target)
  {
    state.SkipWithError("the clicks did not select the vessel");
  }
  vemo::YetAnotherVesselTreeInteractor::SetActiveVesselTree(nullptr);
  scene.Report(state);
}
BENCHMARK(SelectByClick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
