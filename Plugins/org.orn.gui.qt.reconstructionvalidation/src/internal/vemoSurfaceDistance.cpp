#include "vemoSurfaceDistance.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "vemoMacros.h"
#include "vemoTriangleMeshDistance.h"

namespace vemo
{
std::vector<double>
SquaredDistancesToSurface(vtkPolyData * surface, vtkPoints * points)
{
  const TriangleMeshDistance mesh(surface);
  if (mesh.GetNumberOfTriangles() == 0)
  {
    vemoGenericExceptionMacro(<< "The surface has no triangles to measure distances to");
  }
  const vtkIdType n = points->GetNumberOfPoints();
  std::vector<double> squared(static_cast<size_t>(n));
  for (vtkIdType i = 0; i < n; ++i)
  {
    double point[3];
    points->GetPoint(i, point);
    squared[static_cast<size_t>(i)] = mesh.SquaredDistance(point);
  }
  return squared;
}

DistanceStatistics
ComputeDistanceStatistics(const std::vector<double> & squaredDistances)
{
  DistanceStatistics result;
  const size_t n = squaredDistances.size();
  if (n == 0)
  {
    return result;
  }
  std::vector<double> distances(n);
  double sumOfDistances = 0.0;
  double sumOfSquares = 0.0;
  result.min = std::numeric_limits<double>::infinity();
  for (size_t i = 0; i < n; ++i)
  {
    const double d = std::sqrt(static_cast<float>(squaredDistances[i]));
    distances[i] = d;
    result.max = std::max(result.max, d);
    result.min = std::min(result.min, d);
    sumOfDistances += d;
    sumOfSquares += squaredDistances[i];
  }
  result.mean = sumOfDistances / static_cast<double>(n);
  result.rms = std::sqrt(static_cast<float>(sumOfSquares / static_cast<double>(n)));
  double sumOfDeviations = 0.0;
  for (double d : distances)
  {
    sumOfDeviations += (d - result.mean) * (d - result.mean);
  }
  result.sd = std::sqrt(static_cast<float>(sumOfDeviations / static_cast<double>(n)));
  std::sort(distances.begin(), distances.end());
  result.median = n % 2 == 1 ? distances[(n - 1) / 2] : (distances[n / 2 - 1] + distances[n / 2]) * 0.5;
  return result;
}
} // namespace vemo
