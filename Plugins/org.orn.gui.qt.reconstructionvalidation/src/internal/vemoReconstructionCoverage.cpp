/*
 * Computes the percentage of CT coverage points that the reconstruction hits. A PointLocator built
 * over the coverage set gives each reconstructed point its closest coverage point, which is
 * flagged when closer than 100. The flagged points are then counted against the set size.
 */
#include "vemoReconstructionCoverage.h"

#include <algorithm>
#include <vector>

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
  std::vector<char> covered(indices.size(), 0);

  auto locator = PointLocator::New();
  locator->SetPoints(ctDecimated);
  const vtkIdType n = reconstruction ? reconstruction->GetNumberOfPoints() : 0;
  for (vtkIdType i = 0; i < n; ++i)
  {
    Point3D point;
    reconstruction->GetPoint(i, point.GetDataPointer());
    PointLocator::IdType id = -1;
    PointLocator::DistanceType distance = 0.0;
    if (locator->FindClosestPointAndDistance(point, &id, &distance) && distance < 100.0)
    {
      // lower_bound needs ascending indices, as the map walk above supplies them; a returned id
      // that is not in the set flags nothing.
      const auto position = std::lower_bound(indices.begin(), indices.end(), id);
      if (position != indices.end() && *position == id)
      {
        covered[static_cast<size_t>(position - indices.begin())] = 1;
      }
    }
  }
  const long flagged = std::count(covered.begin(), covered.end(), 1);
  // Example: 4 coverage points with 3 flagged gives 300 / 4 = 75.0. Several reconstructed points
  // that hit the same coverage point count only once.
  return static_cast<float>(flagged * 100) / static_cast<float>(m);
}
} // namespace vemo
