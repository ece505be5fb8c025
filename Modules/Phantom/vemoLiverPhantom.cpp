/*
 * Builds one seeded synthetic liver case from start to finish. Generate sets up the voxel grid
 * from the size and then derives everything else from the seed: the anatomy, the fixed trunk
 * vessels, a tumour placed away from them, a portal tree and a hepatic tree grown towards random
 * attraction points, and finally the liver, tumour and vessel masks. Each random consumer opens
 * its own numbered stream of the seed, so no step shifts another step's draws. The trunks come
 * before the tumour because the tumour keeps clear of them, and the tumour comes before the trees
 * because they avoid it. DescribeAsJson and the size-name helpers only read or name finished
 * cases.
 */
#include "vemoLiverPhantom.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iomanip>
#include <limits>
#include <locale>
#include <map>
#include <numeric>
#include <sstream>
#include <stdexcept>

#include "vemoPhantomAnatomy.h"
#include "vemoPhantomRandom.h"
#include "vemoPhantomTreeGrower.h"
#include "vemoPhantomVesselMask.h"

namespace vemo
{
namespace
{
// Vessel centre lines (apart from the roots' entry) keep at least this distance
// from the liver surface, so that every sample falls into a liver voxel even on
// the coarsest grid (half a voxel diagonal of the small size is 4.4 mm).
constexpr double SurfaceMargin = 5.0;
// How far the two roots start outside the liver.
constexpr double EntryLength = 8.0;
constexpr double TumorDepthMargin = 3.0;     // tumour surface to liver surface, at least
constexpr double TumorTrunkClearance = 10.0; // tumour surface to trunk centre lines, at least
constexpr double RiskShell = 10.0;           // width of the shell that decides the area at risk

// Total attraction points per tree, shared out among the territories by their codes, so a large
// territory gets more points than a small one.
constexpr std::size_t PortalAttractionPoints = 5500;
constexpr std::size_t HepaticAttractionPoints = 4000;
constexpr std::size_t LeafSize = 5;
constexpr double Pi = 3.14159265358979323846;
constexpr double PortalLeafDiameter = 1.2;
constexpr double HepaticLeafDiameter = 1.3;

// Independent random streams, so that one part can change without moving the others.
enum Stream : std::uint32_t
{
  // Numbering starts at 2 because the anatomy constructor uses stream 1 of the same seed.
  TumorStream = 2,
  PortalPointStream,
  PortalTreeStream,
  HepaticPointStream,
  HepaticTreeStream,
  StatusStream
};

// Any value other than Small or Medium falls through to the large grid, just as GetSizeName falls
// through to "large".
std::array<int, 3>
GridSize(PhantomSize size)
{
  switch (size)
  {
    case PhantomSize::Small:
      return { { 64, 64, 64 } };
    case PhantomSize::Medium:
      return { { 256, 256, 160 } };
    case PhantomSize::Large:
      break;
  }
  return { { 512, 512, 256 } };
}

// Uniform over the whole field-of-view box, which is larger than the liver, so callers reject the
// points they cannot use.
PhantomPoint
RandomInFieldOfView(PhantomRandom & random)
{
  const PhantomPoint c = PhantomAnatomy::FieldOfViewCentre();
  const PhantomPoint e = PhantomAnatomy::FieldOfViewExtent() * 0.5;
  return { random.Uniform(c.x - e.x, c.x + e.x),
           random.Uniform(c.y - e.y, c.y + e.y),
           random.Uniform(c.z - e.z, c.z + e.z) };
}

/** The point EntryLength beyond where a ray from inside the liver leaves it. */
PhantomPoint
PointOutside(const PhantomAnatomy & anatomy, const PhantomPoint & from, const PhantomPoint & direction)
{
  // Walks outwards in 0.5 mm steps until Shape turns positive, which means outside; the ray must
  // leave the liver for the loop to end.
  PhantomPoint p = from;
  while (anatomy.Shape(p) <= 0.0)
  {
    p = p + direction * 0.5;
  }
  return p + direction * EntryLength;
}

/** The path up to (not including) its first point closer than the margin to the surface. */
std::vector<PhantomPoint>
InsidePart(const PhantomAnatomy & anatomy, std::vector<PhantomPoint> path)
{
  // The search starts at the second point, so the first point (a bifurcation or the confluence) is
  // kept even when it lies shallow.
  const auto shallow = std::find_if(
    path.begin() + 1, path.end(), [&](const PhantomPoint & p) { return anatomy.Depth(p) < SurfaceMargin; });
  path.erase(shallow, path.end());
  // A path that is cut back to a single point cannot form a branch, so this is treated as an error
  // in the anatomy.
  if (path.size() < 2)
  {
    throw std::logic_error("phantom trunk has no room inside the liver");
  }
  return path;
}

std::vector<PhantomPoint>
Straight(const PhantomPoint & a, const PhantomPoint & b)
{
  // The midpoint serves as the middle control point, so the curve runs straight from a to b.
  return PhantomTreeGrower::Curve(a, (a + b) * 0.5, b);
}

/** The fixed vessels: portal trunk and lobar branches, hepatic root and trunks. */
struct Trunks
{
  std::vector<PhantomPoint> portal, portalRight, portalLeft;
  std::vector<PhantomPoint> venaCava;
  std::array<std::vector<PhantomPoint>, 3> hepatic;

  // The portal trunk path runs from outside the liver inwards and ends exactly at the bifurcation;
  // this is why the lobar branches attach at its last index.
  explicit Trunks(const PhantomAnatomy & anatomy)
  {
    const PhantomPoint bifurcation = anatomy.GetPortalBifurcation();
    // This direction has a negative z, so the entry point lies below the bifurcation and the trunk
    // rises into the liver.
    portal = Straight(PointOutside(anatomy, bifurcation, Normalized({ 0.4, 0.35, -1.0 })), bifurcation);
    portalRight = InsidePart(anatomy, Straight(bifurcation, bifurcation + PhantomPoint{ -40.0, -4.0, 4.0 }));
    // The left branch runs to the left, then turns forward (its umbilical part).
    portalLeft = InsidePart(anatomy,
                            PhantomTreeGrower::Curve(bifurcation,
                                                     bifurcation + PhantomPoint{ 26.0, -6.0, 3.0 },
                                                     bifurcation + PhantomPoint{ 38.0, -30.0, 6.0 }));

    // The veins meet at the highest point of the vena cava axis that lies well inside the liver.
    PhantomPoint confluence = anatomy.GetVenaCavaAxis();
    // Searches downwards from 45 mm above the portal plane in 1 mm steps for a point at least 9 mm
    // deep, stopping at the portal plane even if no such point was found.
    confluence.z = anatomy.GetPortalPlaneZ() + 45.0;
    while (anatomy.Depth(confluence) < SurfaceMargin + 4.0 && confluence.z > anatomy.GetPortalPlaneZ())
    {
      confluence.z -= 1.0;
    }
    venaCava = Straight(PointOutside(anatomy, confluence, Normalized({ 0.0, 0.3, 1.0 })), confluence);

    // Each vein runs forwards and down in the vertical half-plane at its angle.
    const double reach[3][2] = { { 90.0, -55.0 }, { 95.0, -50.0 }, { 80.0, -20.0 } };
    for (int vein = 0; vein < 3; ++vein)
    {
      // The anatomy gives the angles in degrees; cos and sin need radians.
      const double angle = anatomy.GetHepaticVeinAngle(static_cast<PhantomAnatomy::HepaticVein>(vein)) * Pi / 180.0;
      const PhantomPoint end =
        confluence + PhantomPoint{ reach[vein][0] * std::cos(angle), reach[vein][0] * std::sin(angle), reach[vein][1] };
      hepatic[vein] = InsidePart(anatomy, Straight(confluence, end));
    }
  }

  double
  DistanceTo(const PhantomPoint & p) const
  {
    // Only squared distances are compared, and a single square root is taken at the end. The
    // result is the distance to the nearest sampled centre-line point, not to the curve between
    // samples.
    double nearest = std::numeric_limits<double>::max();
    const auto visit = [&](const std::vector<PhantomPoint> & path)
    {
      for (const PhantomPoint & q : path)
      {
        nearest = std::min(nearest, SquaredDistance(p, q));
      }
    };
    for (const auto * path : { &portal, &portalRight, &portalLeft, &venaCava, &hepatic[0], &hepatic[1], &hepatic[2] })
    {
      visit(*path);
    }
    return std::sqrt(nearest);
  }
};

struct Tumor
{
  PhantomPoint centre;
  double radius = 0.0;
  int segment = 0;
};

/** A centre deep enough inside the liver, off the trunks, in one of the larger
 * segments (the first one tried is chosen by the seed). */
Tumor
PlaceTumor(const PhantomAnatomy & anatomy, const Trunks & trunks, std::uint32_t seed, double radius)
{
  using namespace PhantomCode;
  PhantomRandom random(seed, TumorStream);
  const int segments[] = { S_V, S_VI, S_VII, S_VIII, S_IVa };
  // Picks the segment that is tried first; the rest follow in cyclic order, for example first = 3
  // tries S_VIII, S_IVa, S_V, S_VI, S_VII.
  const std::uint32_t first = random.Below(5);
  for (std::uint32_t k = 0; k < 5; ++k)
  {
    const int segment = segments[(first + k) % 5];
    // Rejection sampling with up to 100000 draws per segment, which is 500000 in all before giving
    // up.
    for (int attempt = 0; attempt < 100000; ++attempt)
    {
      const PhantomPoint p = RandomInFieldOfView(random);
      // The tumour ball must lie at least 3 mm inside the surface and at least 10 mm from every
      // trunk sample; for a 20 mm diameter these need a depth of 13 mm and a trunk distance of 20
      // mm.
      if (anatomy.CouinaudSegment(p) == segment && anatomy.Depth(p) >= radius + TumorDepthMargin &&
          trunks.DistanceTo(p) >= radius + TumorTrunkClearance)
      {
        return { p, radius, segment };
      }
    }
  }
  // Reached only after every segment has failed, which happens with large diameters.
  throw std::invalid_argument("a tumour of this size does not fit into the phantom liver");
}

/** Points spread evenly over the liver (apart from the surface margin and the
 * tumour), grouped by the territory code that classify() gives them. */
template<typename Classify>
std::map<int, std::vector<PhantomPoint>>
AttractionPoints(const PhantomAnatomy & anatomy,
                 const Tumor & tumor,
                 std::uint32_t seed,
                 std::uint32_t stream,
                 std::size_t count,
                 Classify classify)
{
  PhantomRandom random(seed, stream);
  std::map<int, std::vector<PhantomPoint>> groups;
  // Points within radius + 3 mm of the tumour centre are rejected. The value is squared so that it
  // can be compared with SquaredDistance without a root.
  const double exclusion = (tumor.radius + TumorDepthMargin) * (tumor.radius + TumorDepthMargin);
  // The loop has no attempt limit: it runs until count points are accepted, so the accepted region
  // must not be empty.
  for (std::size_t found = 0; found < count;)
  {
    const PhantomPoint p = RandomInFieldOfView(random);
    // Points need 1 mm more depth than vessel centre lines, which keeps the attractors inside the
    // region that Reachable allows.
    if (anatomy.Depth(p) >= SurfaceMargin + 1.0 && SquaredDistance(p, tumor.centre) >= exclusion)
    {
      groups[classify(p)].push_back(p);
      ++found;
    }
  }
  return groups;
}

std::vector<PhantomPoint>
Group(const std::map<int, std::vector<PhantomPoint>> & groups, int code)
{
  const auto found = groups.find(code);
  // A code that never came up yields an empty group, and a found group is returned as a copy.
  return found == groups.end() ? std::vector<PhantomPoint>{} : found->second;
}

/** Where vessels may run: away from the liver surface and outside the tumour. */
std::function<bool(const PhantomPoint &)>
Reachable(const PhantomAnatomy & anatomy, const Tumor & tumor)
{
  // Vessels keep 1 mm of clearance from the tumour surface, which is less than the 3 mm used for
  // attraction points.
  const double clearance = (tumor.radius + 1.0) * (tumor.radius + 1.0);
  // The predicate holds a reference to anatomy, so it may only be called while that anatomy
  // exists.
  return [&anatomy, centre = tumor.centre, clearance](const PhantomPoint & p)
  { return anatomy.Depth(p) >= SurfaceMargin && SquaredDistance(p, centre) >= clearance; };
}

PhantomTree
GeneratePortalTree(const PhantomAnatomy & anatomy,
                   const Trunks & trunks,
                   const Tumor & tumor,
                   std::uint32_t seed,
                   double step)
{
  using namespace PhantomCode;
  const auto points = AttractionPoints(anatomy,
                                       tumor,
                                       seed,
                                       PortalPointStream,
                                       PortalAttractionPoints,
                                       [&](const PhantomPoint & p) { return anatomy.CouinaudSegment(p); });
  PhantomRandom random(seed, PortalTreeStream);
  PhantomTreeGrower grower(random, LeafSize);
  // Parent -1 marks the root. The trunk and both lobar branches supply several segments, so they
  // carry SegmentUndefined.
  const int trunk = grower.AddBranch(-1, 0, trunks.portal, SegmentUndefined);
  const std::size_t bifurcation = trunks.portal.size() - 1;
  const int right = grower.AddBranch(trunk, bifurcation, trunks.portalRight, SegmentUndefined);
  const int left = grower.AddBranch(trunk, bifurcation, trunks.portalLeft, SegmentUndefined);

  const auto reachable = Reachable(anatomy, tumor);
  // Each pair names the lobar branch a segment's subtree grows from and the segment code used for
  // its points, its territory test and its labels.
  const std::pair<int, int> segments[] = { { right, S_V },    { right, S_VI }, { right, S_VII },
                                           { right, S_VIII }, { left, S_I },   { left, S_II },
                                           { left, S_III },   { left, S_IVa }, { left, S_IVb } };
  for (const auto & lobarAndSegment : segments)
  {
    const int code = lobarAndSegment.second;
    grower.GrowSubtree(lobarAndSegment.first,
                       Group(points, code),
                       code,
                       reachable,
                       [&](const PhantomPoint & p) { return anatomy.CouinaudSegment(p) == code; });
  }
  // Diameters are computed only after every subtree exists, starting from the leaf diameter, and
  // sampling then uses the final diameters.
  grower.ComputeDiameters(PortalLeafDiameter);
  return grower.Sample(step, PortalVein);
}

std::size_t
Nearest(const std::vector<PhantomPoint> & points, const PhantomPoint & p)
{
  // Linear scan that keeps the first of any equal distances; it returns 0 for an empty vector.
  std::size_t nearest = 0;
  for (std::size_t i = 1; i < points.size(); ++i)
  {
    if (SquaredDistance(points[i], p) < SquaredDistance(points[nearest], p))
    {
      nearest = i;
    }
  }
  return nearest;
}

/** Sets the resection status of each drainage region's first branch from the
 * share of the tumour (and of a shell around it) that the region drains. */
void
SetHepaticStatuses(PhantomTreeGrower & grower,
                   const std::vector<int> & regionRoots,
                   const Tumor & tumor,
                   std::uint32_t seed)
{
  using namespace PhantomCode;
  // Centre-line points every millimetre, each with the region it belongs to (-1 for root and trunks).
  std::vector<int> regionOf(grower.GetNumberOfBranches(), -1);
  for (std::size_t r = 0; r < regionRoots.size(); ++r)
  {
    if (regionRoots[r] >= 0)
    {
      regionOf[regionRoots[r]] = static_cast<int>(r);
    }
  }
  std::vector<PhantomPoint> points;
  std::vector<int> pointRegion;
  for (std::size_t b = 0; b < grower.GetNumberOfBranches(); ++b)
  {
    const PhantomTreeGrower::Branch & branch = grower.GetBranch(static_cast<int>(b));
    if (regionOf[b] < 0 && branch.parent >= 0)
    {
      regionOf[b] = regionOf[branch.parent]; // parents come first
    }
    for (std::size_t i = 0; i < branch.path.size(); i += 4)
    {
      points.push_back(branch.path[i]);
      pointRegion.push_back(regionOf[b]);
    }
  }

  // Estimates the tumour's and the shell's drainage by Monte Carlo: 3000 random points in the ball
  // of radius r + 10 mm, each assigned to the region of its nearest centre-line point.
  PhantomRandom random(seed, StatusStream);
  // Only points within outer + Reach of the centre are searched first; by the triangle inequality,
  // any other point lies more than Reach from every sample.
  const double outer = tumor.radius + RiskShell;
  constexpr double Reach = 30.0;
  std::vector<PhantomPoint> nearby;
  std::vector<std::size_t> nearbyIndex;
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    if (Distance(points[i], tumor.centre) <= outer + Reach)
    {
      nearby.push_back(points[i]);
      nearbyIndex.push_back(i);
    }
  }
  // If no centre line comes that close, every lookup searches the full list.
  if (nearby.empty())
  {
    nearby = points;
    nearbyIndex.resize(points.size());
    std::iota(nearbyIndex.begin(), nearbyIndex.end(), std::size_t{ 0 });
  }
  // Per-region hit counts inside the tumour and in the shell; the totals also count hits whose
  // nearest point belongs to the root or a trunk.
  std::vector<int> inside(regionRoots.size(), 0), shell(regionRoots.size(), 0);
  int insideTotal = 0, shellTotal = 0;
  // Rejection from the cube keeps the sample uniform in the ball. For r = 10 the tumour holds
  // (10/20)^3 = 1/8 of the ball, so about 375 of the 3000 hits land inside it.
  while (insideTotal + shellTotal < 3000)
  {
    const PhantomPoint offset{ random.Uniform(-outer, outer),
                               random.Uniform(-outer, outer),
                               random.Uniform(-outer, outer) };
    const double distance = Norm(offset);
    // Points in the cube corners outside the ball are dropped without being counted.
    if (distance > outer)
    {
      continue;
    }
    const PhantomPoint p = tumor.centre + offset;
    // Points farther than Reach from the ball cannot beat a candidate within Reach.
    std::size_t nearest = Nearest(nearby, p);
    if (SquaredDistance(nearby[nearest], p) > Reach * Reach)
    {
      nearest = Nearest(points, p);
    }
    else
    {
      nearest = nearbyIndex[nearest];
    }
    const bool inTumor = distance <= tumor.radius;
    (inTumor ? insideTotal : shellTotal) += 1;
    // Hits on root or trunk points (region -1) add to the totals but to no region, which lowers
    // every region's share.
    if (pointRegion[nearest] >= 0)
    {
      (inTumor ? inside : shell)[pointRegion[nearest]] += 1;
    }
  }
  // Index of the region with the most tumour hits; on a tie the first one wins.
  const auto most = std::max_element(inside.begin(), inside.end()) - inside.begin();
  for (std::size_t r = 0; r < regionRoots.size(); ++r)
  {
    if (regionRoots[r] < 0)
    {
      continue;
    }
    int status = StatusUndefined;
    // With insideTotal = 375, a region needs 57 tumour hits (15 %), unless it has the most hits
    // and at least one. Otherwise it needs 2 % of the shell hits, for example 53 of 2625, to be
    // marked at risk.
    if ((static_cast<std::ptrdiff_t>(r) == most && inside[r] > 0) || inside[r] >= 0.15 * insideTotal)
    {
      status = StatusToBeResected;
    }
    else if (shell[r] >= 0.02 * shellTotal)
    {
      status = StatusAreaAtRisk;
    }
    grower.SetResectionStatus(regionRoots[r], status);
  }
}

PhantomTree
GenerateHepaticTree(const PhantomAnatomy & anatomy,
                    const Trunks & trunks,
                    const Tumor & tumor,
                    std::uint32_t seed,
                    double step)
{
  using namespace PhantomCode;
  const auto points = AttractionPoints(anatomy,
                                       tumor,
                                       seed,
                                       HepaticPointStream,
                                       HepaticAttractionPoints,
                                       [&](const PhantomPoint & p) { return anatomy.HepaticRegion(p); });
  PhantomRandom random(seed, HepaticTreeStream);
  PhantomTreeGrower grower(random, LeafSize);
  // The root path ends at the confluence, so the trunks attach at its last index.
  const int root = grower.AddBranch(-1, 0, trunks.venaCava, SegmentUndefined);
  grower.SetResectionStatus(root, StatusNotToBeResected);

  const auto reachable = Reachable(anatomy, tumor);
  const int trunkCodes[3] = { HS_RSV, HS_SMM, HS_LSV };
  const std::vector<int> regions[3] = { { HS_RRS, HS_RRI, HS_RLS, HS_RLI },
                                        { HS_MRS, HS_MRI, HS_MLS, HS_MLI },
                                        { HS_LS, HS_LI } };
  std::vector<int> regionRoots;
  for (int vein = 0; vein < 3; ++vein)
  {
    // Each trunk carries its own vein code and is marked as not to be resected, like the root.
    const int trunk = grower.AddBranch(root, trunks.venaCava.size() - 1, trunks.hepatic[vein], trunkCodes[vein]);
    grower.SetResectionStatus(trunk, StatusNotToBeResected);
    for (int code : regions[vein])
    {
      // regionRoots keeps the order of the regions table, ten entries in all. SetHepaticStatuses
      // skips any negative entry that GrowSubtree returns.
      regionRoots.push_back(grower.GrowSubtree(trunk,
                                               Group(points, code),
                                               code,
                                               reachable,
                                               [&](const PhantomPoint & p)
                                               { return anatomy.HepaticRegion(p) == code; }));
    }
  }
  // Statuses are set on the finished branch structure before the diameters are computed and the
  // tree is sampled.
  SetHepaticStatuses(grower, regionRoots, tumor, seed);
  grower.ComputeDiameters(HepaticLeafDiameter);
  return grower.Sample(step, HepaticVein);
}

/** The liver mask. Blocks of 8^3 voxels that lie clearly inside or outside are
 * decided from their centre alone (Shape / Lipschitz bounds the distance to the
 * surface); only blocks near the surface are evaluated voxel by voxel. */
void
RasterizeLiver(const PhantomAnatomy & anatomy, PhantomVolume & volume)
{
  // Worked case for the small grid: 8 voxels span 7 spacings, 39.2 mm in x and y and 28 mm in z,
  // which gives a half diagonal of about 31 mm. A block is skipped or filled whole only when the
  // centre's bound exceeds that.
  constexpr int Block = 8;
  const std::array<int, 3> & n = volume.size;
  const auto position = [&](double i, double j, double k)
  {
    return PhantomPoint{ volume.origin[0] + i * volume.spacing[0],
                         volume.origin[1] + j * volume.spacing[1],
                         volume.origin[2] + k * volume.spacing[2] };
  };
  // Every voxel starts outside, so blocks skipped as wholly outside need no writes.
  volume.liver.assign(volume.VoxelCount(), 0);
  for (int bz = 0; bz < n[2]; bz += Block)
  {
    const int ez = std::min(bz + Block, n[2]);
    for (int by = 0; by < n[1]; by += Block)
    {
      const int ey = std::min(by + Block, n[1]);
      for (int bx = 0; bx < n[0]; bx += Block)
      {
        const int ex = std::min(bx + Block, n[0]);
        const PhantomPoint low = position(bx, by, bz);
        const PhantomPoint high = position(ex - 1, ey - 1, ez - 1);
        const double halfDiagonal = 0.5 * Distance(low, high);
        // Shape divided by the Lipschitz constant is a lower bound on the distance to the surface;
        // it is positive outside and negative inside.
        const double bound = anatomy.Shape((low + high) * 0.5) / anatomy.GetLipschitz();
        if (bound > halfDiagonal)
        {
          continue;
        }
        const bool allInside = -bound > halfDiagonal;
        for (int k = bz; k < ez; ++k)
        {
          for (int j = by; j < ey; ++j)
          {
            std::uint8_t * row = volume.liver.data() + volume.Index(0, j, k);
            for (int i = bx; i < ex; ++i)
            {
              // Blocks that are wholly inside are filled without calling Shape, and any other
              // voxel is inside when Shape is zero or negative.
              row[i] = allInside || anatomy.Shape(position(i, j, k)) <= 0.0 ? 1 : 0;
            }
          }
        }
      }
    }
  }
}

void
RasterizeTumor(const Tumor & tumor, PhantomVolume & volume)
{
  volume.tumor.assign(volume.VoxelCount(), 0);
  const double c[3] = { tumor.centre.x, tumor.centre.y, tumor.centre.z };
  int low[3], high[3];
  for (int a = 0; a < 3; ++a)
  {
    // The index box is widened with floor and ceil and clamped to the grid. For a tumour lying
    // fully outside the grid, low exceeds high and the loops do nothing.
    low[a] = std::max(0, static_cast<int>(std::floor((c[a] - tumor.radius - volume.origin[a]) / volume.spacing[a])));
    high[a] = std::min(volume.size[a] - 1,
                       static_cast<int>(std::ceil((c[a] + tumor.radius - volume.origin[a]) / volume.spacing[a])));
  }
  for (int k = low[2]; k <= high[2]; ++k)
  {
    for (int j = low[1]; j <= high[1]; ++j)
    {
      for (int i = low[0]; i <= high[0]; ++i)
      {
        const PhantomPoint p{ volume.origin[0] + i * volume.spacing[0],
                              volume.origin[1] + j * volume.spacing[1],
                              volume.origin[2] + k * volume.spacing[2] };
        // A voxel counts as tumour when its centre lies in the closed ball.
        if (SquaredDistance(p, tumor.centre) <= tumor.radius * tumor.radius)
        {
          volume.tumor[volume.Index(i, j, k)] = 1;
        }
      }
    }
  }
}

std::size_t
CountSet(const std::vector<std::uint8_t> & mask)
{
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), std::uint8_t{ 1 }));
}
} // namespace

PhantomCase
LiverPhantom::Generate(const PhantomParameters & parameters)
{
  // Written as a negation so that NaN is rejected as well as zero and negative values.
  if (!(parameters.tumorDiameter > 0.0))
  {
    throw std::invalid_argument("the tumour diameter must be positive");
  }
  PhantomCase phantom;
  phantom.seed = parameters.seed;
  phantom.size = parameters.size;

  PhantomVolume & volume = phantom.volume;
  volume.size = GridSize(parameters.size);
  const PhantomPoint extent = PhantomAnatomy::FieldOfViewExtent();
  const PhantomPoint centre = PhantomAnatomy::FieldOfViewCentre();
  const double e[3] = { extent.x, extent.y, extent.z };
  const double c[3] = { centre.x, centre.y, centre.z };
  for (int a = 0; a < 3; ++a)
  {
    // For the small grid in x: 358.4 / 64 = 5.6 mm spacing, and the origin is -25 - 179.2 + 2.8 =
    // -201.4 mm.
    volume.spacing[a] = e[a] / volume.size[a];
    // Voxel centres lie symmetrically about the centre of the field of view.
    volume.origin[a] = c[a] - 0.5 * e[a] + 0.5 * volume.spacing[a];
  }

  // Only the seed shapes the anatomy, trunks, tumour and trees; the size affects only the spacing
  // and the sample step.
  const PhantomAnatomy anatomy(parameters.seed);
  const Trunks trunks(anatomy);
  const Tumor tumor = PlaceTumor(anatomy, trunks, parameters.seed, 0.5 * parameters.tumorDiameter);
  phantom.tumorCenter = { { tumor.centre.x, tumor.centre.y, tumor.centre.z } };
  phantom.tumorRadius = tumor.radius;
  phantom.tumorSegment = tumor.segment;

  // Two samples per smallest voxel edge.
  const double step = 0.5 * *std::min_element(volume.spacing.begin(), volume.spacing.end());
  phantom.portal = GeneratePortalTree(anatomy, trunks, tumor, parameters.seed, step);
  phantom.hepatic = GenerateHepaticTree(anatomy, trunks, tumor, parameters.seed, step);

  // The liver and tumour masks are filled in before PhantomVesselMask::Make receives the same
  // volume.
  RasterizeLiver(anatomy, volume);
  RasterizeTumor(tumor, volume);
  volume.portalMask = PhantomVesselMask::Make(volume, phantom.portal);
  volume.hepaticMask = PhantomVesselMask::Make(volume, phantom.hepatic);
  return phantom;
}

std::string
LiverPhantom::DescribeAsJson(const PhantomCase & phantom)
{
  const PhantomVolume & volume = phantom.volume;
  std::ostringstream out;
  // The classic locale writes '.' as the decimal point and no digit grouping, as JSON requires,
  // whatever the global locale is.
  out.imbue(std::locale::classic());
  out << std::setprecision(12);
  const auto triple = [&](const auto & values)
  { out << "[" << values[0] << ", " << values[1] << ", " << values[2] << "]"; };
  // Voxel volume in mm^3 divided by 1000 gives millilitres; on the small grid 5.6 * 5.6 * 4 =
  // 125.44 mm^3 = 0.12544 ml.
  const double voxelMl = volume.spacing[0] * volume.spacing[1] * volume.spacing[2] / 1000.0;
  const std::size_t liverVoxels = CountSet(volume.liver);
  const std::size_t tumorVoxels = CountSet(volume.tumor);

  out << "{\n  \"seed\": " << phantom.seed << ",\n  \"size\": \"" << GetSizeName(phantom.size) << "\",\n";
  out << "  \"dimensions\": ";
  triple(volume.size);
  out << ",\n  \"spacing\": ";
  triple(volume.spacing);
  out << ",\n  \"origin\": ";
  triple(volume.origin);
  out << ",\n  \"liverVoxels\": " << liverVoxels << ",\n  \"liverVolumeMl\": " << liverVoxels * voxelMl;
  out << ",\n  \"tumorVoxels\": " << tumorVoxels << ",\n  \"tumorVolumeMl\": " << tumorVoxels * voxelMl;
  out << ",\n  \"portalMaskVoxels\": " << CountSet(volume.portalMask)
      << ",\n  \"hepaticMaskVoxels\": " << CountSet(volume.hepaticMask);
  out << ",\n  \"tumor\": {\"center\": ";
  triple(phantom.tumorCenter);
  out << ", \"radius\": " << phantom.tumorRadius << ", \"segment\": " << phantom.tumorSegment << "}";
  out << ",\n  \"portalVessels\": " << phantom.portal.vessels.size()
      << ",\n  \"portalSamples\": " << phantom.portal.SampleCount();
  out << ",\n  \"hepaticVessels\": " << phantom.hepatic.vessels.size()
      << ",\n  \"hepaticSamples\": " << phantom.hepatic.SampleCount() << "\n}\n";
  return out.str();
}

std::string
LiverPhantom::GetSizeName(PhantomSize size)
{
  // Any value other than Small or Medium reads as "large".
  switch (size)
  {
    case PhantomSize::Small:
      return "small";
    case PhantomSize::Medium:
      return "medium";
    case PhantomSize::Large:
      break;
  }
  return "large";
}

bool
LiverPhantom::ParseSize(const std::string & name, PhantomSize & size)
{
  // The match is exact and case-sensitive. On failure, size is left unchanged and false is
  // returned.
  for (PhantomSize candidate : { PhantomSize::Small, PhantomSize::Medium, PhantomSize::Large })
  {
    if (name == GetSizeName(candidate))
    {
      size = candidate;
      return true;
    }
  }
  return false;
}
} // namespace vemo
