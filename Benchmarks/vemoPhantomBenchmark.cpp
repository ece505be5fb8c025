// Generation time of the synthetic liver phantom per size (vessel masks
// included), with the figures that other benchmarks rely on (liver voxels,
// portal vessels and samples, vessel mask voxels).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "vemoLiverPhantom.h"

namespace
{
void
GeneratePhantom(benchmark::State & state)
{
  vemo::PhantomParameters parameters;
  parameters.size = static_cast<vemo::PhantomSize>(state.range(0));
  vemo::PhantomCase phantom;
  for (auto _ : state)
  {
    phantom = vemo::LiverPhantom::Generate(parameters);
    benchmark::DoNotOptimize(phantom.volume.liver.data());
  }
  state.SetLabel(vemo::LiverPhantom::GetSizeName(parameters.size));
  const auto & liver = phantom.volume.liver;
  state.counters["liverVoxels"] = static_cast<double>(std::count(liver.begin(), liver.end(), 1));
  state.counters["portalVessels"] = static_cast<double>(phantom.portal.vessels.size());
  state.counters["portalSamples"] = static_cast<double>(phantom.portal.SampleCount());
  state.counters["hepaticVessels"] = static_cast<double>(phantom.hepatic.vessels.size());
  state.counters["hepaticSamples"] = static_cast<double>(phantom.hepatic.SampleCount());
  const auto & portalMask = phantom.volume.portalMask;
  state.counters["portalMaskVoxels"] = static_cast<double>(std::count(portalMask.begin(), portalMask.end(), 1));
}
BENCHMARK(GeneratePhantom)
  ->Arg(static_cast<int>(vemo::PhantomSize::Small))
  ->Arg(static_cast<int>(vemo::PhantomSize::Medium))
  ->Arg(static_cast<int>(vemo::PhantomSize::Large))
  ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
