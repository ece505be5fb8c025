#include "vemoSurfaceDistance.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>
#include <limits>

#include <itkMultiThreaderBase.h>

#include "vemoMacros.h"
#include "vemoTriangleMeshDistance.h"

namespace vemo
{
namespace
{
/** The 21 low bits of x spread out to every third bit. */
uint64_t
SpreadBits(uint64_t x)
{
  x &= 0x1fffff;
  x = (x | x << 32) & 0x1f00000000ffffULL;
  x = (x | x << 16) & 0x1f0000ff0000ffULL;
  x = (x | x << 8) & 0x100f00f00f00f00fULL;
  x = (x | x << 4) & 0x10c30c30c30c30c3ULL;
  x = (x | x << 2) & 0x1249249249249249ULL;
  return x;
}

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
    code |= SpreadBits(cell) << axis;
  }
  return code;
}

/** The points in the order of a space-filling curve (queries in that order
 * touch the same tree nodes one after another), each with its number. */
void
OrderAlongTheCurve(vtkPoints * points, std::vector<std::array<double, 3>> & queries, std::vector<size_t> & numbers)
{
  const size_t count = static_cast<size_t>(points->GetNumberOfPoints());
  std::vector<std::array<double, 3>> coordinates(count);
  double bounds[6];
  points->GetBounds(bounds);
  // One word per point to sort: the curve position's leading bits above the
  // point's number (the order only decides the speed of the queries).
  int numberBits = 1;
  while (numberBits < 64 && (size_t(1) << numberBits) < count)
  {
    ++numberBits;
  }
  const int dropped = std::max(0, numberBits - 1);
  std::vector<uint64_t> keys(count);
  for (size_t i = 0; i < count; ++i)
  {
    points->GetPoint(static_cast<vtkIdType>(i), coordinates[i].data());
    keys[i] = (numberBits < 64 ? (MortonCode(coordinates[i].data(), bounds) >> dropped) << numberBits : 0) | i;
  }
  std::sort(keys.begin(), keys.end());
  // Gathered in a loop of their own: here the memory accesses overlap, while
  // inside the queries each would wait for its own cache miss.
  const uint64_t numberMask = numberBits < 64 ? (uint64_t(1) << numberBits) - 1 : ~uint64_t(0);
  queries.resize(count);
  numbers.resize(count);
  for (size_t i = 0; i < count; ++i)
  {
    numbers[i] = static_cast<size_t>(keys[i] & numberMask);
    queries[i] = coordinates[numbers[i]];
  }
}
} // namespace

std::vector<double>
SquaredDistancesToSurface(vtkPolyData * surface, vtkPoints * points)
{
  // The search tree is built on one core while the points are put in order
  // on the other.
  std::unique_ptr<TriangleMeshDistance> mesh;
  std::vector<std::array<double, 3>> queries;
  std::vector<size_t> numbers;
  auto threader = itk::MultiThreaderBase::New();
  threader->ParallelizeArray(
    0,
    2,
    [&](itk::SizeValueType task)
    {
      if (task == 0)
      {
        mesh = std::make_unique<TriangleMeshDistance>(surface);
      }
      else
      {
        OrderAlongTheCurve(points, queries, numbers);
      }
    },
    nullptr);
  if (mesh->GetNumberOfTriangles() == 0)
  {
    vemoGenericExceptionMacro(<< "The surface has no triangles to measure distances to");
  }
  const size_t count = queries.size();
  std::vector<double> sortedSquared(count);
  // Runs of the curve go to the cores; every query writes its own entry.
  const size_t chunks = std::min<size_t>(count, 64);
  threader->ParallelizeArray(
    0,
    chunks,
    [&](itk::SizeValueType chunk)
    {
      const size_t begin = count * chunk / chunks;
      const size_t end = count * (chunk + 1) / chunks;
      for (size_t i = begin; i < end; ++i)
      {
        sortedSquared[i] = mesh->SquaredDistance(queries[i].data());
      }
    },
    nullptr);
  // The results go back to the points' own order.
  std::vector<double> squared(count);
  for (size_t i = 0; i < count; ++i)
  {
    squared[numbers[i]] = sortedSquared[i];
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
  // The middle one or two of the sorted distances, found without sorting all.
  const auto upperMiddle = distances.begin() + static_cast<std::ptrdiff_t>(n / 2);
  std::nth_element(distances.begin(), upperMiddle, distances.end());
  if (n % 2 == 1)
  {
    result.median = *upperMiddle;
  }
  else
  {
    const double lowerMiddle = *std::max_element(distances.begin(), upperMiddle);
    result.median = (lowerMiddle + *upperMiddle) * 0.5;
  }
  return result;
}
} // namespace vemo
