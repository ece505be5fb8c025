// Supply-area labelling of a liver-sized organ mask: 512 x 512 x 256 voxels of
// 0.7 x 0.7 x 1.0 mm, about 6 million organ voxels, and a branching vessel tree
// of more than 2,000 vessels with more than 40,000 centre-line samples.
//
// Target: at most 1.5 s with two threads, and well below 1 GiB of memory
// beyond the mask and the id volume (counter "extra_peak_MiB").

#include "vemoNearestSeedLabeler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{

using Seed = vemo::NearestSeedLabeler::Seed;

constexpr std::size_t Size[3] = { 512, 512, 256 };
const double Spacing[3] = { 0.7, 0.7, 1.0 };

/** A deformed ellipsoid in the middle of the volume; the organ is where this is below 1. */
double
Shape(double x, double y, double z)
{
  const double centre[3] = { 0.5 * Size[0] * Spacing[0], 0.5 * Size[1] * Spacing[1], 0.5 * Size[2] * Spacing[2] };
  const double qx = (x - centre[0]) / 122.0;
  const double qy = (y - centre[1]) / 92.0;
  const double qz = (z - centre[2]) / 66.0;
  const double bulge = 0.15 * std::sin(0.05 * x) * std::cos(0.04 * y) + 0.1 * std::sin(0.06 * z) * std::cos(0.03 * x);
  return (qx * qx + qy * qy + qz * qz) / (1.0 + bulge);
}

struct Scene
{
  std::vector<unsigned char> mask;
  std::vector<Seed> seeds;
  std::size_t organVoxels = 0;
  std::size_t vessels = 0;
};

std::vector<unsigned char>
MakeMask(std::size_t & organVoxels)
{
  std::vector<unsigned char> mask(Size[0] * Size[1] * Size[2], 0);
  organVoxels = 0;
  for (std::size_t z = 0; z < Size[2]; ++z)
    for (std::size_t y = 0; y < Size[1]; ++y)
      for (std::size_t x = 0; x < Size[0]; ++x)
        if (Shape(x * Spacing[0], y * Spacing[1], z * Spacing[2]) < 1.0)
        {
          mask[x + Size[0] * (y + Size[1] * z)] = 1;
          ++organVoxels;
        }
  return mask;
}

/** Vessels as random walks that branch in two at their ends, breadth first,
 * turning back whenever they would leave the organ. */
std::vector<Seed>
MakeVesselTree(std::size_t vesselCount)
{
  struct Branch
  {
    double p[3];
    double d[3];
  };
  std::mt19937 random(2024);
  std::normal_distribution<double> normal;
  std::uniform_int_distribution<int> samples(15, 35);
  const double centre[3] = { 0.5 * Size[0] * Spacing[0], 0.5 * Size[1] * Spacing[1], 0.5 * Size[2] * Spacing[2] };
  auto normalise = [](double d[3])
  {
    const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int a = 0; a < 3; ++a)
      d[a] /= n;
  };

  std::vector<Seed> seeds;
  std::vector<Branch> queue = { { { centre[0] - 60.0, centre[1], centre[2] }, { 1.0, 0.2, 0.1 } } };
  normalise(queue[0].d);
  for (std::size_t next = 0; next < vesselCount; ++next)
  {
    Branch b = queue[next];
    const std::uint32_t id = static_cast<std::uint32_t>(next + 1);
    for (int s = samples(random); s > 0; --s)
    {
      seeds.push_back({ b.p[0], b.p[1], b.p[2], id });
      for (int a = 0; a < 3; ++a)
        b.d[a] += 0.15 * normal(random);
      normalise(b.d);
      double ahead[3] = { b.p[0] + 1.2 * b.d[0], b.p[1] + 1.2 * b.d[1], b.p[2] + 1.2 * b.d[2] };
      if (Shape(ahead[0], ahead[1], ahead[2]) >= 0.95)
      {
        for (int a = 0; a < 3; ++a)
          b.d[a] = centre[a] - b.p[a] + 20.0 * normal(random);
        normalise(b.d);
        for (int a = 0; a < 3; ++a)
          ahead[a] = b.p[a] + 1.2 * b.d[a];
      }
      for (int a = 0; a < 3; ++a)
        b.p[a] = ahead[a];
    }
    for (int child = 0; child < 2; ++child)
    {
      Branch c = b;
      for (int a = 0; a < 3; ++a)
        c.d[a] += 0.8 * normal(random);
      normalise(c.d);
      queue.push_back(c);
    }
  }
  return seeds;
}

const Scene &
GetScene()
{
  static const Scene scene = []
  {
    Scene s;
    s.mask = MakeMask(s.organVoxels);
    s.vessels = 2100;
    s.seeds = MakeVesselTree(s.vessels);
    return s;
  }();
  return scene;
}

/** Vessels numbered breadth first from 1 have the children 2k and 2k + 1, so
 * the subtree of vessel 8 holds the ids whose binary form starts with 1000. */
const Scene &
GetSubtreeScene()
{
  static const Scene scene = []
  {
    const Scene & all = GetScene();
    Scene s;
    s.mask = all.mask;
    s.organVoxels = all.organVoxels;
    for (const Seed & seed : all.seeds)
    {
      std::uint32_t id = seed.id;
      while (id >= 16)
        id >>= 1;
      if (id == 8)
        s.seeds.push_back(seed);
    }
    for (std::uint32_t id = 1; id <= all.vessels; ++id)
    {
      std::uint32_t prefix = id;
      while (prefix >= 16)
        prefix >>= 1;
      s.vessels += prefix == 8 ? 1 : 0;
    }
    return s;
  }();
  return scene;
}

/** A field of /proc/self/status in KiB, or -1. */
long
StatusKiB(const std::string & field)
{
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, field.size() + 1, field + ":") == 0)
      return std::atol(line.c_str() + field.size() + 1);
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

/** Compares a sample of organ voxels with a search over all seeds. */
bool
SpotCheck(const Scene & scene, const std::vector<std::uint32_t> & labels)
{
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, scene.mask.size() - 1);
  for (int checked = 0; checked < 3000;)
  {
    const std::size_t i = pick(random);
    if (scene.mask[i] == 0)
    {
      if (labels[i] != 0)
        return false;
      continue;
    }
    const double p[3] = { (i % Size[0]) * Spacing[0],
                          ((i / Size[0]) % Size[1]) * Spacing[1],
                          (i / (Size[0] * Size[1])) * Spacing[2] };
    double best = INFINITY;
    std::uint32_t id = 0;
    for (const Seed & s : scene.seeds)
    {
      const double d = (p[0] - s.x) * (p[0] - s.x) + (p[1] - s.y) * (p[1] - s.y) + (p[2] - s.z) * (p[2] - s.z);
      if (d < best || (d == best && s.id < id))
      {
        best = d;
        id = s.id;
      }
    }
    if (labels[i] != id)
      return false;
    ++checked;
  }
  return true;
}

/** Labels with the seeds of all vessels, or with those of one subtree only (an
 * eighth of the tree, as when only a few vessels are classified), which
 * leaves much of the organ far from any seed. */
void
BM_LabelLiverBySupplyingVessel(benchmark::State & state)
{
  const Scene & scene = state.range(1) == 0 ? GetScene() : GetSubtreeScene();
  std::vector<std::uint32_t> labels(scene.mask.size(), 0);
  const unsigned int threads = static_cast<unsigned int>(state.range(0));

  const long residentBefore = StatusKiB("VmRSS");
  const bool peakReset = ResetPeakResidentSize();
  for (auto _ : state)
  {
    vemo::NearestSeedLabeler::Label(scene.mask.data(), Size, Spacing, scene.seeds, labels.data(), threads);
    benchmark::DoNotOptimize(labels.data());
    benchmark::ClobberMemory();
  }
  if (peakReset)
    state.counters["extra_peak_MiB"] = (StatusKiB("VmHWM") - residentBefore) / 1024.0;

  state.counters["organ_voxels"] = static_cast<double>(scene.organVoxels);
  state.counters["vessels"] = static_cast<double>(scene.vessels);
  state.counters["seeds"] = static_cast<double>(scene.seeds.size());
  if (!SpotCheck(scene, labels))
    state.SkipWithError("labels differ from the nearest seed");
}

BENCHMARK(BM_LabelLiverBySupplyingVessel)
  ->ArgNames({ "threads", "subtree" })
  ->Args({ 2, 0 })
  ->Args({ 1, 0 })
  ->Args({ 2, 1 })
  ->Unit(benchmark::kMillisecond)
  ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
