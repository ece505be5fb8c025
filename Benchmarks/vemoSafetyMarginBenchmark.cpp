// A 10 mm safety margin around a 5 cm tumour (a ball) in a 512x512x256 image
// of 0.7 x 0.7 x 1.0 mm voxels, through the whole non-blocking run: scan,
// distance map of the padded region, result image and node. Target: 2 s.
#include <benchmark/benchmark.h>

#include "vemoAddMarginToSegmentation.h"

namespace
{
// Builds a 512 x 512 x 256 byte image holding a ball of radius 25 mm, adds it to a data storage as
// a node, and times repeated margin runs on it. Each timed call to Run is followed by untimed
// work: the result image's voxel values are summed into marginVoxels, and the nodes derived from
// the group are removed. WaitForCompletion is called once before the loop.
vemo::Image::Pointer
MakeTumourImage()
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
  const double radius = 25.0; // mm
  // The centre sits at voxel (300, 220, 130). The ball is 50 mm across, which is about 71 voxels
  // along x and y and 50 slices along z.
  const double centre[3] = { 300 * 0.7, 220 * 0.7, 130 * 1.0 };
  for (unsigned int z = 0; z < dims[2]; ++z)
    for (unsigned int y = 0; y < dims[1]; ++y)
      for (unsigned int x = 0; x < dims[0]; ++x, ++voxel)
      {
        // Positions are index times spacing with no origin, the same frame in which the centre is
        // given.
        const double dx = x * 0.7 - centre[0], dy = y * 0.7 - centre[1], dz = z * 1.0 - centre[2];
        *voxel = dx * dx + dy * dy + dz * dz <= radius * radius ? 1 : 0;
      }
  return image;
}

void
SafetyMargin(benchmark::State & state)
{
  vemo::Image::Pointer tumour = MakeTumourImage();
  auto storage = vemo::DataStorage::New();
  auto group = vemo::DataNode::New();
  group->SetName("Tumour");
  group->SetData(tumour);
  storage->Add(group);

  auto margin = vemo::AddMarginToSegmentation::New();
  margin->SetDataStorage(storage);
  margin->SetGroupNode(group);
  margin->SetParameter("Margin", 10.0f);
  margin->SetPointerParameter("Input", tumour);
  margin->WaitForCompletion();

  std::size_t grown = 0;
  for (auto _ : state)
  {
    if (!margin->Run())
    {
      // A failed run ends the loop, and the counter then stays 0.
      state.SkipWithError(margin->GetLastError().c_str());
      break;
    }
    state.PauseTiming();
    const auto * voxel = static_cast<const unsigned char *>(margin->GetResultImage()->GetData());
    grown = 0;
    for (std::size_t i = 0; i < margin->GetResultImage()->GetNumberOfVoxelsPerVolume(); ++i)
    {
      grown += voxel[i];
    }
    // Done outside the timed part, so that each run starts from the same storage.
    storage->Remove(storage->GetDerivations(group));
    state.ResumeTiming();
  }
  state.counters["marginVoxels"] = static_cast<double>(grown);
}
BENCHMARK(SafetyMargin)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace

BENCHMARK_MAIN();
