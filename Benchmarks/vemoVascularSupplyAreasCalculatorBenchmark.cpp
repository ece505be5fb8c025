// Supply areas of the large liver phantom: a 512 x 512 x 256 mask of
// 0.7 x 0.7 x 1.0 mm voxels (about 5.8 million liver voxels) with its portal
// tree (about 2,900 vessels, 55,000 samples) or its hepatic tree. One run is
// what a surgeon waits for after changing a classification: a new calculator,
// classification and relabelling, the label image in the output.
//
// Target: Update() in at most 1.5 s on two cores, with well below 1 GiB of
// memory beyond the input images (counter "extra_peak_MiB"). The counter
// "cpu_all_threads_ms" is the CPU time of all threads per run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoVascularSupplyAreasCalculator.h"
#include "vemoVesselTreeData.h"

namespace
{
using Calculator = vemo::VascularSupplyAreasCalculator;

struct Fixture
{
  vemo::Image::Pointer liver;
  vemo::VesselTreeData::Pointer portal;
  vemo::VesselTreeData::Pointer hepatic;
  std::size_t liverVoxels = 0;
  std::size_t portalVessels = 0;
  std::size_t portalSamples = 0;
};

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
    f.portal = vemo::VesselTreeData::New();
    f.portal->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.portal), 0);
    f.hepatic = vemo::VesselTreeData::New();
    f.hepatic->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.hepatic), 0);
    f.liverVoxels = static_cast<std::size_t>(std::count(phantom.volume.liver.begin(), phantom.volume.liver.end(), 1));
    f.portalVessels = phantom.portal.vessels.size();
    f.portalSamples = phantom.portal.SampleCount();
    return f;
  }();
  return fixture;
}

/** A field of /proc/self/status in KiB, or -1. */
long
StatusKiB(const std::string & field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
  {
    if (line.compare(0, field.size() + 1, field + ":") == 0)
    {
      return std::atol(line.c_str() + field.size() + 1);
    }
  }
  return -1;
}

/** Starts a new peak of the resident set size; false where the kernel does not allow it. */
bool
ResetPeakResidentSize()
{
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

void
BM_SupplyAreasOfTheLargePhantom(benchmark::State & state)
{
  const Fixture & fixture = GetFixture();
  const auto mode = static_cast<Calculator::CalculationMode>(state.range(0));
  const bool hepatic = mode == Calculator::ResectionStatusHepaFlagged;

  const long residentBefore = StatusKiB("VmRSS");
  const bool peakReset = ResetPeakResidentSize();
  std::size_t labelled = 0;
  double cpuSeconds = 0.0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    auto calculator = Calculator::New();
    calculator->SetOrganSegmentation(fixture.liver);
    calculator->SetVesselTree(hepatic ? fixture.hepatic : fixture.portal);
    calculator->SetCalculationMode(mode);
    calculator->Update();
    const auto * labels = static_cast<const unsigned char *>(calculator->GetOutput()->GetData());
    benchmark::DoNotOptimize(labels);
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    state.PauseTiming();
    labelled = static_cast<std::size_t>(std::count_if(labels,
                                                      labels + calculator->GetOutput()->GetNumberOfVoxelsPerVolume(),
                                                      [](unsigned char label) { return label != 0; }));
    state.ResumeTiming();
  }
  if (peakReset)
  {
    state.counters["extra_peak_MiB"] = (StatusKiB("VmHWM") - residentBefore) / 1024.0;
  }
  // CPU time of all threads per run: on a busy machine the wall time says
  // little, and half of this is what two free cores need.
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["liver_voxels"] = static_cast<double>(fixture.liverVoxels);
  state.counters["portal_vessels"] = static_cast<double>(fixture.portalVessels);
  state.counters["portal_samples"] = static_cast<double>(fixture.portalSamples);
  if (labelled != fixture.liverVoxels)
  {
    state.SkipWithError("not every liver voxel was labelled");
  }
}

/** The large phantom on a finer grid (organ voxels times 1, 2 or 4: the
 * slices, then also the rows, split in two) and with more centre-line samples
 * (times 1 or 10: nine samples evenly between each two), so that the growth
 * of the cost with either can be read off. PortaBySegment, CPU time of all
 * threads per run in "cpu_all_threads_ms". */
struct ScaledCase
{
  vemo::Image::Pointer liver;
  vemo::VesselTreeData::Pointer portal;
  std::size_t liverVoxels = 0;
  std::size_t samples = 0;
};

const ScaledCase &
GetScaledCase(int organScale, int sampleScale)
{
  static std::map<std::pair<int, int>, ScaledCase> cases;
  ScaledCase & c = cases[{ organScale, sampleScale }];
  if (c.liver)
  {
    return c;
  }
  vemo::PhantomParameters parameters;
  parameters.size = vemo::PhantomSize::Large;
  vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
  const vemo::PhantomVolume & coarse = phantom.volume;
  vemo::PhantomVolume fine = coarse;
  const int splitY = organScale >= 4 ? 2 : 1;
  const int splitZ = organScale >= 2 ? 2 : 1;
  fine.size[1] *= splitY;
  fine.size[2] *= splitZ;
  fine.spacing[1] /= splitY;
  fine.spacing[2] /= splitZ;
  fine.liver.assign(fine.VoxelCount(), 0);
  for (int k = 0; k < fine.size[2]; ++k)
    for (int j = 0; j < fine.size[1]; ++j)
      for (int i = 0; i < fine.size[0]; ++i)
      {
        fine.liver[fine.Index(i, j, k)] = coarse.liver[coarse.Index(i, j / splitY, k / splitZ)];
      }
  for (vemo::PhantomVessel & vessel : phantom.portal.vessels)
  {
    std::vector<vemo::PhantomSample> samples;
    for (std::size_t e = 0; e < vessel.samples.size(); ++e)
    {
      samples.push_back(vessel.samples[e]);
      if (e + 1 == vessel.samples.size())
      {
        break;
      }
      for (int step = 1; step < sampleScale; ++step)
      {
        const double t = static_cast<double>(step) / sampleScale;
        const vemo::PhantomSample & a = vessel.samples[e];
        const vemo::PhantomSample & b = vessel.samples[e + 1];
        samples.push_back({ a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z), a.diameter });
      }
    }
    vessel.samples = samples;
  }
  c.liver = vemo::PhantomData::ToImage(fine, fine.liver);
  c.portal = vemo::VesselTreeData::New();
  c.portal->SetVesselTreeData(vemo::PhantomData::ToVesselTree(phantom.portal), 0);
  c.liverVoxels = static_cast<std::size_t>(std::count(fine.liver.begin(), fine.liver.end(), 1));
  c.samples = phantom.portal.SampleCount();
  return c;
}

void
BM_SupplyAreasScaling(benchmark::State & state)
{
  const ScaledCase & c = GetScaledCase(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  double cpuSeconds = 0.0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    auto calculator = Calculator::New();
    calculator->SetOrganSegmentation(c.liver);
    calculator->SetVesselTree(c.portal);
    calculator->SetCalculationMode(Calculator::PortaBySegment);
    calculator->Update();
    benchmark::DoNotOptimize(calculator->GetOutput()->GetData());
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
  state.counters["liver_voxels"] = static_cast<double>(c.liverVoxels);
  state.counters["portal_samples"] = static_cast<double>(c.samples);
}

BENCHMARK(BM_SupplyAreasScaling)
  ->ArgNames({ "organ", "samples" })
  ->Args({ 1, 1 })
  ->Args({ 2, 1 })
  ->Args({ 4, 1 })
  ->Args({ 1, 10 })
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime()
  ->Iterations(3);

BENCHMARK(BM_SupplyAreasOfTheLargePhantom)
  ->ArgName("mode")
  ->Arg(Calculator::OnlyDefinedPortaBySegment)
  ->Arg(Calculator::PortaBySegment)
  ->Arg(Calculator::ResectionStatusHepaFlagged)
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
