// Surfaces of 8 labels over about 6 million voxels of a 512x512x256 label
// image (an ellipsoidal "liver" cut into eight parts), with the settings of
// proposal publication: smoothing on (1.5 voxels), decimation 0.8. Target of
// a whole Couinaud proposal: 2 s.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <utility>
#include <vector>

#include <vtkCellArray.h>
#include <vtkDecimatePro.h>
#include <vtkHausdorffDistancePointSetFilter.h>
#include <vtkPolyData.h>

#include "vemoLabeledImageToSurfaceFilter.h"

namespace
{
vemo::Image::Pointer
MakeLabelImage(std::size_t & labelled)
{
  auto image = vemo::Image::New();
  const unsigned int dims[3] = { 512, 512, 256 };
  image->Initialize(vemo::MakePixelType<unsigned char>(), 3, dims);
  vemo::Vector3D spacing;
  spacing[0] = 0.7;
  spacing[1] = 0.7;
  spacing[2] = 1.0;
  image->SetSpacing(spacing);
  auto * voxel = static_cast<unsigned char *>(image->GetData());
  const double a = 140, b = 100, c = 102; // semi-axes in voxels
  labelled = 0;
  for (unsigned int z = 0; z < dims[2]; ++z)
    for (unsigned int y = 0; y < dims[1]; ++y)
      for (unsigned int x = 0; x < dims[0]; ++x, ++voxel)
      {
        const double dx = (x - 256.0) / a, dy = (y - 256.0) / b, dz = (z - 128.0) / c;
        if (dx * dx + dy * dy + dz * dz > 1.0)
          continue;
        // Left or right half, and one of four sectors around the x axis.
        const int sector = static_cast<int>(std::floor((std::atan2(dz, dy) + M_PI) / (M_PI / 2))) & 3;
        *voxel = static_cast<unsigned char>(1 + (dx < 0 ? 0 : 4) + sector);
        ++labelled;
      }
  return image;
}

void
LabelSurfaces(benchmark::State & state)
{
  std::size_t labelled = 0;
  vemo::Image::Pointer labels = MakeLabelImage(labelled);
  vtkIdType triangles = 0;
  unsigned int surfaces = 0;
  for (auto _ : state)
  {
    auto filter = vemo::LabeledImageToSurfaceFilter::New();
    filter->SetInput(labels);
    filter->GenerateAllLabelsOn();
    filter->SmoothOn();
    filter->SetGaussianStandardDeviation(1.5);
    filter->SetDecimate(static_cast<int>(state.range(0)));
    filter->SetTargetReduction(0.8f);
    filter->Update();
    surfaces = filter->GetNumberOfLabels();
    triangles = 0;
    for (unsigned int i = 0; i < surfaces; ++i)
    {
      triangles += filter->GetOutput(i)->GetVtkPolyData()->GetNumberOfPolys();
    }
  }
  state.counters["labelledVoxels"] = static_cast<double>(labelled);
  state.counters["surfaces"] = surfaces;
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(LabelSurfaces)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(2);

/** Vertices minus edges plus triangles, or a large negative number when an
 * edge does not lie on exactly two triangles (the surface is not closed). */
long
ClosedEulerCharacteristic(vtkPolyData * surface)
{
  std::vector<std::pair<vtkIdType, vtkIdType>> edges;
  std::vector<vtkIdType> vertices;
  vtkIdType count = 0;
  const vtkIdType * ids = nullptr;
  vtkCellArray * polys = surface->GetPolys();
  for (vtkIdType c = 0; c < polys->GetNumberOfCells(); ++c)
  {
    polys->GetCellAtId(c, count, ids);
    for (vtkIdType k = 0; k < count; ++k)
    {
      edges.emplace_back(std::min(ids[k], ids[(k + 1) % count]), std::max(ids[k], ids[(k + 1) % count]));
      vertices.push_back(ids[k]);
    }
  }
  std::sort(edges.begin(), edges.end());
  for (std::size_t i = 0; i < edges.size(); i += 2)
  {
    if (i + 1 >= edges.size() || edges[i] != edges[i + 1] || (i + 2 < edges.size() && edges[i + 2] == edges[i]))
      return -1000000;
  }
  std::sort(vertices.begin(), vertices.end());
  const auto used = std::unique(vertices.begin(), vertices.end()) - vertices.begin();
  return static_cast<long>(used) - static_cast<long>(edges.size() / 2) + static_cast<long>(polys->GetNumberOfCells());
}

double
SymmetricHausdorff(vtkPolyData * a, vtkPolyData * b)
{
  auto hausdorff = vtkSmartPointer<vtkHausdorffDistancePointSetFilter>::New();
  hausdorff->SetInputData(0, a);
  hausdorff->SetInputData(1, b);
  hausdorff->SetTargetDistanceMethodToPointToCell();
  hausdorff->Update();
  return hausdorff->GetHausdorffDistance();
}

/** The decimated surfaces of the proposals' settings compared with the full
 * surfaces and with VTK's topology-preserving decimation of them: largest
 * symmetric Hausdorff distances over the labels (mm; the voxels are
 * 0.7 x 0.7 x 1.0 mm), labels whose Euler characteristic or closedness
 * differs from the full surface's, and the CPU time of VTK's decimation of
 * all labels on one thread. */
void
DecimationAgainstVtk(benchmark::State & state)
{
  std::size_t labelled = 0;
  vemo::Image::Pointer labels = MakeLabelImage(labelled);
  auto filter = vemo::LabeledImageToSurfaceFilter::New();
  filter->SetInput(labels);
  filter->SmoothOn();
  filter->SetGaussianStandardDeviation(1.5);
  filter->SetTargetReduction(0.8f);
  for (auto _ : state)
  {
    filter->SetDecimate(0);
    filter->Update();
    std::vector<vtkSmartPointer<vtkPolyData>> full;
    for (unsigned int i = 0; i < filter->GetNumberOfLabels(); ++i)
    {
      full.push_back(vtkSmartPointer<vtkPolyData>::New());
      full.back()->DeepCopy(filter->GetOutput(i)->GetVtkPolyData());
    }
    filter->SetDecimate(vemo::LabeledImageToSurfaceFilter::TopologyPreservingDecimation);
    filter->Update();
    double toFull = 0, vtkToFull = 0, toVtk = 0, vtkSeconds = 0;
    int topologyChanged = 0, vtkTopologyChanged = 0;
    double triangles = 0, vtkTriangles = 0;
    for (unsigned int i = 0; i < full.size(); ++i)
    {
      vtkPolyData * decimated = filter->GetOutput(i)->GetVtkPolyData();
      const std::clock_t start = std::clock();
      auto reference = vtkSmartPointer<vtkDecimatePro>::New();
      reference->SetInputData(full[i]);
      reference->SetTargetReduction(0.8);
      reference->PreserveTopologyOn();
      reference->Update();
      vtkSeconds += static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
      const long euler = ClosedEulerCharacteristic(full[i]);
      topologyChanged += ClosedEulerCharacteristic(decimated) != euler ? 1 : 0;
      vtkTopologyChanged += ClosedEulerCharacteristic(reference->GetOutput()) != euler ? 1 : 0;
      toFull = std::max(toFull, SymmetricHausdorff(decimated, full[i]));
      vtkToFull = std::max(vtkToFull, SymmetricHausdorff(reference->GetOutput(), full[i]));
      toVtk = std::max(toVtk, SymmetricHausdorff(decimated, reference->GetOutput()));
      triangles += static_cast<double>(decimated->GetNumberOfPolys());
      vtkTriangles += static_cast<double>(reference->GetOutput()->GetNumberOfPolys());
    }
    state.counters["hausdorff_to_full_mm"] = toFull;
    state.counters["vtk_hausdorff_to_full_mm"] = vtkToFull;
    state.counters["hausdorff_to_vtk_mm"] = toVtk;
    state.counters["topology_changed"] = topologyChanged;
    state.counters["vtk_topology_changed"] = vtkTopologyChanged;
    state.counters["triangles"] = triangles;
    state.counters["vtk_triangles"] = vtkTriangles;
    state.counters["vtk_decimation_cpu_s"] = vtkSeconds;
  }
}
BENCHMARK(DecimationAgainstVtk)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

BENCHMARK_MAIN();
