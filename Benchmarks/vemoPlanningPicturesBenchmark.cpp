// The pictures and the report of the demo case (`vemohx demo`, medium phantom,
// seed 1, made once into a temporary folder with --no-pictures), each from
// loading the scene on, as a host does:
// - BM_AnatomicalScreenshots: the six 800 x 600 anatomical views; target at
//   most 3 s under Xvfb;
// - BM_PlanningReport: the whole report, the anatomical views and six views of
//   each of the three proposals embedded; target at most 6 s.
// Needs an X display (xvfb-run).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "vemoBaseRenderer.h"
#include "vemoDataStorage.h"
#include "vemoHostScene.h"
#include "vemoPlanningReport.h"
#include "vemoPlanningSceneParts.h"
#include "vemoPlanningScreenshots.h"

namespace
{
namespace fs = std::filesystem;

std::string g_Folder;
bool g_Made = false;

/** The demo case's folder, made on first use; "" when vemohx failed. */
const std::string &
DemoCase()
{
  if (!g_Made)
  {
    g_Made = true;
    const fs::path path = fs::temp_directory_path() / ("vemo_pictures_benchmark_" + std::to_string(::getpid()));
    fs::create_directories(path);
    const std::string command =
      std::string("'") + VEMOHX_EXECUTABLE + "' demo --no-pictures --out '" + path.string() + "' > /dev/null";
    g_Folder = std::system(command.c_str()) == 0 ? path.string() : std::string();
    if (g_Folder.empty())
    {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  }
  return g_Folder;
}

bool
Ready(benchmark::State & state)
{
  if (!vemo::BaseRenderer::IsDisplayAvailable())
  {
    state.SkipWithError("no X display; run under xvfb-run");
    return false;
  }
  if (DemoCase().empty())
  {
    state.SkipWithError("vemohx demo failed");
    return false;
  }
  return true;
}

void
BM_AnatomicalScreenshots(benchmark::State & state)
{
  if (!Ready(state))
  {
    return;
  }
  const std::string out = DemoCase() + "/bench_shots";
  for (auto _ : state)
  {
    auto storage = vemo::DataStorage::New();
    vemo::HostScene::Load(storage, DemoCase() + "/scene/case.rs");
    const auto parts = vemo::PlanningSceneParts::Find(storage);
    const auto files = vemo::PlanningScreenshots::Write(storage, parts, out, {}, {});
    benchmark::DoNotOptimize(files.data());
    if (files.size() != 6)
    {
      state.SkipWithError("not six pictures");
      return;
    }
  }
}
BENCHMARK(BM_AnatomicalScreenshots)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void
BM_PlanningReport(benchmark::State & state)
{
  if (!Ready(state))
  {
    return;
  }
  const std::string scene = DemoCase() + "/scene/case.rs";
  const std::string report = DemoCase() + "/bench_report.html";
  for (auto _ : state)
  {
    auto storage = vemo::DataStorage::New();
    const auto loaded = vemo::HostScene::Load(storage, scene);
    const auto parts = vemo::PlanningSceneParts::Find(storage);
    vemo::PlanningReport::Write(storage, parts, { scene, loaded.dataFiles }, report, {});
  }
  state.counters["report_MiB"] = static_cast<double>(fs::file_size(report)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_PlanningReport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
} // namespace

int
main(int argc, char ** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_Folder.empty())
  {
    std::error_code ignored;
    fs::remove_all(g_Folder, ignored);
  }
  return 0;
}
