/*
 * Models the phantom liver as a seeded signed shape function that is negative inside, zero on the
 * surface and positive outside, and divides space into Couinaud segments and hepatic drainage
 * regions. The constructor draws every random parameter from stream 1 of the seed in a fixed
 * order. Shape, CouinaudSegment and HepaticRegion only read those members, so each depends on the
 * point alone. Shape smoothly joins two ellipsoids, cuts them with two planes and adds cosine
 * bumps, while m_Lipschitz bounds its gradient so that callers can turn a shape value into a
 * distance bound.
 */
#include "vemoPhantomAnatomy.h"

#include <algorithm>
#include <cmath>

#include "vemoPhantomCase.h"
#include "vemoPhantomRandom.h"

namespace vemo
{
namespace
{
constexpr double Pi = 3.14159265358979323846;
constexpr std::uint32_t AnatomyStream = 1;

/** Ellipsoid function scaled by the smallest semi-axis: 1-Lipschitz, zero on the surface. */
double
Ellipsoid(const PhantomPoint & p, const PhantomPoint & centre, const PhantomPoint & axes)
{
  const PhantomPoint d = p - centre;
  const double q =
    std::sqrt((d.x / axes.x) * (d.x / axes.x) + (d.y / axes.y) * (d.y / axes.y) + (d.z / axes.z) * (d.z / axes.z));
  return (q - 1.0) * std::min({ axes.x, axes.y, axes.z });
}

/** Quadratic smooth minimum; its gradient is a convex combination of the arguments' gradients. */
double
SmoothMin(double a, double b, double k)
{
  // k must be positive. Where the arguments differ by k or more, h is 0 and the plain minimum is
  // returned. For example, with a = 2, b = 8 and k = 30: h = 0.8, giving 2 - 0.64 * 7.5 = -2.8.
  const double h = std::max(k - std::abs(a - b), 0.0) / k;
  return std::min(a, b) - h * h * k * 0.25;
}

double
SmoothMax(double a, double b, double k)
{
  return -SmoothMin(-a, -b, k);
}

double
Jitter(PhantomRandom & random, double amount)
{
  return random.Uniform(-amount, amount);
}

PhantomPoint
Scaled(const PhantomPoint & axes, PhantomRandom & random, double amount)
{
  return { axes.x * random.Uniform(1.0 - amount, 1.0 + amount),
           axes.y * random.Uniform(1.0 - amount, 1.0 + amount),
           axes.z * random.Uniform(1.0 - amount, 1.0 + amount) };
}
} // namespace

PhantomAnatomy::PhantomAnatomy(std::uint32_t seed)
{
  // Every draw below comes from one stream in a fixed order, so inserting or moving a draw changes
  // all later parameters for every seed.
  PhantomRandom random(seed, AnatomyStream);

  m_RightCentre = { -65.0 + Jitter(random, 4.0), Jitter(random, 4.0), Jitter(random, 3.0) };
  m_RightAxes = Scaled({ 83.0, 88.0, 83.0 }, random, 0.04);
  m_LeftCentre = { 10.0 + Jitter(random, 4.0), -15.0 + Jitter(random, 4.0), 20.0 + Jitter(random, 3.0) };
  m_LeftAxes = Scaled({ 93.0, 62.0, 52.0 }, random, 0.05);

  // The left lobe's upper surface sinks towards its tip.
  m_LeftTopPoint = { m_LeftCentre.x, m_LeftCentre.y, m_LeftCentre.z + 0.8 * m_LeftAxes.z };
  m_LeftTopNormal = Normalized({ random.Uniform(0.3, 0.4), 0.0, 1.0 });
  // The visceral side faces down and to the left.
  m_InferiorPoint = { m_RightCentre.x, 0.0, m_RightCentre.z - 55.0 + Jitter(random, 4.0) };
  m_InferiorNormal = Normalized({ random.Uniform(0.25, 0.35), 0.0, -1.0 });

  m_Lipschitz = 1.0;
  for (Bump & bump : m_Bumps)
  {
    bump.amplitude = random.Uniform(2.5, 5.0);
    bump.frequency = { 2.0 * Pi / random.Uniform(180.0, 360.0),
                       2.0 * Pi / random.Uniform(180.0, 360.0),
                       2.0 * Pi / random.Uniform(180.0, 360.0) };
    bump.phase = { random.Uniform(0.0, 2.0 * Pi), random.Uniform(0.0, 2.0 * Pi), random.Uniform(0.0, 2.0 * Pi) };
    // Each bump's gradient has a norm of at most amplitude times |frequency|, and the 1 covers the
    // ellipsoid and plane terms.
    m_Lipschitz += bump.amplitude * Norm(bump.frequency);
  }

  m_PortalPlaneZ = m_RightCentre.z + Jitter(random, 4.0);
  m_PortalBifurcation = { -15.0 + Jitter(random, 3.0), 20.0 + Jitter(random, 3.0), m_PortalPlaneZ - 2.0 };
  m_VenaCava = { -15.0 + Jitter(random, 3.0), 38.0 + Jitter(random, 3.0), 0.0 };
  m_CaudateCentre = { 0.5 * (m_VenaCava.x + m_PortalBifurcation.x) + 8.0,
                      0.5 * (m_VenaCava.y + m_PortalBifurcation.y) + 6.0,
                      m_PortalPlaneZ + 8.0 };
  m_CaudateAxes = Scaled({ 32.0, 18.0, 34.0 }, random, 0.05);
  m_VeinAngle[RightVein] = 204.0 + Jitter(random, 6.0);
  m_VeinAngle[MiddleVein] = 253.0 + Jitter(random, 6.0);
  m_VeinAngle[LeftVein] = 285.0 + Jitter(random, 5.0);
}

double
PhantomAnatomy::Shape(const PhantomPoint & p) const
{
  const double right = Ellipsoid(p, m_RightCentre, m_RightAxes);
  // The maximum with a plane keeps only the part below the tilted top plane, which cuts the left
  // lobe.
  const double left = SmoothMax(Ellipsoid(p, m_LeftCentre, m_LeftAxes), Dot(p - m_LeftTopPoint, m_LeftTopNormal), 10.0);
  // The right and left lobes are smoothly united, then everything beyond the inferior plane is cut
  // away.
  const double body = SmoothMax(SmoothMin(right, left, 30.0), Dot(p - m_InferiorPoint, m_InferiorNormal), 12.0);
  double bumps = 0.0;
  for (const Bump & bump : m_Bumps)
  {
    bumps += bump.amplitude * std::cos(bump.frequency.x * p.x + bump.phase.x) *
             std::cos(bump.frequency.y * p.y + bump.phase.y) * std::cos(bump.frequency.z * p.z + bump.phase.z);
  }
  return body + bumps;
}

double
PhantomAnatomy::SectorAngle(const PhantomPoint & p) const
{
  const double angle = std::atan2(p.y - m_VenaCava.y, p.x - m_VenaCava.x) * 180.0 / Pi;
  // atan2 gives degrees in [-180, 180]. Adding 720 keeps the fmod argument positive for any back
  // angle below 540, so the result lies in [0, 360).
  return std::fmod(angle - m_BackAngle + 720.0, 360.0);
}

int
PhantomAnatomy::CouinaudSegment(const PhantomPoint & p) const
{
  using namespace PhantomCode;
  const PhantomPoint c = p - m_CaudateCentre;
  const PhantomPoint & a = m_CaudateAxes;
  // The caudate ellipsoid is tested first, so it overrides the angular sectors.
  if ((c.x / a.x) * (c.x / a.x) + (c.y / a.y) * (c.y / a.y) + (c.z / a.z) * (c.z / a.z) <= 1.0)
  {
    return S_I;
  }
  const double angle = SectorAngle(p);
  const bool superior = p.z >= m_PortalPlaneZ;
  // The vein angles measured from the back angle split the sectors, and the portal plane splits
  // each sector into upper and lower parts.
  if (angle < m_VeinAngle[RightVein] - m_BackAngle)
  {
    return superior ? S_VII : S_VI;
  }
  if (angle < m_VeinAngle[MiddleVein] - m_BackAngle)
  {
    return superior ? S_VIII : S_V;
  }
  if (angle < m_VeinAngle[LeftVein] - m_BackAngle)
  {
    return superior ? S_IVa : S_IVb;
  }
  // The tilted plane through the portal plane and the bifurcation's y separates II from III; for
  // example, a point 10 mm below the plane and 20 mm behind it gives -10 + 12 >= 0, which is II.
  const bool posteriorSuperior = (p.z - m_PortalPlaneZ) + 0.6 * (p.y - m_PortalBifurcation.y) >= 0.0;
  return posteriorSuperior ? S_II : S_III;
}

int
PhantomAnatomy::HepaticRegion(const PhantomPoint & p) const
{
  using namespace PhantomCode;
  const double angle = SectorAngle(p);
  const double right = m_VeinAngle[RightVein] - m_BackAngle;
  const double middle = m_VeinAngle[MiddleVein] - m_BackAngle;
  const double left = m_VeinAngle[LeftVein] - m_BackAngle;
  const bool superior = p.z >= m_PortalPlaneZ;
  // Region boundaries lie halfway between neighbouring vein angles, and each vein's territory is
  // then split at the vein's own angle.
  if (angle < 0.5 * (right + middle))
  {
    if (angle < right)
    {
      return superior ? HS_RRS : HS_RRI;
    }
    return superior ? HS_RLS : HS_RLI;
  }
  if (angle < 0.5 * (middle + left))
  {
    if (angle < middle)
    {
      return superior ? HS_MRS : HS_MRI;
    }
    return superior ? HS_MLS : HS_MLI;
  }
  return superior ? HS_LS : HS_LI;
}

PhantomPoint
PhantomAnatomy::FieldOfViewCentre()
{
  return { -25.0, 0.0, 0.0 };
}

PhantomPoint
PhantomAnatomy::FieldOfViewExtent()
{
  // 358.4 mm divides into 64, 256 and 512 voxels of 5.6, 1.4 and 0.7 mm; 256 mm divides into 64,
  // 160 and 256 voxels of 4, 1.6 and 1 mm.
  return { 358.4, 358.4, 256.0 };
}
} // namespace vemo
