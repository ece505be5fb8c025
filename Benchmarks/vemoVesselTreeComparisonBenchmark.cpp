// Comparing a vessel tree with a reference tree and a vessel mask at phantom
// sizes: the true portal tree of the medium and large liver phantoms against
// itself and its own portal mask (large: 512 x 512 x 256 voxels, about 2,900
// vessels and 55,000 samples). The figures are counters, so the run also shows
// how much of the true tree its mask resolves.

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>

#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoVesselTreeComparison.h"

namespace
{
struct Fixture
{
  vemo::Image::Pointer mask;
  vemo::VesselTreeHandle tree;
};

const Fixture &
GetFixture(vemo::PhantomSize size)
{
  static std::map<vemo::PhantomSize, Fixture> fixtures;
  auto found = fixtures.find(size);
  if (found == fixtures.end())
  {
    vemo::PhantomParameters parameters;
    parameters.size = size;
    const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
    Fixture fixture;
    fixture.mask = vemo::PhantomData::ToImage(phantom.volume, phantom.volume.portalMask);
    fixture.tree = vemo::PhantomData::ToVesselTree(phantom.portal);
    found = fixtures.emplace(size, fixture).first;
  }
  return found->second;
}

void
CompareTrueTreeWithItsMask(benchmark::State & state)
{
  const auto size = static_cast<vemo::PhantomSize>(state.range(0));
  const Fixture & fixture = GetFixture(size);
  auto comparison = vemo::VesselTreeComparison::New();
  comparison->SetTree(fixture.tree);
  comparison->SetReference(fixture.tree);
  comparison->SetMask(fixture.mask);
  for (auto _ : state)
  {
    comparison->Compute();
  }
  const auto & f = comparison->GetFigures();
  state.SetLabel(vemo::LiverPhantom::GetSizeName(size));
  state.counters["samples"] = static_cast<double>(f.samples);
  state.counters["samplesInMask"] = f.samplesInMask;
  state.counters["medianDiameterError"] = f.medianDiameterError;
  state.counters["largestChildOffset"] = f.largestChildOffset;
}
BENCHMARK(CompareTrueTreeWithItsMask)
  ->Arg(static_cast<int>(vemo::PhantomSize::Medium))
  ->Arg(static_cast<int>(vemo::PhantomSize::Large))
  ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
