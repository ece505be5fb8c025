// The functional remnant on the large liver phantom (512 x 512 x 256 voxels of
// 0.7 x 0.7 x 1.0 mm, about 5.8 million liver voxels) for a plane proposal
// through 8 landmarks, with the portal and the hepatic tree.
//
// BM_FunctionalRemnantOfTheLargePhantom: both trees: the sides of all samples
// by the cut's side test, the connected and cut-off samples, every remnant
// voxel's nearest sample of each tree, the labels and the figures. Target: at
// most 1 s of wall time.
//
// BM_FunctionalRemnantOneTree: the portal tree alone, for comparison.
//
// The counter "cpu_all_threads_ms" is the CPU time of all threads per run: on
// a busy machine the wall time says little.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "vemoFunctionalRemnant.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPlanningSteps.h"

namespace
{
struct Fixture
{
  vemo::Image::Pointer liver;
  vemo::PlanningSteps::PlaneProposal proposal;
  vemo::VesselTreeHandle portal;
  vemo::VesselTreeHandle hepatic;
  std::size_t liverVoxels = 0;
};

/** 8 landmarks of a wavy surface across the image's x axis, a third of the way in. */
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
    p[0] = box[0] + (0.4 + 0.06 * std::sin(3.0 * i)) * (box[1] - box[0]);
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
    f.proposal =
      vemo::PlanningSteps::ProposeByPlane(f.liver, WavyLandmarks(f.liver->GetGeometry(0)->GetWorldBounds()), false);
    f.portal = vemo::PhantomData::ToVesselTree(phantom.portal);
    f.hepatic = vemo::PhantomData::ToVesselTree(phantom.hepatic);
    return f;
  }();
  return fixture;
}

void
Run(benchmark::State & state, bool bothTrees)
{
  const Fixture & fixture = GetFixture();
  double cpuSeconds = 0.0;
  vemo::FunctionalRemnant::Figures figures;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    auto remnant = vemo::FunctionalRemnant::New();
    remnant->SetProposal(fixture.proposal.generator->GetResectionImage(),
                         fixture.proposal.generator->GetRPDescriptor());
    remnant->SetCut(fixture.proposal.cut, fixture.proposal.side.resectAbove);
    remnant->SetTree(vemo::FunctionalRemnant::Tree::Portal, fixture.portal);
    if (bothTrees)
    {
      remnant->SetTree(vemo::FunctionalRemnant::Tree::Hepatic, fixture.hepatic);
    }
    remnant->Compute();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    figures = remnant->GetFigures();
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["liver_voxels"] = static_cast<double>(fixture.liverVoxels);
  state.counters["remnant_voxels"] = static_cast<double>(figures.remnantVoxels);
  state.counters["samples"] = static_cast<double>(figures.portalSamples + figures.hepaticSamples);
  state.counters["functional_ml"] = figures.functionalMl;
  state.counters["no_inflow_ml"] = figures.noInflowMl;
  state.counters["no_outflow_ml"] = figures.noOutflowMl;
  if (figures.remnantVoxels == 0)
  {
    state.SkipWithError("the surface leaves no remnant");
  }
}

void
BM_FunctionalRemnantOfTheLargePhantom(benchmark::State & state)
{
  Run(state, true);
}
BENCHMARK(BM_FunctionalRemnantOfTheLargePhantom)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void
BM_FunctionalRemnantOneTree(benchmark::State & state)
{
  Run(state, false);
}
BENCHMARK(BM_FunctionalRemnantOneTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
} // namespace

BENCHMARK_MAIN();
