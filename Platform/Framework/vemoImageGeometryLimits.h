#ifndef vemoImageGeometryLimits_h
#define vemoImageGeometryLimits_h

#include <string>

#include "vemoImage.h"
#include "vemoTypes.h"

namespace vemo
{
/** The range of world coordinates an image's geometry may reach.
 *
 * Renderers, the image file formats and the image libraries hold geometry
 * as floats, and some compute with it in float: the NIfTI library takes a
 * singular value decomposition of the 4x4 index-to-world matrix in float,
 * which stops the process (an assertion) on a number beyond a float and
 * loops for ever on numbers from about 1.5e38 on. Geometry is therefore held
 * to MaxCoordinate, well inside a float, so that sums and norms of a few
 * such numbers stay finite.
 *
 * Problem() takes an origin, the index-to-world matrix (direction times
 * spacing, column per axis) and the extent, and gives the empty string when
 * every number is finite and within MaxCoordinate, no spacing becomes zero
 * as a float, and every corner of the voxel grid (indices 0 to extent along
 * each axis) lies within MaxCoordinate; otherwise one clause saying what
 * lies beyond. Check() throws that clause as an itk::ExceptionObject naming
 * the file ("cannot read image "FILE": ..."), for readers. */
class ImageGeometryLimits
{
public:
  /** 1e35 mm: far beyond any body, 3400 times below the largest float. */
  static const double MaxCoordinate;

  /** True for a finite number of magnitude at most MaxCoordinate. */
  static bool
  Holds(double value);

  static std::string
  Problem(const Point3D & origin, const Matrix3D & indexToWorld, const unsigned int extent[3]);

  /** The problem of any time step's geometry of an initialised image (empty for an uninitialised one). */
  static std::string
  Problem(const Image * image);

  /** Throws when Problem(image) is not empty. */
  static void
  Check(const Image * image, const std::string & fileName);
};
} // namespace vemo

#endif
