// Resection proposals of the large liver phantom (512 x 512 x 256 voxels of
// 0.7 x 0.7 x 1.0 mm, about 5.8 million liver voxels): one run is what the
// surgeon waits for after asking for a proposal. A run makes the supply areas,
// scans the safety margin (Couinaud only) and extracts one smoothed surface
// per label (Gaussian 1.5, decimation to 0.8 reduction), 8 Couinaud segments
// or the 3 resection statuses around the tumour.
//
// Targets: a Couinaud proposal in at most 2 s, a resection-status proposal
// in at most 1.5 s (two free cores). The counter
// "cpu_all_threads_ms" is the CPU time of all threads per run: on a busy
// machine the wall time says little.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <map>
#include <vector>

#include "vemoCouinaudBasedRPG.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoResectionStatusRPG.h"
#include "vemoVesselTreeData.h"

namespace
{
struct Fixture
{
  vemo::Image::Pointer liver;
  vemo::Image::Pointer margin; // tumour with a 10 mm safety margin
  vemo::VesselTreeData::Pointer portal;
  vemo::VesselTreeData::Pointer hepatic;
  std::size_t liverVoxels = 0;
  std::size_t marginVoxels = 0;
};

/** The large phantom, its slices split in `scale` (1 or 2) on a finer grid,
 * so that the growth of the cost with the organ's voxels can be read off. */
const Fixture &
GetFixture(int scale = 1)
{
  static std::map<int, Fixture> fixtures;
  Fixture & f = fixtures[scale];
  if (f.liver)
  {
    return f;
  }
  vemo::PhantomParameters parameters;
  parameters.size = vemo::PhantomSize::Large;
  const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
  vemo::PhantomVolume v = phantom.volume;
  v.size[2] *= scale;
  v.spacing[2] /= scale;
  v.liver.assign(v.VoxelCount(), 0);
  for (int k = 0; k < v.size[2]; ++k)
  {
    const auto * slice = phantom.volume.liver.data() + phantom.volume.Index(0, 0, k / scale);
    std::copy(slice, slice + static_cast<std::size_t>(v.size[0]) * v.size[1], v.liver.begin() + v.Index(0, 0, k));
  }
  f.liver = vemo::PhantomData::ToImage(v, v.liver);
  f.portal = vemo::VesselTreeData::New();
  f.portal->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.portal), 0);
  f.hepatic = vemo::VesselTreeData::New();
  f.hepatic->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.hepatic), 0);
  f.liverVoxels = static_cast<std::size_t>(std::count(v.liver.begin(), v.liver.end(), 1));

  // The margin a safety-margin run would give for the spherical tumour: a
  // ball 10 mm wider than the tumour.
  std::vector<std::uint8_t> margin(v.VoxelCount(), 0);
  const double radius = phantom.tumorRadius + 10.0;
  for (int k = 0; k < v.size[2]; ++k)
    for (int j = 0; j < v.size[1]; ++j)
      for (int i = 0; i < v.size[0]; ++i)
      {
        const double dx = v.origin[0] + i * v.spacing[0] - phantom.tumorCenter[0];
        const double dy = v.origin[1] + j * v.spacing[1] - phantom.tumorCenter[1];
        const double dz = v.origin[2] + k * v.spacing[2] - phantom.tumorCenter[2];
        if (dx * dx + dy * dy + dz * dz <= radius * radius)
        {
          margin[v.Index(i, j, k)] = 1;
          ++f.marginVoxels;
        }
      }
  f.margin = vemo::PhantomData::ToImage(v, margin);
  return f;
}

/** Argument 0: Couinaud proposal; 1: resection-status proposal. Second
 * argument: the organ's voxels times 1 or 2. */
void
BM_ProposalOfTheLargePhantom(benchmark::State & state)
{
  const Fixture & fixture = GetFixture(static_cast<int>(state.range(1)));
  const bool couinaud = state.range(0) == 0;
  double cpuSeconds = 0.0;
  unsigned int surfaces = 0;
  int resected = 0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    vemo::SupplyAreaBasedRPG::Pointer generator;
    if (couinaud)
    {
      generator = vemo::CouinaudBasedRPG::New().GetPointer();
      generator->SetVesselTree(fixture.portal);
    }
    else
    {
      generator = vemo::ResectionStatusRPG::New().GetPointer();
      generator->SetVesselTree(fixture.hepatic);
    }
    generator->SetOrganSegmentation(fixture.liver);
    generator->SetSafetyMargin(fixture.margin);
    generator->Update();
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;

    const vemo::ResectionProposalDescriptorProperty * descriptor = generator->GetRPDescriptor();
    if (descriptor == nullptr)
    {
      state.SkipWithError("no proposal");
      return;
    }
    surfaces = descriptor->GetNumberOfLabels();
    resected = 0;
    for (const auto & d : descriptor->GetLabelDesriptorSet())
    {
      resected += d.resectionType == 3 ? 1 : 0;
    }
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["liver_voxels"] = static_cast<double>(fixture.liverVoxels);
  state.counters["margin_voxels"] = static_cast<double>(fixture.marginVoxels);
  state.counters["surfaces"] = surfaces;
  state.counters["resected_labels"] = resected;
  if (resected == 0)
  {
    state.SkipWithError("no resected part around the tumour");
  }
}

BENCHMARK(BM_ProposalOfTheLargePhantom)
  ->ArgNames({ "status", "voxels" })
  ->Args({ 0, 1 })
  ->Args({ 1, 1 })
  ->Args({ 0, 2 })
  ->Args({ 1, 2 })
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(2);
/** The margin scan alone: every voxel of the 512 x 512 x 256 margin image,
 * the non-zero ones mapped into the label image (here the liver mask). */
void
BM_MarginScanOfTheLargePhantom(benchmark::State & state)
{
  const Fixture & fixture = GetFixture();
  vemo::CouinaudBasedRPG::LabelSetType touched;
  for (auto _ : state)
  {
    vemo::CouinaudBasedRPG::CollectTouchedLabels(fixture.liver, fixture.margin, touched);
    benchmark::DoNotOptimize(touched);
  }
  state.counters["touched_labels"] = static_cast<double>(touched.size());
}

BENCHMARK(BM_MarginScanOfTheLargePhantom)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
