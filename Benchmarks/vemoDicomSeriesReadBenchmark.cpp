// Reading a DICOM CT series of 400 slices of 512 x 512, one file per slice,
// from the page cache, with DicomSeriesReader (scan, plan and decode):
// - uint16: unsigned 16-bit words (all 16 bits marked as stored, values
//   0..4095) with intercept -1024, explicit VR little endian;
// - int16: the same values in signed words;
// - j2k: the uint16 series as JPEG 2000 lossless (gdcmconv -K), decoded by
//   the DICOM library in child processes: with one decoder per core and with
//   one decoder ("decoders" counter), to show what the second core gains.
// The series are written once by Benchmarks/make-ct-series.py (pydicom) into
// a temporary folder kept between runs, and read once before the runs so
// that they are in the page cache.
//
// Counters:
// - read_s: the fastest read of the runs (wall); cpu_s: the least CPU time
//   of a read (this process and its child processes); pydicom_s: the fastest of
//   three runs of Benchmarks/stack-dicom-series.py (pydicom reads, numpy
//   stacks and rescales the same files, in a subprocess, after its imports);
//   ratio = read_s / pydicom_s, target at most 0.4 (uncompressed series).
// - peak_MiB: the largest sum of the proportional set sizes (Pss of
//   /proc/PID/smaps_rollup) of this process and its child processes, sampled
//   every 20 ms during each read and once after it, when this process has
//   read every voxel of the image it holds: pages shared between the reader
//   and its children count once (a page of the shared voxel memory that no
//   process maps counts nowhere, hence the last sample).
//   parent_hwm_MiB: this process's own peak resident size (VmHWM, reset
//   before each read); baseline_MiB: this process's Pss before the reads
//   (the program and its libraries). Target: peak_MiB at most
//   1.3 x voxel_MiB + 100 (target_MiB), voxel_MiB being the voxel count times
//   the size of the stored words.
// - voxel_bytes: the size of the voxel type read (2: 16-bit).
// The sum of the voxels read is checked against pydicom's: a run whose sum
// differs fails.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "vemoDicomSeriesReader.h"
#include "vemoImage.h"
#include "vemoLogger.h"

namespace
{
namespace fs = std::filesystem;
constexpr int Slices = 400;
constexpr int Size = 512;

std::string
Quoted(const std::string & text)
{
  return "'" + text + "'";
}

std::string
TextOf(const std::string & file)
{
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** What pydicom and numpy give for a series folder. */
struct PydicomRun
{
  double seconds = -1;
  long long sum = 0;
};

PydicomRun
Pydicom(const std::string & folder)
{
  PydicomRun run;
  const std::string command = "/usr/bin/python3 " +
                              Quoted(std::string(VEMO_SOURCE_DIR) + "/Benchmarks/stack-dicom-series.py") + " " +
                              Quoted(folder);
  FILE * pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
  {
    return run;
  }
  char line[256];
  while (std::fgets(line, sizeof(line), pipe) != nullptr)
  {
    std::istringstream in(line);
    std::string key;
    in >> key;
    if (key == "seconds")
    {
      in >> run.seconds;
    }
    else if (key == "sum")
    {
      in >> run.sum;
    }
  }
  if (pclose(pipe) != 0)
  {
    run.seconds = -1;
  }
  return run;
}

/** The series of each kind, written once (per version of the writing script) and in the page cache. */
class Series
{
public:
  static const Series &
  Get()
  {
    static const Series series;
    return series;
  }

  std::string
  Folder(const std::string & kind) const
  {
    const auto found = m_Folders.find(kind);
    return found == m_Folders.end() ? std::string() : found->second;
  }

  /** pydicom's fastest of three runs on the uncompressed series of `kind`, and its sum. */
  const PydicomRun &
  PydicomOf(const std::string & kind) const
  {
    auto found = m_Pydicom.find(kind);
    if (found == m_Pydicom.end())
    {
      PydicomRun best;
      for (int run = 0; run < 3; ++run)
      {
        const PydicomRun next = Pydicom(this->Folder(kind));
        if (next.seconds >= 0 && (best.seconds < 0 || next.seconds < best.seconds))
        {
          best = next;
        }
      }
      found = m_Pydicom.emplace(kind, best).first;
    }
    return found->second;
  }

private:
  Series()
  {
    const std::string script = std::string(VEMO_SOURCE_DIR) + "/Benchmarks/make-ct-series.py";
    const fs::path root = fs::temp_directory_path() /
                          ("vemo-dicom-read-benchmark-" + std::to_string(std::hash<std::string>()(TextOf(script))));
    for (const std::string kind : { "uint16", "int16" })
    {
      const fs::path folder = root / kind;
      if (!fs::exists(folder / ".complete"))
      {
        fs::remove_all(folder);
        const std::string command = "/usr/bin/python3 " + Quoted(script) + " " + Quoted((folder / "ct").string()) +
                                    " " + std::to_string(Slices) + " " + std::to_string(Size) + " " + kind;
        if (std::system(command.c_str()) != 0)
        {
          continue;
        }
        std::ofstream(folder / ".complete") << "done\n";
      }
      m_Folders[kind] = (folder / "ct").string();
    }
    // JPEG 2000 lossless of the uint16 series, two files at a time.
    const fs::path j2k = root / "j2k";
    if (!m_Folders["uint16"].empty() && !fs::exists(j2k / ".complete"))
    {
      fs::remove_all(j2k);
      fs::create_directories(j2k / "ct");
      const std::string command = "cd " + Quoted(m_Folders["uint16"]) +
                                  " && ls | xargs -P 2 -I{} /usr/bin/gdcmconv -K {} " + Quoted((j2k / "ct").string()) +
                                  "/{}";
      if (std::system(command.c_str()) == 0)
      {
        std::ofstream(j2k / ".complete") << "done\n";
      }
    }
    if (fs::exists(j2k / ".complete"))
    {
      m_Folders["j2k"] = (j2k / "ct").string();
    }
    for (const auto & folder : m_Folders)
    {
      for (const auto & entry : fs::directory_iterator(folder.second))
      {
        const std::string text = TextOf(entry.path().string());
        benchmark::DoNotOptimize(text.data());
      }
    }
  }

  std::map<std::string, std::string> m_Folders;
  mutable std::map<std::string, PydicomRun> m_Pydicom;
};

/** Kibibytes of a "Key: N kB" line of a /proc file; -1 when absent. */
long long
KiBOf(const std::string & file, const std::string & key)
{
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
  {
    if (line.compare(0, key.size(), key) == 0)
    {
      return std::atoll(line.c_str() + key.size());
    }
  }
  return -1;
}

/** This process and its descendants. */
std::vector<int>
ProcessTree()
{
  std::vector<int> tree{ static_cast<int>(getpid()) };
  for (std::size_t i = 0; i < tree.size(); ++i)
  {
    const std::string tasks = "/proc/" + std::to_string(tree[i]) + "/task";
    std::error_code error;
    for (const auto & task : fs::directory_iterator(tasks, error))
    {
      std::ifstream in(task.path() / "children");
      for (int child = 0; in >> child;)
      {
        tree.push_back(child);
      }
    }
  }
  return tree;
}

long long
TreePssKiB()
{
  long long total = 0;
  for (const int pid : ProcessTree())
  {
    total += std::max(0LL, KiBOf("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:"));
  }
  return total;
}

/** Samples the process tree's Pss every 20 ms while it lives; the largest sample. */
class PssSampler
{
public:
  PssSampler()
    : m_Thread(
        [this]
        {
          while (!m_Stop)
          {
            this->Sample();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        })
  {
  }
  ~PssSampler()
  {
    m_Stop = true;
    m_Thread.join();
  }
  void
  Sample()
  {
    const long long now = TreePssKiB();
    long long peak = m_PeakKiB.load();
    while (now > peak && !m_PeakKiB.compare_exchange_weak(peak, now))
    {
    }
  }
  long long
  PeakKiB() const
  {
    return m_PeakKiB;
  }

private:
  std::atomic<bool> m_Stop{ false };
  std::atomic<long long> m_PeakKiB{ 0 };
  std::thread m_Thread;
};

/** CPU seconds of this process and of its children waited for. */
double
CpuSeconds()
{
  double seconds = 0;
  for (const int who : { RUSAGE_SELF, RUSAGE_CHILDREN })
  {
    rusage usage{};
    getrusage(who, &usage);
    seconds += usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  }
  return seconds;
}

long long
SumOf(const vemo::Image * image)
{
  long long sum = 0;
  vemo::DispatchPixelType(image->GetPixelType(),
                          [&](auto zero)
                          {
                            using T = decltype(zero);
                            const T * voxels = static_cast<const T *>(image->GetData());
                            const std::size_t count = image->GetNumberOfVoxelsPerVolume();
                            for (std::size_t i = 0; i < count; ++i)
                            {
                              sum += static_cast<long long>(voxels[i]);
                            }
                          });
  return sum;
}

void
ReadSeries(benchmark::State & state, const std::string & kind, unsigned int decoders)
{
  vemo::Logger::SetConsoleLevel(vemo::Logger::Level::Warning);
  const Series & series = Series::Get();
  const std::string folder = series.Folder(kind);
  if (folder.empty())
  {
    state.SkipWithError(("the " + kind + " series could not be written (pydicom, gdcmconv)").c_str());
    return;
  }
  const PydicomRun & pydicom = series.PydicomOf(kind == "j2k" ? "uint16" : kind);
  const double baselineKiB = static_cast<double>(TreePssKiB());
  double fastest = 0;
  double fastestCpu = 0;
  long long peakKiB = 0;
  long long hwmKiB = 0;
  std::size_t voxelBytes = 0;
  for (auto _ : state)
  {
    std::ofstream("/proc/self/clear_refs") << "5\n"; // resets VmHWM
    vemo::Image::Pointer image;
    PssSampler sampler;
    const double cpuStart = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    {
      auto reader = vemo::DicomSeriesReader::New();
      reader->SetFileName(folder);
      reader->SetNumberOfDecoders(decoders);
      reader->Update();
      image = reader->GetOutput();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpuStart;
    state.SetIterationTime(seconds);
    fastest = fastest == 0 ? seconds : std::min(fastest, seconds);
    fastestCpu = fastestCpu == 0 ? cpu : std::min(fastestCpu, cpu);
    voxelBytes = image->GetPixelType().GetSize();
    // The voxels the children wrote count once they are mapped here too:
    // the last sample follows reading them all.
    const long long sum = SumOf(image);
    sampler.Sample();
    peakKiB = std::max(peakKiB, sampler.PeakKiB());
    hwmKiB = std::max(hwmKiB, KiBOf("/proc/self/status", "VmHWM:"));
    if (pydicom.seconds >= 0 && sum != pydicom.sum)
    {
      state.SkipWithError("the voxels read differ from pydicom's");
      return;
    }
  }
  const double voxelMiB = double(Slices) * Size * Size * 2 / (1024.0 * 1024.0);
  state.counters["read_s"] = fastest;
  state.counters["cpu_s"] = fastestCpu;
  state.counters["pydicom_s"] = pydicom.seconds;
  if (kind != "j2k") // pydicom does not decode JPEG 2000 here: its time is that of the uncompressed files
  {
    state.counters["ratio"] = pydicom.seconds > 0 ? fastest / pydicom.seconds : 0;
  }
  state.counters["peak_MiB"] = peakKiB / 1024.0;
  state.counters["parent_hwm_MiB"] = hwmKiB / 1024.0;
  state.counters["baseline_MiB"] = baselineKiB / 1024.0;
  state.counters["voxel_MiB"] = voxelMiB;
  state.counters["target_MiB"] = 1.3 * voxelMiB + 100;
  state.counters["voxel_bytes"] = static_cast<double>(voxelBytes);
  state.counters["decoders"] = decoders == 0 ? std::thread::hardware_concurrency() : decoders;
}
} // namespace

BENCHMARK_CAPTURE(ReadSeries, uint16, std::string("uint16"), 0u)
  ->UseManualTime()
  ->Iterations(5)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadSeries, int16, std::string("int16"), 0u)
  ->UseManualTime()
  ->Iterations(5)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadSeries, j2k_all_cores, std::string("j2k"), 0u)
  ->UseManualTime()
  ->Iterations(3)
  ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ReadSeries, j2k_one_decoder, std::string("j2k"), 1u)
  ->UseManualTime()
  ->Iterations(3)
  ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
