// The cutting plane on the large liver phantom (512 x 512 x 256 voxels of
// 0.7 x 0.7 x 1.0 mm, about 5.8 million liver voxels).
//
// BM_PlaneProposalOfTheLargePhantom: a plane proposal as the surgeon asks for
// it: the curved surface through 8 landmarks is fitted, the liver is cut and
// one smoothed surface per part is extracted. Target: at most 3 s.
//
// BM_CutOfTheLargePhantom: the labelling of the two sides alone, the part of
// the proposal that is the plane's own (the rest is the surface extraction
// all proposals share).
//
// BM_CurvedPlaneAfterALandmarkMoves: one step of dragging a landmark: the
// landmark moves, the deformable plane refits its surface and the 200 x 200
// display grid of the plane node is rebuilt. Target: at most 20 ms.
//
// The counter "cpu_all_threads_ms" is the CPU time of all threads per run: on
// a busy machine the wall time says little.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include <vtkPolyData.h>

#include "vemoDeformablePlane.h"
#include "vemoGeometryClipImageFilter.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningSteps.h"

namespace
{
struct Fixture
{
  vemo::Image::Pointer liver;
  std::size_t liverVoxels = 0;
  std::vector<vemo::Point3D> landmarks;
};

/** 8 landmarks of a wavy surface across the middle of the image's x axis. */
std::vector<vemo::Point3D>
WavyLandmarks(const vemo::Geometry3D::BoundsArrayType & box)
{
  std::vector<vemo::Point3D> landmarks;
  const double fractions[8][2] = { { 0.15, 0.15 }, { 0.15, 0.85 }, { 0.85, 0.15 }, { 0.85, 0.85 },
                                   { 0.5, 0.3 },   { 0.5, 0.7 },   { 0.3, 0.5 },   { 0.7, 0.5 } };
  for (unsigned int i = 0; i < 8; ++i)
  {
    vemo::Point3D p;
    p[1] = box[2] + fractions[i][0] * (box[3] - box[2]);
    p[2] = box[4] + fractions[i][1] * (box[5] - box[4]);
    p[0] = box[0] + (0.5 + 0.06 * std::sin(3.0 * i)) * (box[1] - box[0]);
    landmarks.push_back(p);
  }
  return landmarks;
}

const Fixture &
GetFixture()
{
  static const Fixture fixture = []
  {
    vemo::PhantomParameters parameters;
    parameters.size = vemo::PhantomSize::Large;
    const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
    Fixture f;
    f.liver = vemo::PhantomData::ToImage(phantom.volume, phantom.volume.liver);
    f.liverVoxels = static_cast<std::size_t>(std::count(phantom.volume.liver.begin(), phantom.volume.liver.end(), 1));
    f.landmarks = WavyLandmarks(f.liver->GetGeometry(0)->GetWorldBounds());
    return f;
  }();
  return fixture;
}

void
BM_PlaneProposalOfTheLargePhantom(benchmark::State & state)
{
  const Fixture & fixture = GetFixture();
  double cpuSeconds = 0.0;
  double resectedMl = 0.0;
  double remainingMl = 0.0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    const vemo::PlanningSteps::PlaneProposal proposal =
      vemo::PlanningSteps::ProposeByPlane(fixture.liver, fixture.landmarks, false);
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const vemo::ResectionProposalDescriptorProperty * descriptor = proposal.generator->GetRPDescriptor();
    resectedMl = 0.0;
    remainingMl = 0.0;
    for (const auto & d : descriptor->GetLabelDesriptorSet())
    {
      (d.resectionType == 3 ? resectedMl : remainingMl) += d.volume;
    }
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["liver_voxels"] = static_cast<double>(fixture.liverVoxels);
  state.counters["resected_ml"] = resectedMl;
  state.counters["remaining_ml"] = remainingMl;
  if (resectedMl == 0.0 || remainingMl == 0.0)
  {
    state.SkipWithError("the surface does not cut the liver");
  }
}
BENCHMARK(BM_PlaneProposalOfTheLargePhantom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

/** The cut alone (labelling both sides of the fitted surface), without surfaces. */
void
BM_CutOfTheLargePhantom(benchmark::State & state)
{
  const Fixture & fixture = GetFixture();
  const vemo::PlanningSteps::PlaneProposal proposal =
    vemo::PlanningSteps::ProposeByPlane(fixture.liver, fixture.landmarks, false);
  for (auto _ : state)
  {
    auto clip = vemo::GeometryClipImageFilter::New();
    clip->SetInput(fixture.liver);
    clip->SetClippingGeometry(proposal.surface);
    clip->AutoOutsideValueOn();
    clip->LabelBothSidesOn();
    clip->AutoOrientLabelsOn();
    clip->Update();
    benchmark::DoNotOptimize(clip->GetOutput()->GetData());
  }
}
BENCHMARK(BM_CutOfTheLargePhantom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void
BM_CurvedPlaneAfterALandmarkMoves(benchmark::State & state)
{
  const Fixture & fixture = GetFixture();
  auto storage = vemo::DataStorage::New();
  auto pointSet = vemo::PointSet::New();
  for (unsigned int i = 0; i < fixture.landmarks.size(); ++i)
  {
    pointSet->InsertPoint(i, fixture.landmarks[i]);
  }
  auto pointSetNode = vemo::DataNode::New();
  pointSetNode->SetData(pointSet);
  storage->Add(pointSetNode);
  auto plane = vemo::DeformablePlane::New();
  plane->PreparePlane(storage, pointSetNode, pointSet, fixture.liver);
  if (!plane->IsGood())
  {
    state.SkipWithError("no plane");
    return;
  }
  int resolution = 0;
  plane->GetTPSGeometryDataNode()->GetIntProperty("xresolution", resolution);
  vemo::Point3D moving = fixture.landmarks[4];
  double cpuSeconds = 0.0;
  vtkIdType gridPoints = 0;
  unsigned int step = 0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    moving[0] += (++step % 2 == 0 ? 1.0 : -1.0);
    pointSet->SetPoint(4, moving);
    plane->UpdatePlane();
    const auto grid = plane->GetTPSGeometry()->CreateSurfaceMesh(resolution, resolution);
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    gridPoints = grid->GetNumberOfPoints();
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["grid_points"] = static_cast<double>(gridPoints);
  state.counters["landmarks"] = static_cast<double>(fixture.landmarks.size());
}
BENCHMARK(BM_CurvedPlaneAfterALandmarkMoves)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
