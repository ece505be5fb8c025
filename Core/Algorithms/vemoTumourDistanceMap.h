#ifndef vemoTumourDistanceMap_h
#define vemoTumourDistanceMap_h

#include <vector>

#include <itkImage.h>
#include <vtkPolyData.h>

#include "vemoImage.h"

namespace vemo
{
/** Signed Euclidean distance (mm) from the tumour, for the feedback on a cut.
 *
 * Takes one or more tumour masks (3D images of any voxel type, a voxel above 0
 * being tumour, each on its own grid). For every voxel centre of a mask's grid
 * it keeps, computed once with ITK's exact signed Maurer distance transform:
 *  - at a centre that is not tumour, the distance to the nearest tumour voxel
 *    centre (positive);
 *  - at a tumour centre, minus the distance to the nearest voxel centre that
 *    is not tumour.
 * At() gives a world point the value of its nearest voxel centre (the grid's
 * border voxel for a point outside the grid); with several masks the smallest
 * of their values. Looking values up is cheap, so a surface is measured again
 * on every change while a point of it is dragged.
 *
 * SetTumours() refuses (std::runtime_error, a message for the user) a mask
 * that is missing, not 3D, without any tumour voxel, or tumour in every voxel
 * (no voxel that is not tumour to measure from). */
class TumourDistanceMap : public itk::Object
{
public:
  vemoClassMacro(TumourDistanceMap, itk::Object);
  vemoNewMacro(Self);

  /** Name of the point array Measure() adds. */
  static constexpr const char * ArrayName = "TumourDistance";

  /** Computes the distance maps of the masks (replacing earlier ones). */
  void
  SetTumours(const std::vector<const Image *> & tumours);

  /** True once SetTumours() has succeeded with at least one mask. */
  bool
  HasTumour() const
  {
    return !m_Maps.empty();
  }

  /** The signed distance (mm) at a world point (see the class description);
   * +infinity without a tumour. */
  double
  At(const Point3D & world) const;

  /** Adds (or replaces) the float point array "TumourDistance" of At() at each
   * point of the surface, and returns the smallest value (+infinity for a
   * surface without points or without a tumour). */
  double
  Measure(vtkPolyData * surface) const;

  /** The distance bands a cut is coloured by against a safety margin (mm):
   * Red below the margin, Yellow from the margin up to the margin plus
   * YellowBandMm, Green beyond. */
  enum class Band
  {
    Red,
    Yellow,
    Green
  };
  static constexpr double YellowBandMm = 5.0;
  static Band
  BandOf(double distanceMm, double marginMm);
  /** Colour (RGB, 0-255) of a band: red, yellow, green. */
  static void
  BandColour(Band band, unsigned char rgb[3]);

  /** Name of the colour array Colour() adds. */
  static constexpr const char * ColourArrayName = "TumourDistanceColour";
  /** Adds (or replaces) the RGB point array "TumourDistanceColour": each
   * point's band of its "TumourDistance" value against the margin, and makes
   * it the active scalars, so that mappers with scalar visibility draw the
   * bands. Nothing happens to a surface without "TumourDistance". */
  static void
  Colour(vtkPolyData * surface, double marginMm);

protected:
  TumourDistanceMap() = default;
  ~TumourDistanceMap() override = default;

private:
  using MapType = itk::Image<float, 3>;
  struct Map
  {
    MapType::Pointer distances;
    /** World to continuous index: index = M * (world - origin). */
    double matrix[3][3];
    double origin[3];
    long size[3];
  };
  std::vector<Map> m_Maps;
};
} // namespace vemo

#endif
