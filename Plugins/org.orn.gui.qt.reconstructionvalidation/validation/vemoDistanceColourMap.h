#ifndef vemoDistanceColourMap_h
#define vemoDistanceColourMap_h

#include <array>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>

namespace vemo
{
/** The colours in which a validated reconstruction shows each point's
 * distance to its reference surface, shared by the run (which colours the
 * points) and the view's legend (which draws the same scale).
 *
 * Takes distances in millimetres and the top of the scale; gives RGB bytes:
 * green at 0 mm, yellow at half the scale, red at its top and beyond. The
 * reference surface is drawn in ReferenceColour, a blue that lies on no point
 * of the scale. A scale top that is not positive and finite, and a negative
 * or NaN distance, count as 0 (green) rather than failing. */
class DistanceColourMap
{
public:
  using Colour = std::array<unsigned char, 3>;

  /** Colour of a distance on the scale [0, scaleMaximum]. */
  static Colour
  ColourOf(double distance, double scaleMaximum);

  /** The scale top for a dataset: the 95th percentile of its distances (so a
   * few gross outliers do not wash out the rest), rounded up to 1, 2 or 5
   * times a power of ten; 1 mm for no distances or only zeros. */
  static double
  ScaleMaximum(const std::vector<double> & distances);

  /** One RGB tuple per distance, named "distance colours". */
  static vtkSmartPointer<vtkUnsignedCharArray>
  ColourPoints(const std::vector<double> & distances, double scaleMaximum);

  /** The reference surface's colour (red, green, blue in [0, 1]). */
  static constexpr std::array<float, 3> ReferenceColour{ 0.25f, 0.45f, 1.0f };
};
} // namespace vemo

#endif
