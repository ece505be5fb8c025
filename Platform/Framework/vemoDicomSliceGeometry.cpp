/*
 * Checks that the slices of a series form one volume, orders them and derives its geometry. Place
 * first refuses a tilt text that is not a finite number within 1e-3 of zero. It then takes row and
 * column from the first slice and requires every slice to share that orientation and the first
 * slice's pixel spacing. Finally it sorts the slices along the normal, checks for distinct
 * positions, even steps and no sideways drift, and fills origin, axes and spacing.
 */
#include "vemoDicomSliceGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "vemoMacros.h"

namespace vemo
{
namespace
{
using Vector = DicomSliceGeometry::Vector;

double
Dot(const Vector & a, const Vector & b)
{
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

Vector
Cross(const Vector & a, const Vector & b)
{
  return { { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] } };
}

double
Length(const Vector & a)
{
  return std::sqrt(Dot(a, a));
}

Vector
Unit(const Vector & a)
{
  // Callers pass a non-zero vector; Axes refuses lengths under 1e-6 before calling this.
  const double length = Length(a);
  return { { a[0] / length, a[1] / length, a[2] / length } };
}

/** The unit row and column of an orientation; false when they are not orthogonal unit-able axes. */
bool
Axes(const std::array<double, 6> & orientation, Vector & row, Vector & column)
{
  row = { { orientation[0], orientation[1], orientation[2] } };
  column = { { orientation[3], orientation[4], orientation[5] } };
  if (Length(row) < 1e-6 || Length(column) < 1e-6)
  {
    return false;
  }
  row = Unit(row);
  column = Unit(column);
  // A dot product of at most 1e-3 between unit axes allows them to be about 0.06 degrees off a
  // right angle.
  return std::abs(Dot(row, column)) <= 1e-3;
}
} // namespace

void
DicomSliceGeometry::Place(std::vector<Slice> & slices)
{
  if (slices.empty())
  {
    vemoGenericExceptionMacro(<< "no slices");
  }
  for (const Slice & slice : slices)
  {
    char * end = nullptr;
    const double tilt = std::strtod(slice.tilt.c_str(), &end);
    // An empty tilt counts as untilted; text such as "2x" leaves end short of the terminator and
    // is refused, as is "0.5".
    if (!slice.tilt.empty() && (*end != '\0' || !std::isfinite(tilt) || std::abs(tilt) > 1e-3))
    {
      vemoGenericExceptionMacro(<< "gantry tilt of " << slice.tilt << " degrees in " << slice.name
                                << " (tilted series are not supported)");
    }
  }

  // One orientation for all.
  const Slice first = slices.front();
  Vector row{ { 1, 0, 0 } };
  Vector column{ { 0, 1, 0 } };
  // A lone slice without orientation keeps the identity axes; from two slices on, the first must
  // carry a valid orientation.
  if (slices.size() > 1 || first.frame.hasOrientation)
  {
    if (!first.frame.hasOrientation)
    {
      vemoGenericExceptionMacro(<< first.name << " has no valid image orientation");
    }
    if (!Axes(first.frame.orientation, row, column))
    {
      vemoGenericExceptionMacro(<< first.name << " has an image orientation whose axes are not orthogonal");
    }
  }
  const Vector normal = Cross(row, column);
  for (const Slice & slice : slices)
  {
    Vector sliceRow;
    Vector sliceColumn;
    // A dot product of at least 0.9999 between matching unit axes allows them to differ by about
    // 0.8 degrees.
    if (slices.size() > 1 && (!slice.frame.hasOrientation || !Axes(slice.frame.orientation, sliceRow, sliceColumn) ||
                              Dot(sliceRow, row) < 1 - 1e-4 || Dot(sliceColumn, column) < 1 - 1e-4))
    {
      vemoGenericExceptionMacro(<< slice.name << " has another image orientation than the first slice");
    }
    if (slices.size() > 1 && !slice.frame.hasPosition)
    {
      vemoGenericExceptionMacro(<< slice.name << " has no valid image position");
    }
    if (slice.frame.hasSpacing != first.frame.hasSpacing ||
        std::abs(slice.frame.spacing[0] - first.frame.spacing[0]) > 1e-4 * std::abs(first.frame.spacing[0]) ||
        std::abs(slice.frame.spacing[1] - first.frame.spacing[1]) > 1e-4 * std::abs(first.frame.spacing[1]))
    {
      vemoGenericExceptionMacro(<< slice.name << " has another pixel spacing than the first slice");
    }
  }

  // Ordered along the normal, evenly spaced, without lateral drift.
  const auto along = [&normal](const Slice & slice) { return Dot(slice.frame.position, normal); };
  // Stable, so slices at one projected position keep their incoming order and the duplicate
  // message names them in that order.
  std::stable_sort(
    slices.begin(), slices.end(), [&along](const Slice & a, const Slice & b) { return along(a) < along(b); });
  double sliceSpacing = 1.0;
  if (slices.size() > 1)
  {
    const double length = along(slices.back()) - along(slices.front());
    // For projections 0, 2.5, 5 and 7.5 this gives 7.5 / 3 = 2.5 mm, and a tolerance of max(0.01,
    // 0.025) = 0.025 mm.
    sliceSpacing = length / static_cast<double>(slices.size() - 1);
    const double tolerance = std::max(MinimumSpacingTolerance, RelativeSpacingTolerance * sliceSpacing);
    for (std::size_t i = 0; i + 1 < slices.size(); ++i)
    {
      // Runs before the spacing check, so two coinciding slices are reported as such rather than
      // as non-uniform spacing.
      if (along(slices[i + 1]) - along(slices[i]) < MinimumSpacingTolerance)
      {
        vemoGenericExceptionMacro(<< slices[i].name << " and " << slices[i + 1].name << " lie at the same position");
      }
    }
    for (std::size_t i = 0; i + 1 < slices.size(); ++i)
    {
      const double step = along(slices[i + 1]) - along(slices[i]);
      if (std::abs(step - sliceSpacing) > tolerance)
      {
        vemoGenericExceptionMacro(<< "non-uniform slice spacing (" << step << " mm between " << slices[i].name
                                  << " and " << slices[i + 1].name << ", " << sliceSpacing << " mm on average)");
      }
      Vector lateral;
      for (int a = 0; a < 3; ++a)
      {
        // The part of the step between neighbouring positions that does not lie along the normal.
        lateral[a] = slices[i + 1].frame.position[a] - slices[i].frame.position[a] - step * normal[a];
      }
      if (Length(lateral) > tolerance)
      {
        vemoGenericExceptionMacro(<< "the slice positions do not run along the slice normal (gantry tilt; tilted "
                                     "series are not supported)");
      }
    }
  }
  // The first slice after sorting, so the origin is the lowest position along the normal; a lone
  // slice without a position sits at zero.
  origin = first.frame.hasPosition || slices.size() > 1 ? slices.front().frame.position : Vector{ { 0, 0, 0 } };
  axes = { { row, column, normal } };
  spacing = { { first.frame.hasSpacing ? first.frame.spacing[0] : 1.0,
                first.frame.hasSpacing ? first.frame.spacing[1] : 1.0,
                sliceSpacing } };
  // Refuses zero, negative or non-finite pixel spacing; the slice spacing is already positive
  // after the duplicate check.
  for (int c = 0; c < 3; ++c)
  {
    if (!std::isfinite(spacing[c]) || spacing[c] <= 0.0)
    {
      vemoGenericExceptionMacro(<< "spacing " << c << " (" << spacing[c] << ") is not a positive finite number");
    }
  }
}
} // namespace vemo
