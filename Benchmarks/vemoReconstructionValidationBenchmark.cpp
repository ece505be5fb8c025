// Speed of the validation of one dataset: 1,000,000 reconstructed points against a
// reference surface of about 200,000 triangles (target: at most 1.5 s for the
// reading, the distances with their statistics and the coverage). The point
// set handed to the data storage and the triangulation for display are
// measured on their own. The counter "cpu_all_threads_ms" is the CPU time of
// all threads per run: the distances and the coverage use both cores, and on
// a busy machine the wall time says little about what two free cores need.
#include <cmath>
#include <ctime>
#include <random>
#include <sstream>

#include <benchmark/benchmark.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include "vemoDataStorageValidationResults.h"
#include "vemoEvaluationMask.h"
#include "vemoReconstructionCoverage.h"
#include "vemoReconstructionPointReader.h"
#include "vemoSurfaceDistance.h"
#include "vemoValidationSurfaces.h"

namespace
{
constexpr int NumberOfPoints = 1000000;

/** A sphere of radius 40 mm with 2 x 500 x 199 = 199,000 triangles. */
vtkSmartPointer<vtkPolyData>
ReferenceSurface()
{
  vtkNew<vtkSphereSource> sphere;
  sphere->SetRadius(40.0);
  sphere->SetThetaResolution(500);
  sphere->SetPhiResolution(201);
  sphere->Update();
  auto surface = vtkSmartPointer<vtkPolyData>::New();
  surface->ShallowCopy(sphere->GetOutput());
  return surface;
}

/** Points on the camera-facing half (z > 0) of the sphere in random order, with
 * 0.8 mm depth noise and 2 % outliers up to 8 mm away. */
vtkSmartPointer<vtkPoints>
ReconstructedPoints(int count)
{
  std::mt19937 random(22);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.8);
  std::uniform_real_distribution<double> outlier(2.0, 8.0);
  auto points = vtkSmartPointer<vtkPoints>::New();
  points->SetDataTypeToDouble();
  points->Allocate(count);
  while (points->GetNumberOfPoints() < count)
  {
    const double x = unit(random), y = unit(random);
    if (x * x + y * y >= 0.95)
    {
      continue;
    }
    const double z = std::sqrt(1.0 - x * x - y * y);
    const double radius = 40.0 + noise(random) + (points->GetNumberOfPoints() % 50 == 0 ? outlier(random) : 0.0);
    points->InsertNextPoint(x * radius, y * radius, z * radius);
  }
  return points;
}

void
BM_ReadReconstructionFile(benchmark::State & state)
{
  // A 720 x 576 camera image; the points' (u, v) spread over it.
  const vemo::EvaluationMask mask(720, 576, std::vector<uint8_t>(720 * 576, 0));
  const auto points = ReconstructedPoints(NumberOfPoints);
  std::ostringstream text;
  for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
  {
    const double * p = points->GetPoint(i);
    text << (p[0] + 40.0) * 9.0 << ' ' << (p[1] + 40.0) * 7.2 << ' ' << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
  }
  const std::string content = text.str();
  double cpuSeconds = 0.0;
  for (auto _ : state)
  {
    std::istringstream stream(content);
    const std::clock_t cpuStart = std::clock();
    benchmark::DoNotOptimize(vemo::ReadReconstructionPoints(stream, mask)->GetNumberOfPoints());
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ReadReconstructionFile)->Unit(benchmark::kMillisecond)->Iterations(2);

void
BM_SurfaceDistancesAndStatistics(benchmark::State & state)
{
  const auto surface = ReferenceSurface();
  const auto points = ReconstructedPoints(NumberOfPoints);
  state.counters["triangles"] = static_cast<double>(surface->GetNumberOfCells());
  state.counters["points"] = static_cast<double>(points->GetNumberOfPoints());
  double cpuSeconds = 0.0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    const auto statistics = vemo::ComputeDistanceStatistics(vemo::SquaredDistancesToSurface(surface, points));
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    benchmark::DoNotOptimize(statistics.mean);
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SurfaceDistancesAndStatistics)->Unit(benchmark::kMillisecond)->Iterations(2);

void
BM_CheckCover(benchmark::State & state)
{
  const auto coveragePoints = ReconstructedPoints(2000);
  auto coverage = vemo::PointSet::New();
  for (vtkIdType i = 0; i < coveragePoints->GetNumberOfPoints(); ++i)
  {
    coverage->InsertPoint(static_cast<int>(i), vemo::Point3D(coveragePoints->GetPoint(i)));
  }
  const auto points = ReconstructedPoints(NumberOfPoints);
  double cpuSeconds = 0.0;
  for (auto _ : state)
  {
    const std::clock_t cpuStart = std::clock();
    benchmark::DoNotOptimize(vemo::CheckCover(coverage, points));
    cpuSeconds += static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
  }
  state.counters["cpu_all_threads_ms"] = 1000.0 * cpuSeconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CheckCover)->Unit(benchmark::kMillisecond)->Iterations(2);

/** The kept points as the current reconstruction point set of the data storage results. */
void
BM_CurrentReconstructionPointSet(benchmark::State & state)
{
  const auto points = ReconstructedPoints(NumberOfPoints);
  vemo::DataStorageValidationResults results(vemo::DataStorage::New());
  for (auto _ : state)
  {
    results.ReconstructionRead("benchmark", points);
    benchmark::DoNotOptimize(results.GetCurrentReconstruction()->GetSize());
  }
}
BENCHMARK(BM_CurrentReconstructionPointSet)->Unit(benchmark::kMillisecond)->Iterations(2);

/** The 2D Delaunay triangulation of the kept points, for the displayed surface. */
void
BM_TriangulateReconstruction(benchmark::State & state)
{
  const auto points = ReconstructedPoints(static_cast<int>(state.range(0)));
  for (auto _ : state)
  {
    benchmark::DoNotOptimize(vemo::TriangulateReconstruction(points)->GetNumberOfPolys());
  }
}
BENCHMARK(BM_TriangulateReconstruction)->Arg(100000)->Arg(NumberOfPoints)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
