/*
 * Maps distances to colours on a green-yellow-red scale: ScaleMaximum picks a rounded top from a
 * set of distances, ColourOf interpolates one distance between the stops, and ColourPoints applies
 * ColourOf to each distance.
 */
#include "vemoDistanceColourMap.h"

#include <algorithm>
#include <cmath>

namespace vemo
{
namespace
{
/** The scale's stops: green, yellow, red at 0, 1/2 and 1. */
constexpr double Stops[3][3] = { { 0, 200, 0 }, { 255, 220, 0 }, { 220, 0, 0 } };
} // namespace

DistanceColourMap::Colour
DistanceColourMap::ColourOf(double distance, double scaleMaximum)
{
  double t = 0.0;
  // A bad scale top and a non-positive or NaN distance leave t at 0 (green); the cap at 1 keeps
  // distances beyond the top red.
  if (std::isfinite(scaleMaximum) && scaleMaximum > 0.0 && distance > 0.0)
  {
    t = std::min(distance / scaleMaximum, 1.0);
  }
  const int segment = t < 0.5 ? 0 : 1;
  // Example: t = 0.75 gives segment 1 and local 0.5, halfway from yellow to red: (237.5, 110, 0),
  // rounded to (238, 110, 0).
  const double local = (t - 0.5 * segment) * 2.0;
  Colour colour{};
  for (int c = 0; c < 3; ++c)
  {
    const double value = Stops[segment][c] + (Stops[segment + 1][c] - Stops[segment][c]) * local;
    colour[c] = static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
  }
  return colour;
}

double
DistanceColourMap::ScaleMaximum(const std::vector<double> & distances)
{
  std::vector<double> finite;
  finite.reserve(distances.size());
  for (double d : distances)
  {
    if (std::isfinite(d))
    {
      finite.push_back(std::abs(d));
    }
  }
  if (finite.empty())
  {
    return 1.0;
  }
  // Example: 10 finite distances give ceil(9.5) - 1 = 9, the largest; the min keeps the index
  // inside the vector.
  const std::size_t index = std::min(finite.size() - 1, static_cast<std::size_t>(std::ceil(0.95 * finite.size())) - 1);
  std::nth_element(finite.begin(), finite.begin() + static_cast<std::ptrdiff_t>(index), finite.end());
  const double percentile = finite[index];
  if (!(percentile > 0.0))
  {
    return 1.0;
  }
  // Example: a percentile of 0.012 gives power 0.01, and the first step not below it is 2, so the
  // top is 0.02.
  const double power = std::pow(10.0, std::floor(std::log10(percentile)));
  for (double step : { 1.0, 2.0, 5.0, 10.0 })
  {
    // A little slack so that a percentile of exactly 2 stays 2, not 5.
    if (percentile <= step * power * (1.0 + 1e-9))
    {
      return step * power;
    }
  }
  return 10.0 * power;
}

vtkSmartPointer<vtkUnsignedCharArray>
DistanceColourMap::ColourPoints(const std::vector<double> & distances, double scaleMaximum)
{
  auto colours = vtkSmartPointer<vtkUnsignedCharArray>::New();
  colours->SetName("distance colours");
  colours->SetNumberOfComponents(3);
  colours->SetNumberOfTuples(static_cast<vtkIdType>(distances.size()));
  for (std::size_t i = 0; i < distances.size(); ++i)
  {
    const Colour colour = ColourOf(distances[i], scaleMaximum);
    colours->SetTypedTuple(static_cast<vtkIdType>(i), colour.data());
  }
  return colours;
}
} // namespace vemo
