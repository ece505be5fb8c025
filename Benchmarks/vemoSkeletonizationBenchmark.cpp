// Skeletonization and breadth-first tree extraction (the vessel library's
// mask -> tree path) on:
//  - the real portal vein masks at 1 mm and 0.5 mm (skipped when the shared
//    data is absent),
//  - a generated tube tree on a 512 x 512 x 129 grid of 0.57 x 0.57 x 1.6 mm
//    with 20,000 to 35,000 vessel voxels (target: well under 0.3 s),
//  - the portal and hepatic masks of the large liver phantom, 512 x 512 x 256
//    voxels (target: under about 1.5 s), and its solid liver mask as the
//    densest case for the memory bound.
// Counters: mask voxels, skeleton voxels and vessels, and the largest heap use
// of the skeletonizer beyond its input, as a multiple of the mask's bytes
// (every allocation of the process is counted through operator new).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <new>
#include <random>
#include <string>
#include <vector>

#include <itkImage.h>
#include <itkImageFileReader.h>
#include <itkNiftiImageIO.h>

#include "vemoBreadthFirstTreeExtractor.h"
#include "vemoCleaningSelleSkeletonizer.h"
#include "vemoIpPic.h"
#include "vemoLiverPhantom.h"

namespace
{
std::atomic<std::size_t> g_Live{ 0 };
std::atomic<std::size_t> g_Peak{ 0 };
constexpr std::size_t HeaderSize = alignof(std::max_align_t);
} // namespace

// Counting allocator: every block carries its size in front of it.
void *
operator new(std::size_t size)
{
  void * block = std::malloc(size + HeaderSize);
  if (!block)
    throw std::bad_alloc();
  *static_cast<std::size_t *>(block) = size;
  const std::size_t live = g_Live.fetch_add(size) + size;
  std::size_t peak = g_Peak.load();
  while (live > peak && !g_Peak.compare_exchange_weak(peak, live))
  {
  }
  return static_cast<char *>(block) + HeaderSize;
}
void
operator delete(void * p) noexcept
{
  if (!p)
    return;
  void * block = static_cast<char *>(p) - HeaderSize;
  g_Live.fetch_sub(*static_cast<std::size_t *>(block));
  std::free(block);
}
void *
operator new[](std::size_t size)
{
  return operator new(size);
}
void
operator delete[](void * p) noexcept
{
  operator delete(p);
}
void
operator delete(void * p, std::size_t) noexcept
{
  operator delete(p);
}
void
operator delete[](void * p, std::size_t) noexcept
{
  operator delete(p);
}

namespace
{
/** A mask with its voxel size. */
struct Mask
{
  std::array<std::uint32_t, 3> extent{ { 0, 0, 0 } };
  std::array<float, 3> spacing{ { 1.f, 1.f, 1.f } };
  std::vector<std::uint8_t> voxels;
  bool valid = false;
};

Mask
ReadMask(const std::string & name)
{
  Mask mask;
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/" + name;
  if (!std::ifstream(path).good())
    return mask;
  using ItkImage = itk::Image<unsigned char, 3>;
  auto reader = itk::ImageFileReader<ItkImage>::New();
  reader->SetImageIO(itk::NiftiImageIO::New());
  reader->SetFileName(path);
  reader->Update();
  ItkImage::Pointer image = reader->GetOutput();
  for (int a = 0; a < 3; ++a)
  {
    mask.extent[a] = static_cast<std::uint32_t>(image->GetLargestPossibleRegion().GetSize()[a]);
    mask.spacing[a] = static_cast<float>(image->GetSpacing()[a]);
  }
  mask.voxels.assign(image->GetBufferPointer(), image->GetBufferPointer() + image->GetPixelContainer()->Size());
  mask.valid = true;
  return mask;
}

/** A random tree of tubes on 512 x 512 x 129 voxels of 0.57 x 0.57 x 1.6 mm:
 * a trunk that splits twice per level over four levels, radii shrinking from
 * 3.8 mm; each tube is a capsule voxelised exactly within its bounding box. */
Mask
GeneratedTubeTree()
{
  Mask mask;
  mask.extent = { { 512, 512, 129 } };
  mask.spacing = { { 0.57f, 0.57f, 1.6f } };
  mask.voxels.assign(512u * 512u * 129u, 0);
  mask.valid = true;
  std::mt19937 random(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  struct Segment
  {
    std::array<double, 3> from;
    std::array<double, 3> direction;
    double radius;
    int level;
  };
  const std::array<double, 3> size{ { 512 * 0.57, 512 * 0.57, 129 * 1.6 } };
  std::vector<Segment> todo{ { { { 20.0, size[1] / 2, size[2] / 2 } }, { { 1.0, 0.0, 0.0 } }, 3.8, 0 } };
  while (!todo.empty())
  {
    const Segment s = todo.back();
    todo.pop_back();
    const double length = 70.0 - 12.0 * s.level;
    std::array<double, 3> to;
    for (int a = 0; a < 3; ++a)
      to[a] = std::clamp(s.from[a] + length * s.direction[a], 5.0, size[a] - 5.0);
    // Voxelise the capsule from..to.
    std::array<long, 3> lo;
    std::array<long, 3> hi;
    for (int a = 0; a < 3; ++a)
    {
      lo[a] = std::max(0L, static_cast<long>(std::floor((std::min(s.from[a], to[a]) - s.radius) / mask.spacing[a])));
      hi[a] = std::min(static_cast<long>(mask.extent[a]) - 1,
                       static_cast<long>(std::ceil((std::max(s.from[a], to[a]) + s.radius) / mask.spacing[a])));
    }
    const std::array<double, 3> ab{ { to[0] - s.from[0], to[1] - s.from[1], to[2] - s.from[2] } };
    const double ab2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    for (long z = lo[2]; z <= hi[2]; ++z)
      for (long y = lo[1]; y <= hi[1]; ++y)
        for (long x = lo[0]; x <= hi[0]; ++x)
        {
          const std::array<double, 3> p{
            { x * mask.spacing[0] - s.from[0], y * mask.spacing[1] - s.from[1], z * mask.spacing[2] - s.from[2] }
          };
          const double t = std::clamp((p[0] * ab[0] + p[1] * ab[1] + p[2] * ab[2]) / ab2, 0.0, 1.0);
          const double dx = p[0] - t * ab[0];
          const double dy = p[1] - t * ab[1];
          const double dz = p[2] - t * ab[2];
          if (dx * dx + dy * dy + dz * dz <= s.radius * s.radius)
            mask.voxels[static_cast<std::size_t>(x) + 512u * (static_cast<std::size_t>(y) + 512u * z)] = 1;
        }
    if (s.level < 4)
    {
      for (int child = 0; child < 2; ++child)
      {
        std::array<double, 3> d{ { s.direction[0] + 0.9 * unit(random),
                                   s.direction[1] + 0.9 * unit(random),
                                   s.direction[2] + 0.5 * unit(random) } };
        const double n = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        for (double & c : d)
          c /= n;
        todo.push_back({ to, d, s.radius * 0.75, s.level + 1 });
      }
    }
  }
  return mask;
}

enum class PhantomPart
{
  Portal,
  Hepatic,
  Liver
};

const Mask &
PhantomMask(PhantomPart part)
{
  static std::map<PhantomPart, Mask> masks;
  if (masks.empty())
  {
    vemo::PhantomParameters parameters;
    parameters.size = vemo::PhantomSize::Large;
    const vemo::PhantomCase phantom = vemo::LiverPhantom::Generate(parameters);
    Mask mask;
    for (int a = 0; a < 3; ++a)
    {
      mask.extent[a] = static_cast<std::uint32_t>(phantom.volume.size[a]);
      mask.spacing[a] = static_cast<float>(phantom.volume.spacing[a]);
    }
    mask.valid = true;
    mask.voxels = phantom.volume.portalMask;
    masks[PhantomPart::Portal] = mask;
    mask.voxels = phantom.volume.hepaticMask;
    masks[PhantomPart::Hepatic] = mask;
    mask.voxels = phantom.volume.liver;
    masks[PhantomPart::Liver] = mask;
  }
  return masks[part];
}

vemoIpPicDescriptor *
MakePic(const Mask & mask)
{
  vemoIpPicDescriptor * pic = vemoIpPicNew();
  pic->type = vemoIpPicUInt;
  pic->bpe = 8;
  pic->dim = 3;
  for (int a = 0; a < 3; ++a)
    pic->n[a] = mask.extent[a];
  vemoIpPicAllocate(pic);
  std::memcpy(pic->data, mask.voxels.data(), mask.voxels.size());
  return pic;
}

void
Run(benchmark::State & state, const Mask & mask)
{
  if (!mask.valid)
  {
    state.SkipWithError("real liver case not found");
    return;
  }
  std::size_t skeletonVoxels = 0;
  int vessels = 0;
  double peakRatio = 0.0;
  for (auto _ : state)
  {
    state.PauseTiming();
    vemoIpPicDescriptor * pic = MakePic(mask);
    const std::size_t before = g_Live.load();
    g_Peak.store(before);
    state.ResumeTiming();

    vemo::CleaningSelleSkeletonizer skeletonizer(pic, false, 0, true);
    skeletonizer.setXSpacing(mask.spacing[0]);
    skeletonizer.setYSpacing(mask.spacing[1]);
    skeletonizer.setZSpacing(mask.spacing[2]);
    skeletonizer.skeletonize();
    const vemo::SkeletonData * skeleton = skeletonizer.getSkeletonData();
    const std::vector<float> * radii = skeletonizer.getSkeletonRadii();
    const vemo::ductra::Point3D start = vemo::BreadthFirstTreeExtractor::findEntryPoint(skeleton, radii);
    vemo::BreadthFirstTreeExtractor extractor;
    vemo::VesselTreeHandle tree = extractor.extractTree(skeleton, radii, start);
    benchmark::DoNotOptimize(tree->count());

    state.PauseTiming();
    peakRatio = static_cast<double>(g_Peak.load() - before) / static_cast<double>(mask.voxels.size());
    skeletonVoxels = skeleton->voxels.size();
    vessels = tree->count();
    state.ResumeTiming();
  }
  state.counters["maskVoxels"] =
    static_cast<double>(std::count_if(mask.voxels.begin(), mask.voxels.end(), [](std::uint8_t v) { return v != 0; }));
  state.counters["skeletonVoxels"] = static_cast<double>(skeletonVoxels);
  state.counters["vessels"] = vessels;
  state.counters["peakHeapPerMaskByte"] = peakRatio;
}

void
RealPortal1mm(benchmark::State & state)
{
  static const Mask mask = ReadMask("portal_mask.nii.gz");
  Run(state, mask);
}
void
RealPortal05mm(benchmark::State & state)
{
  static const Mask mask = ReadMask("portal_mask_05.nii.gz");
  Run(state, mask);
}
void
GeneratedTree512x512x129(benchmark::State & state)
{
  static const Mask mask = GeneratedTubeTree();
  Run(state, mask);
}
void
PhantomPortal512x512x256(benchmark::State & state)
{
  Run(state, PhantomMask(PhantomPart::Portal));
}
void
PhantomHepatic512x512x256(benchmark::State & state)
{
  Run(state, PhantomMask(PhantomPart::Hepatic));
}
/** Not a vessel: the solid liver, the densest mask the phantom has, for the
 * memory bound (one byte per box voxel and a few per object voxel). */
void
PhantomLiver512x512x256(benchmark::State & state)
{
  Run(state, PhantomMask(PhantomPart::Liver));
}
BENCHMARK(RealPortal1mm)->Unit(benchmark::kMillisecond);
BENCHMARK(RealPortal05mm)->Unit(benchmark::kMillisecond);
BENCHMARK(GeneratedTree512x512x129)->Unit(benchmark::kMillisecond);
BENCHMARK(PhantomPortal512x512x256)->Unit(benchmark::kMillisecond);
BENCHMARK(PhantomHepatic512x512x256)->Unit(benchmark::kMillisecond);
BENCHMARK(PhantomLiver512x512x256)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
