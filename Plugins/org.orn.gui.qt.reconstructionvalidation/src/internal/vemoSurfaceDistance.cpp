#include "vemoSurfaceDistance.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <limits>

#include <itkMultiThreaderBase.h>

#include "vemoMacros.h"
#include "vemoTriangleMeshDistance.h"

namespace vemo
{
namespace
{
/** Position on a Z-order curve over the bounds, 21 bits per axis. */
uint64_t
MortonCode(const double point[3], const double bounds[6])
{
  uint64_t code = 0;
  for (int axis = 0; axis < 3; ++axis)
  {
    const double extent = bounds[2 * axis + 1] - bounds[2 * axis];
    const double scaled = extent > 0.0 ? (point[axis] - bounds[2 * axis]) / extent * 2097151.0 : 0.0;
    // Non-finite coordinates end up at 0; they only change the query order.
    const auto cell = static_cast<uint64_t>(scaled >= 0.0 && scaled <= 2097151.0 ? scaled : 0.0);
    for (int bit = 0; bit < 21; ++bit)
    {
      code |= ((cell >> bit) & 1u) << (3 * bit + axis);
    }
  }
  return code;
}
} // namespace

std::vector<double>
SquaredDistancesToSurface(vtkPolyData * surface, vtkPoints * points)
{
  const TriangleMeshDistance mesh(surface);
  if (mesh.GetNumberOfTriangles() == 0)
  {
    vemoGenericExceptionMacro(<< "The surface has no triangles to measure distances to");
  }
  // Queries in the order of a space-filling curve touch the same tree nodes one
  // after another; the results go back to the points' own order.
  const vtkIdType n = points->GetNumberOfPoints();
  std::vector<double> squared(static_cast<size_t>(n));
  std::vector<std::pair<uint64_t, vtkIdType>> order(static_cast<size_t>(n));
  double bounds[6];
  points->GetBounds(bounds);
  for (vtkIdType i = 0; i < n; ++i)
  {
    order[static_cast<size_t>(i)] = { MortonCode(points->GetPoint(i), bounds), i };
  }
  std::sort(order.begin(), order.end());
  // Runs of the curve go to the cores; every query writes its own entry.
  const size_t chunks = std::min<size_t>(order.size(), 64);
  auto threader = itk::MultiThreaderBase::New();
  threader->ParallelizeArray(
    0,
    chunks,
    [&](itk::SizeValueType chunk)
    {
      const size_t begin = order.size() * chunk / chunks;
      const size_t end = order.size() * (chunk + 1) / chunks;
      for (size_t i = begin; i < end; ++i)
      {
        double point[3];
        points->GetPoint(order[i].second, point);
        squared[static_cast<size_t>(order[i].second)] = mesh.SquaredDistance(point);
      }
    },
    nullptr);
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
