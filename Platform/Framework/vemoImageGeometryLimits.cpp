/*
 * Checks an image's geometry against a fixed coordinate bound and reports the first violation as
 * one readable clause. Holds() tests a single number. Problem() walks the origin, then each axis
 * column of the index-to-world matrix, then the grid's extreme corners, and stops at the first
 * failure. The image overload applies this to every time step's geometry, and Check() turns a
 * non-empty clause into an exception.
 */
#include "vemoImageGeometryLimits.h"

#include <cmath>
#include <locale>
#include <sstream>

#include "vemoGeometry3D.h"
#include "vemoMacros.h"

namespace vemo
{
const double ImageGeometryLimits::MaxCoordinate = 1e35;

namespace
{
std::string
Number(double value)
{
  std::ostringstream text;
  // The classic locale keeps the decimal point and digits independent of the user's locale, so
  // messages read the same everywhere.
  text.imbue(std::locale::classic());
  text.precision(6);
  text << value;
  return text.str();
}

std::string
Beyond()
{
  return " lies beyond the range of coordinates an image may have (" + Number(ImageGeometryLimits::MaxCoordinate) +
         " mm either way)";
}
} // namespace

bool
ImageGeometryLimits::Holds(double value)
{
  // NaN and infinities fail isfinite; MaxCoordinate itself still holds.
  return std::isfinite(value) && std::abs(value) <= MaxCoordinate;
}

std::string
ImageGeometryLimits::Problem(const Point3D & origin, const Matrix3D & indexToWorld, const unsigned int extent[3])
{
  static const char * const Axes = "xyz";
  for (unsigned int r = 0; r < 3; ++r)
  {
    if (!Holds(origin[r]))
    {
      return "the origin's " + std::string(1, Axes[r]) + " (" + Number(origin[r]) + ")" + Beyond();
    }
  }
  for (unsigned int c = 0; c < 3; ++c)
  {
    // A column's length is the spacing of that axis, since each column is direction times spacing.
    double squares = 0.0;
    for (unsigned int r = 0; r < 3; ++r)
    {
      if (!Holds(indexToWorld[r][c]))
      {
        return "the spacing and direction of axis " + std::to_string(c) + " (" + Number(indexToWorld[r][c]) + ")" +
               Beyond();
      }
      squares += indexToWorld[r][c] * indexToWorld[r][c];
    }
    const double spacing = std::sqrt(squares);
    if (!Holds(spacing))
    {
      return "the spacing of axis " + std::to_string(c) + " (" + Number(spacing) + ")" + Beyond();
    }
    // A spacing such as 1e-50 is non-zero as a double but becomes 0 as a float, where renderers
    // and file formats would see a zero spacing.
    if (static_cast<float>(spacing) == 0.0f)
    {
      return "the spacing of axis " + std::to_string(c) + " (" + Number(spacing) + " mm) is zero as a float";
    }
  }
  // The corner of the voxel grid farthest along each world axis.
  for (unsigned int r = 0; r < 3; ++r)
  {
    double low = origin[r];
    double high = origin[r];
    for (unsigned int c = 0; c < 3; ++c)
    {
      // Negative steps extend the low end and positive steps the high end. For example, origin x =
      // 10, row x = [2, -1, 0] and extent [100, 50, 1] give steps 200 and -50, so low = -40, high
      // = 210 and farthest = 210.
      const double step = indexToWorld[r][c] * static_cast<double>(extent[c]);
      (step < 0.0 ? low : high) += step;
    }
    const double farthest = std::abs(low) > std::abs(high) ? low : high;
    if (!Holds(farthest))
    {
      return "the volume reaches " + std::string(1, Axes[r]) + " = " + Number(farthest) + ", which" + Beyond();
    }
  }
  return std::string();
}

std::string
ImageGeometryLimits::Problem(const Image * image)
{
  // An empty or uninitialised image has no geometry to check, so it passes.
  if (image == nullptr || !image->IsInitialized())
  {
    return std::string();
  }
  // A 2D image counts as one voxel deep along the third axis.
  const unsigned int extent[3] = { image->GetDimension(0),
                                   image->GetDimension(1),
                                   image->GetDimension() > 2 ? image->GetDimension(2) : 1u };
  for (unsigned int t = 0; t < image->GetTimeSteps(); ++t)
  {
    const Geometry3D * geometry = image->GetGeometry(t);
    if (geometry == nullptr)
    {
      // A time step without a geometry is skipped rather than refused.
      continue;
    }
    const std::string problem =
      Problem(geometry->GetOrigin(), geometry->GetIndexToWorldTransform()->GetMatrix(), extent);
    if (!problem.empty())
    {
      return problem;
    }
  }
  return std::string();
}

void
ImageGeometryLimits::Check(const Image * image, const std::string & fileName)
{
  const std::string problem = Problem(image);
  if (!problem.empty())
  {
    vemoGenericExceptionMacro(<< "cannot read image \"" << fileName << "\": " << problem);
  }
}
} // namespace vemo
