/*
 * Turns the samples of phantom vessels into a 0/1 voxel mask. AddVessel passes each pair of
 * consecutive samples, as two balls, to AddPiece. AddPiece uses IndexRange to limit itself to the
 * voxel box around both balls and then tests each voxel centre in that box. Make draws every
 * non-root vessel into a fresh mask, ANDs the result with the liver mask, and only then draws the
 * vessels with parentId below zero, so the clip never reaches them. Voxels that are already set
 * are skipped, so overlapping pieces cost no extra tests.
 */
#include "vemoPhantomVesselMask.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "vemoPhantomPoint.h"

namespace vemo
{
namespace
{
// A sphere in physical space; every piece of a tube starts and ends with one.
struct Ball
{
  PhantomPoint centre;
  double radius = 0.0;
};

Ball
BallOf(const PhantomSample & sample)
{
  // A negative diameter gives radius 0, so the ball and cone tests never see a negative radius.
  return { { sample.x, sample.y, sample.z }, std::max(0.0, 0.5 * sample.diameter) };
}

/** Index range [low, high] of the voxel centres within [from, to] along an axis; empty when low > high. */
void
IndexRange(const PhantomVolume & volume, int axis, double from, double to, int & low, int & high)
{
  // ceil and floor keep only voxel centres inside [from, to]; with origin 0, spacing 2 and [3, 9],
  // first is ceil(1.5) = 2 and last is floor(4.5) = 4, i.e. centres 4, 6 and 8.
  const double first = std::ceil((from - volume.origin[axis]) / volume.spacing[axis]);
  const double last = std::floor((to - volume.origin[axis]) / volume.spacing[axis]);
  // Clamping to the grid gives low > high when the interval lies wholly outside it; for size 10
  // and an interval starting at index 12, low is 12 and high is 9, which callers take as empty.
  low = static_cast<int>(std::max(first, 0.0));
  high = static_cast<int>(std::min(last, static_cast<double>(volume.size[axis] - 1)));
}

/** Sets the voxels inside ball b, and inside the truncated cone from a to b and
 * ball a when `withCone` (a may equal b). */
void
AddPiece(const PhantomVolume & volume, const Ball & a, const Ball & b, bool withCone, std::vector<std::uint8_t> & mask)
{
  // Bounding box of the two balls; it also holds the cone, since each end disc lies within its
  // ball.
  const double lowBound[3] = { std::min(a.centre.x - a.radius, b.centre.x - b.radius),
                               std::min(a.centre.y - a.radius, b.centre.y - b.radius),
                               std::min(a.centre.z - a.radius, b.centre.z - b.radius) };
  const double highBound[3] = { std::max(a.centre.x + a.radius, b.centre.x + b.radius),
                                std::max(a.centre.y + a.radius, b.centre.y + b.radius),
                                std::max(a.centre.z + a.radius, b.centre.z + b.radius) };
  int low[3], high[3];
  for (int axis = 0; axis < 3; ++axis)
  {
    IndexRange(volume, axis, lowBound[axis], highBound[axis], low[axis], high[axis]);
    if (low[axis] > high[axis])
    {
      // An empty range on one axis means no voxel centre lies in the box, so nothing can be set.
      return;
    }
  }
  const PhantomPoint axisVector = b.centre - a.centre;
  const double length = Norm(axisVector);
  // A zero-length piece (a equal to b) has no axis; only the balls are tested then.
  const bool cone = withCone && length > 0.0;
  const PhantomPoint direction = cone ? axisVector * (1.0 / length) : PhantomPoint{};
  // Radius change per mm along the axis; radii 2 and 1 over length 4 give -0.25, so at t = 2 the
  // radius is 1.5.
  const double radiusSlope = cone ? (b.radius - a.radius) / length : 0.0;
  const double aSquared = a.radius * a.radius;
  const double bSquared = b.radius * b.radius;

  for (int k = low[2]; k <= high[2]; ++k)
  {
    for (int j = low[1]; j <= high[1]; ++j)
    {
      // Since x runs fastest, row[i] is voxel (i, j, k).
      std::uint8_t * row = mask.data() + volume.Index(0, j, k);
      for (int i = low[0]; i <= high[0]; ++i)
      {
        // The mask only ever gains ones, so testing an already set voxel again would change
        // nothing.
        if (row[i])
        {
          continue;
        }
        const PhantomPoint p{ volume.origin[0] + i * volume.spacing[0],
                              volume.origin[1] + j * volume.spacing[1],
                              volume.origin[2] + k * volume.spacing[2] };
        // Ball b is tested for every piece; ball a only with the cone, since for a lone sample a
        // and b are the same ball.
        bool inside = SquaredDistance(p, b.centre) <= bSquared;
        if (!inside && withCone)
        {
          const PhantomPoint fromA = p - a.centre;
          const double fromASquared = Dot(fromA, fromA);
          inside = fromASquared <= aSquared;
          if (!inside && cone)
          {
            // t is p's position along the axis; only points between the two end planes, 0 <= t <=
            // length, can lie in the cone.
            const double t = Dot(fromA, direction);
            if (t >= 0.0 && t <= length)
            {
              const double radius = a.radius + radiusSlope * t;
              // fromASquared - t*t is the squared distance from p to the axis; fromA (3, 4, 0)
              // with direction (1, 0, 0) gives t 3 and 25 - 9 = 16, inside when the local radius
              // is at least 4.
              inside = fromASquared - t * t <= radius * radius;
            }
          }
        }
        if (inside)
        {
          row[i] = 1;
        }
      }
    }
  }
}
} // namespace

void
PhantomVesselMask::AddVessel(const PhantomVolume & volume,
                             const PhantomVessel & vessel,
                             std::vector<std::uint8_t> & mask)
{
  // AddPiece writes through raw row pointers sized by the volume, so the size is checked first.
  if (mask.size() != volume.VoxelCount())
  {
    throw std::invalid_argument("vessel mask does not match its volume");
  }
  const std::vector<PhantomSample> & samples = vessel.samples;
  // A lone sample has no pair for the loop below, so it is drawn as one ball; no samples draw
  // nothing.
  if (samples.size() == 1)
  {
    const Ball only = BallOf(samples.front());
    AddPiece(volume, only, only, false, mask);
  }
  for (std::size_t s = 1; s < samples.size(); ++s)
  {
    AddPiece(volume, BallOf(samples[s - 1]), BallOf(samples[s]), true, mask);
  }
}

std::vector<std::uint8_t>
PhantomVesselMask::Make(const PhantomVolume & volume, const PhantomTree & tree)
{
  if (volume.liver.size() != volume.VoxelCount())
  {
    throw std::invalid_argument("vessel mask needs the liver mask of its volume");
  }
  std::vector<std::uint8_t> mask(volume.VoxelCount(), 0);
  for (const PhantomVessel & vessel : tree.vessels)
  {
    // Non-root vessels first, so that the liver clip below applies to them alone.
    if (vessel.parentId >= 0)
    {
      AddVessel(volume, vessel, mask);
    }
  }
  // Mask voxels are 0 or 1, so the AND keeps a voxel where the liver value's lowest bit is set,
  // i.e. where a 0/1 liver mask is 1.
  std::transform(mask.begin(),
                 mask.end(),
                 volume.liver.begin(),
                 mask.begin(),
                 [](std::uint8_t vessel, std::uint8_t liver) { return static_cast<std::uint8_t>(vessel & liver); });
  for (const PhantomVessel & vessel : tree.vessels)
  {
    // Drawn after the clip, these vessels keep their whole tube, including the part outside the
    // liver.
    if (vessel.parentId < 0)
    {
      AddVessel(volume, vessel, mask);
    }
  }
  return mask;
}
} // namespace vemo
