#ifndef vemoPhantomAnatomy_h
#define vemoPhantomAnatomy_h

#include <array>
#include <cstdint>

#include "vemoPhantomPoint.h"

namespace vemo
{
/** The organ shape and the anatomical layout of one phantom, in patient
 * coordinates (mm), independent of any voxel grid.
 *
 * The liver is the zero level set of an implicit function: a large right lobe
 * (ellipsoid) smoothly joined with a thinner left lobe (ellipsoid capped by a
 * plane that lowers it towards the left), cut by a tilted plane that flattens the
 * inferior (visceral) side, plus a smooth low-frequency bump field. Every part
 * is 1-Lipschitz before the bumps are added, so Shape() divided by
 * GetLipschitz() never exceeds the distance to the surface; Depth() uses this to
 * keep vessels and the tumour safely inside.
 *
 * Territories, simplified after Couinaud: the hepatic veins run in vertical
 * half-planes through the axis of the inferior vena cava (IVC) at the angles
 * GetHepaticVeinAngle(); the right vein separates the right posterior sector
 * (VI, VII) from the right anterior one (V, VIII), the middle vein the right
 * anterior sector from segment IV, the left vein segment IV from the left
 * lateral sector (II, III). The horizontal portal plane (height GetPortalPlaneZ())
 * separates the superior segments (II, IVa, VII, VIII) from the inferior ones
 * (III, IVb, V, VI); in the left lateral sector the plane is tilted so that II is
 * also the posterior part. An ellipsoid between the IVC and the hilum is the
 * caudate lobe (I).
 *
 * Drainage regions of the hepatic veins: each vein drains the angular sector
 * around it up to the bisectors towards its neighbours; the right and middle
 * vein sectors are split into the side to the patient's right (R) or left (L)
 * of the vein and into superior (S) and inferior (I) halves at the portal
 * plane, giving HS_RRS, HS_RRI, HS_RLS, HS_RLI, HS_MRS, HS_MRI, HS_MLS and
 * HS_MLI; the left vein sector is split only into HS_LS and HS_LI. */
class PhantomAnatomy
{
public:
  enum HepaticVein
  {
    RightVein,
    MiddleVein,
    LeftVein
  };

  explicit PhantomAnatomy(std::uint32_t seed);

  /** The implicit organ function: <= 0 inside the liver. */
  double
  Shape(const PhantomPoint & p) const;

  /** A lower bound of the distance to the liver surface, positive inside. */
  double
  Depth(const PhantomPoint & p) const
  {
    return -Shape(p) / m_Lipschitz;
  }

  double
  GetLipschitz() const
  {
    return m_Lipschitz;
  }

  /** Couinaud segment code (2 to 10) of the territory that contains p. */
  int
  CouinaudSegment(const PhantomPoint & p) const;

  /** HS_ code of the hepatic drainage region that contains p. */
  int
  HepaticRegion(const PhantomPoint & p) const;

  double
  GetPortalPlaneZ() const
  {
    return m_PortalPlaneZ;
  }

  /** Where the portal vein divides into its right and left branches. */
  PhantomPoint
  GetPortalBifurcation() const
  {
    return m_PortalBifurcation;
  }

  /** A point on the axis of the inferior vena cava (the axis is parallel to z). */
  PhantomPoint
  GetVenaCavaAxis() const
  {
    return m_VenaCava;
  }

  /** Direction of a hepatic vein around the vena cava axis, in degrees (atan2 of y, x). */
  double
  GetHepaticVeinAngle(HepaticVein vein) const
  {
    return m_VeinAngle[vein];
  }

  /** The centre of the field of view that every phantom image covers. */
  static PhantomPoint
  FieldOfViewCentre();

  /** Extent of the field of view (mm). */
  static PhantomPoint
  FieldOfViewExtent();

private:
  struct Bump
  {
    double amplitude;
    PhantomPoint frequency;
    PhantomPoint phase;
  };

  /** Angle of p around the vena cava axis, measured from the posterior border of
   * the right posterior sector, in [0, 360). */
  double
  SectorAngle(const PhantomPoint & p) const;

  PhantomPoint m_RightCentre, m_RightAxes;
  PhantomPoint m_LeftCentre, m_LeftAxes;
  PhantomPoint m_LeftTopPoint, m_LeftTopNormal;
  PhantomPoint m_InferiorPoint, m_InferiorNormal;
  std::array<Bump, 3> m_Bumps{};
  double m_Lipschitz = 1.0;

  double m_PortalPlaneZ = 0.0;
  PhantomPoint m_PortalBifurcation;
  PhantomPoint m_VenaCava;
  PhantomPoint m_CaudateCentre, m_CaudateAxes;
  std::array<double, 3> m_VeinAngle{};
  double m_BackAngle = 100.0;
};
} // namespace vemo

#endif
