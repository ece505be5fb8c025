// `vemohx skeletonize` as a whole process (reading the mask, skeletonizing,
// writing the tree), on masks written once into a temporary folder:
// - ct_phantom: a CT-like grid of 512 x 512 x 129 voxels of 0.57 x 0.57 x 1.6 mm
//   with the large phantom's portal tree as tubes, its diameters scaled by
//   DiameterScale and vessels thinner than MinimumDiameter (after scaling, about
//   two voxels) left out: about 30,000 vessel voxels;
// - ct_real: the same grid with the real portal vein mask of the shared
//   example case (its 0.5 mm mask, nearest-neighbour resampled), when present;
// - large_phantom: the large phantom's portal mask, 512 x 512 x 256 voxels of
//   0.7 x 0.7 x 1.0 mm.
//
// Targets: ct_* at most 0.5 s, large_phantom at most 2 s (wall time of the
// process); peak memory beyond the input at most 4 x the mask's size:
// "extra_MiB" is the process's peak resident size minus that of `vemohx
// version` (the program and its libraries) minus the mask's voxels ("mask_MiB").

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <itkNearestNeighborInterpolateImageFunction.h>
#include <itkResampleImageFilter.h>

#include "vemoIOUtil.h"
#include "vemoImageCast.h"
#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoPhantomVesselMask.h"

extern char ** environ;

namespace
{
namespace fs = std::filesystem;
constexpr double DiameterScale = 0.6;
constexpr double MinimumDiameter = 1.2; // mm

struct MaskFile
{
  std::string path; // empty when the case is not available
  std::size_t vesselVoxels = 0;
  double mebibytes = 0.0;
};

/** Peak resident size (KiB) and wall time of one run of vemohx; -1 on failure. */
struct Run
{
  long peakKiB = -1;
  double seconds = 0.0;
};

/** Runs vemohx under /usr/bin/time, which reports the peak resident size of
 * the program alone (a child spawned from this process would count this
 * process's memory as its own peak). */
Run
RunVemohx(const std::vector<std::string> & arguments, const fs::path & folder)
{
  const std::string report = (folder / "time.txt").string();
  std::vector<std::string> all{ "/usr/bin/time", "-f", "%M", "-o", report, VEMOHX_EXECUTABLE };
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char *> argv;
  for (std::string & a : all)
  {
    argv.push_back(a.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  Run run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0)
  {
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0)
    {
      std::ifstream(report) >> run.peakKiB;
    }
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  return run;
}

MaskFile
Written(const vemo::Image * mask, const std::string & path)
{
  vemo::IOUtil::WriteImage(mask, path);
  MaskFile file;
  file.path = path;
  const auto * voxels = static_cast<const unsigned char *>(mask->GetData());
  const std::size_t count = mask->GetNumberOfVoxelsPerVolume();
  file.vesselVoxels =
    static_cast<std::size_t>(std::count_if(voxels, voxels + count, [](unsigned char v) { return v; }));
  file.mebibytes = static_cast<double>(count) / (1024.0 * 1024.0);
  return file;
}

/** The CT-like grid, centred on `centre`. */
vemo::PhantomVolume
CtGrid(const double centre[3])
{
  vemo::PhantomVolume grid;
  grid.size = { { 512, 512, 129 } };
  grid.spacing = { { 0.57, 0.57, 1.6 } };
  for (int a = 0; a < 3; ++a)
  {
    grid.origin[a] = centre[a] - 0.5 * (grid.size[a] - 1) * grid.spacing[a];
  }
  return grid;
}

class Folder
{
public:
  Folder()
    : m_Path(fs::temp_directory_path() / ("vemo_skeletonize_benchmark_" + std::to_string(::getpid())))
  {
    fs::create_directories(m_Path);
    const vemo::PhantomCase phantom =
      vemo::LiverPhantom::Generate(vemo::PhantomParameters{ 1, vemo::PhantomSize::Large });
    m_Masks["large_phantom"] =
      Written(vemo::PhantomData::ToImage(phantom.volume, phantom.volume.portalMask), File("large_phantom.nii.gz"));

    const double phantomCentre[3] = { -25.0, 0.0, 0.0 };
    vemo::PhantomVolume ct = CtGrid(phantomCentre);
    std::vector<std::uint8_t> thinner(ct.VoxelCount(), 0);
    for (vemo::PhantomVessel vessel : phantom.portal.vessels)
    {
      for (vemo::PhantomSample & sample : vessel.samples)
      {
        sample.diameter *= DiameterScale;
      }
      if (vessel.samples.front().diameter >= MinimumDiameter)
      {
        vemo::PhantomVesselMask::AddVessel(ct, vessel, thinner);
      }
    }
    m_Masks["ct_phantom"] = Written(vemo::PhantomData::ToImage(ct, thinner), File("ct_phantom.nii.gz"));

    const std::string real = std::string(VEMO_SHARED_DATA_DIR) + "/real-liver/portal_mask_05.nii.gz";
    if (std::ifstream(real).good())
    {
      using MaskType = itk::Image<unsigned char, 3>;
      MaskType::Pointer source;
      vemo::CastToItkImage(vemo::IOUtil::ReadImage(real).GetPointer(), source);
      const auto region = source->GetLargestPossibleRegion();
      double centre[3];
      for (unsigned int a = 0; a < 3; ++a)
      {
        centre[a] = source->GetOrigin()[a] + 0.5 * (region.GetSize(a) - 1) * source->GetSpacing()[a];
      }
      const vemo::PhantomVolume grid = CtGrid(centre);
      auto resample = itk::ResampleImageFilter<MaskType, MaskType>::New();
      resample->SetInput(source);
      resample->SetInterpolator(itk::NearestNeighborInterpolateImageFunction<MaskType>::New());
      MaskType::SizeType size;
      MaskType::SpacingType spacing;
      MaskType::PointType origin;
      for (unsigned int a = 0; a < 3; ++a)
      {
        size[a] = static_cast<itk::SizeValueType>(grid.size[a]);
        spacing[a] = grid.spacing[a];
        origin[a] = grid.origin[a];
      }
      resample->SetSize(size);
      resample->SetOutputSpacing(spacing);
      resample->SetOutputOrigin(origin);
      resample->SetDefaultPixelValue(0);
      resample->Update();
      m_Masks["ct_real"] = Written(vemo::ImportItkImage(resample->GetOutput()), File("ct_real.nii.gz"));
    }
    m_BaselineKiB = RunVemohx({ "version" }, m_Path).peakKiB;
  }

  ~Folder()
  {
    std::error_code ignored;
    fs::remove_all(m_Path, ignored);
  }

  std::string
  File(const std::string & name) const
  {
    return (m_Path / name).string();
  }

  const MaskFile *
  Mask(const std::string & name) const
  {
    const auto found = m_Masks.find(name);
    return found == m_Masks.end() ? nullptr : &found->second;
  }

  const fs::path &
  Path() const
  {
    return m_Path;
  }

  long
  BaselineKiB() const
  {
    return m_BaselineKiB;
  }

private:
  fs::path m_Path;
  std::map<std::string, MaskFile> m_Masks;
  long m_BaselineKiB = -1;
};

const Folder &
GetFolder()
{
  static const Folder folder;
  return folder;
}

void
Skeletonize(benchmark::State & state, const std::string & name)
{
  const Folder & folder = GetFolder();
  const MaskFile * mask = folder.Mask(name);
  if (!mask)
  {
    state.SkipWithError("no shared example data for this case");
    return;
  }
  long peakKiB = 0;
  for (auto _ : state)
  {
    const Run run =
      RunVemohx({ "skeletonize", "--mask", mask->path, "--out", folder.File(name + ".vtp") }, folder.Path());
    if (run.peakKiB < 0)
    {
      state.SkipWithError("vemohx skeletonize failed (or /usr/bin/time is missing)");
      return;
    }
    state.SetIterationTime(run.seconds);
    peakKiB = std::max(peakKiB, run.peakKiB);
  }
  state.counters["vessel_voxels"] = static_cast<double>(mask->vesselVoxels);
  state.counters["mask_MiB"] = mask->mebibytes;
  state.counters["peak_MiB"] = peakKiB / 1024.0;
  state.counters["extra_MiB"] = (peakKiB - folder.BaselineKiB()) / 1024.0 - mask->mebibytes;
}

BENCHMARK_CAPTURE(Skeletonize, ct_phantom, std::string("ct_phantom"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Skeletonize, ct_real, std::string("ct_real"))->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Skeletonize, large_phantom, std::string("large_phantom"))
  ->UseManualTime()
  ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
