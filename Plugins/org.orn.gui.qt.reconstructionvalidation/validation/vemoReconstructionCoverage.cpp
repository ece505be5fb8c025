#include "vemoReconstructionCoverage.h"

#include <algorithm>
#include <vector>

#include <itkMultiThreaderBase.h>

#include "vemoPointLocator.h"

namespace vemo
{
float
CheckCover(const PointSet * ctDecimated, vtkPoints * reconstruction)
{
  const int m = ctDecimated ? ctDecimated->GetSize(0) : 0;
  if (m == 0)
  {
    return 0.0f;
  }
  // The locator answers with the point set's indices, which need not be
  // consecutive: a flag per point, found through the sorted indices.
  std::vector<PointSet::PointIdentifier> indices;
  indices.reserve(static_cast<size_t>(m));
  for (const auto & entry : ctDecimated->GetPointMap(0))
  {
    indices.push_back(entry.first);
  }

  auto locator = PointLocator::New();
  locator->SetPoints(ctDecimated);
  const vtkIdType n = reconstruction ? reconstruction->GetNumberOfPoints() : 0;
  // Runs of points go to the cores, each with flags of its own; a point is
  // covered when any run covers it.
  const size_t chunks = static_cast<size_t>(std::min<vtkIdType>(n, 16));
  std::vector<std::vector<char>> coveredByChunk(chunks, std::vector<char>(indices.size(), 0));
  auto threader = itk::MultiThreaderBase::New();
  threader->ParallelizeArray(
    0,
    chunks,
    [&](itk::SizeValueType chunk)
    {
      std::vector<char> & covered = coveredByChunk[chunk];
      const vtkIdType begin = n * static_cast<vtkIdType>(chunk) / static_cast<vtkIdType>(chunks);
      const vtkIdType end = n * static_cast<vtkIdType>(chunk + 1) / static_cast<vtkIdType>(chunks);
      for (vtkIdType i = begin; i < end; ++i)
      {
        Point3D point;
        reconstruction->GetPoint(i, point.GetDataPointer());
        PointLocator::IdType id = -1;
        PointLocator::DistanceType distance = 0.0;
        if (locator->FindClosestPointAndDistance(point, &id, &distance) && distance < 100.0)
        {
          const auto position = std::lower_bound(indices.begin(), indices.end(), id);
          if (position != indices.end() && *position == id)
          {
            covered[static_cast<size_t>(position - indices.begin())] = 1;
          }
        }
      }
    },
    nullptr);
  std::vector<char> covered(indices.size(), 0);
  for (const std::vector<char> & flags : coveredByChunk)
  {
    for (size_t i = 0; i < flags.size(); ++i)
    {
      covered[i] |= flags[i];
    }
  }
  const long flagged = std::count(covered.begin(), covered.end(), 1);
  return static_cast<float>(flagged * 100) / static_cast<float>(m);
}
} // namespace vemo
