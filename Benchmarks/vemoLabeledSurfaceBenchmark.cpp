// Surfaces of 8 labels over about 6 million voxels of a 512x512x256 label
// image (an ellipsoidal "liver" cut into eight parts), with the settings of
// proposal publication: smoothing on (1.5 voxels), decimation 0.8. Target of
// a whole proposal: 8 s.
#include <benchmark/benchmark.h>

#include <cmath>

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
} // namespace

BENCHMARK_MAIN();
