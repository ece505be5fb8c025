#ifndef vemoTumourDistanceMap_h
#define vemoTumourDistanceMap_h

#include <memory>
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
 * Given a region (a world box, such as the box of the organ a cut lies in),
 * the map covers only the voxels of that box and of the tumour's box, which on
 * a large grid takes a fraction of the time and memory; a point whose nearest
 * centre lies outside them gets the same exact value from the centres of the
 * tumour's boundary voxels (a k-d tree search instead of a look-up).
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
  /** The same, with the map covering only the region (world bounds xmin, xmax,
   * ymin, ymax, zmin, zmax) and the tumours' own boxes. */
  void
  SetTumours(const std::vector<const Image *> & tumours, const double region[6]);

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
  /** Centres of a tumour's boundary voxels with their k-d tree. */
  struct Boundary;
  struct Map
  {
    /** The distances over the voxels low .. low + cropSize - 1 of the grid. */
    MapType::Pointer distances;
    long low[3];
    long cropSize[3];
    /** World to continuous index: index = M * (world - origin). */
    double matrix[3][3];
    /** Continuous index to world: world = origin + C * index. */
    double columns[3][3];
    double origin[3];
    long size[3];
    /** For centres outside the map (none without a region). */
    std::shared_ptr<const Boundary> boundary;
  };
  void
  Compute(const std::vector<const Image *> & tumours, const double * region);

  std::vector<Map> m_Maps;
};
} // namespace vemo

#endif
