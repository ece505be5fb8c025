#ifndef vemoCuttingSurface_h
#define vemoCuttingSurface_h

#include <string>
#include <vector>

#include "vemoImage.h"
#include "vemoPlaneGeometry.h"
#include "vemoPlaneLandmarkProjector.h"
#include "vemoSurface.h"
#include "vemoThinPlateSplineCurvedGeometry.h"

namespace vemo
{
/** The curved cutting surface through the points a user placed, and the one
 * rule that says on which side of it an organ voxel lies. Every host that
 * draws, saves or cuts with the surface goes through this class, so the
 * surface drawn is the surface that cuts.
 *
 * Parameter plane. The surface is a thin-plate spline of heights over a flat
 * parameter plane through the points' centroid, chosen by this rule:
 *  - the plane that fits the points best (least squares: its normal is the
 *    direction of least spread of the points), when the points are spread
 *    over a surface that crosses the organ;
 *  - the plane across the organ, when the points lie near the organ's
 *    surface and the best-fitting plane is tangent to the organ there (the
 *    points were placed on one face: a spline through them over that plane
 *    would only shave a shell off the organ), or when the points lie on one
 *    line. That plane holds the points' main direction and the direction
 *    into the organ at the points, so it runs through the organ as a sheet;
 *    the line the points draw on the surface is carried straight into the
 *    organ (each point is repeated beyond the organ's far side along the
 *    direction into it).
 *  "Near the surface" and "into the organ" are measured in a ball of
 *  BallRadius mm around each point: the mean offset of the organ voxels in
 *  the ball points into the organ, and it vanishes for a point deep inside.
 *  The plane's normal is turned so that its largest world component is
 *  positive.
 *
 * Side test. A world point lies above the surface (SideOf() > 0, the side the
 * parameter plane's normal points to) or not (SideOf() <= 0); the labelled
 * proposal, the voxel counts of the side rule and the drawn surface all use
 * this test.
 *
 * Side rule (ChooseResectedSide): the side holding more tumour voxels is
 * resected; without tumour voxels (or with as many on either side) the side
 * with more safety-margin voxels; without either the side with fewer organ
 * voxels (the smaller part). `flip` resects the other side.
 *
 * Takes the organ mask (a 3D image, a voxel above 0 being organ) and the
 * points (world mm). Fit() refuses (std::runtime_error, a message for the
 * user) a missing or not 3D organ, fewer than three points, a coordinate that
 * is not finite, a point far outside the image (beyond a tenth of the image
 * box's diagonal), points on one line away from the organ's surface and two
 * points over the same place of the parameter plane (over the best-fitting
 * plane: nearly one above the other, see MaximumSlope). */
class CuttingSurface : public itk::Object
{
public:
  vemoClassMacro(CuttingSurface, itk::Object);
  vemoNewMacro(Self);

  /** How the parameter plane was chosen. */
  enum class PlaneChoice
  {
    BestFit,
    AcrossOrgan
  };
  /** What decided the resected side. */
  enum class SideReason
  {
    Tumour,
    Margin,
    SmallerPart
  };

  /** Radius (mm) of the ball around each point in which the organ's surface
   * is looked for. */
  static constexpr double BallRadius = 10.0;
  /** Over the best-fitting plane, two points whose height difference is more
   * than this many times their distance along the plane (a surface steeper
   * than about 84 degrees between them) are refused: the surface would fold. */
  static constexpr double MaximumSlope = 10.0;

  /** Uses `surface` (with its landmark projector and projection plane, made
   * when missing) for the next fits instead of this object's own, so that a
   * surface a data node already holds is refitted in place. Null restores a
   * surface of this object's own. */
  void
  UseSurface(ThinPlateSplineCurvedGeometry * surface);

  /** Chooses the parameter plane and fits the surface through the points. */
  void
  Fit(const Image * organ, const std::vector<Point3D> & landmarks);

  /** True after a successful Fit(). */
  bool
  IsFitted() const
  {
    return m_Fitted;
  }
  PlaneChoice
  GetPlaneChoice() const
  {
    return m_PlaneChoice;
  }
  /** The parameter plane: origin at the points' centroid, 1 mm spacing, its
   * box covering the organ's box as seen along the normal. */
  PlaneGeometry *
  GetParameterPlane() const;
  /** The curved surface (a Geometry2D for clip filters and mappers). */
  ThinPlateSplineCurvedGeometry *
  GetSurface() const;

  /** Height (mm) of a world point above the surface, along the parameter
   * plane's normal; a point lies above when this is > 0. */
  double
  SideOf(const Point3D & world) const;

  /** Voxels above 0 of a mask (any 3D image, any grid) on each side, by
   * their centres. */
  struct SideCounts
  {
    std::size_t above = 0;
    std::size_t below = 0;
  };
  SideCounts
  Count(const Image * mask) const;

  /** The resected side and the counts that chose it. Counts of a rule that
   * was not needed stay zero. */
  struct SideChoice
  {
    bool resectAbove = true;
    SideReason reason = SideReason::SmallerPart;
    SideCounts tumour;
    SideCounts margin;
    SideCounts organ;
  };
  /** The side rule (see the class description). `tumours` may be empty and
   * `margin` null; `organ` is the mask given to Fit() when null. */
  SideChoice
  ChooseResectedSide(const std::vector<const Image *> & tumours,
                     const Image * margin,
                     bool flip,
                     const Image * organ = nullptr) const;

  /** The surface as a grid of `resolution` x `resolution` cells over the
   * parameter plane, clipped to the world box of the organ's voxels above 0
   * (each voxel taken whole). Refuses (std::runtime_error) an organ that is
   * not 3D or has no voxel. Works on any 2D geometry. */
  static Surface::Pointer
  Mesh(const Geometry2D * surface, const Image * organ, unsigned int resolution = 200);
  Surface::Pointer
  Mesh(unsigned int resolution = 200) const;

  /** World box (xmin, xmax, ymin, ymax, zmin, zmax) of the voxels above 0,
   * each voxel taken whole; false when there is none. */
  static bool
  OrganBox(const Image * organ, double bounds[6]);

  /** A short line for the user: which side is resected and why, e.g.
   * "the side with more tumour (1234 of 1300 voxels) is resected". */
  static std::string
  Describe(const SideChoice & choice, bool flip);

protected:
  CuttingSurface();
  ~CuttingSurface() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  ThinPlateSplineCurvedGeometry::Pointer m_Surface;
  Image::ConstPointer m_Organ;
  PlaneChoice m_PlaneChoice = PlaneChoice::BestFit;
  bool m_Fitted = false;
};
} // namespace vemo

#endif
