/*
 * Grows a branching vessel tree toward clouds of target points. Branches live in m_Branches and
 * refer to their parent by index; AddBranch always appends, so a child's index is always larger
 * than its parent's. A root is added through AddBranch with parent -1. GrowSubtree then attaches
 * one territory's cloud to a branch. Grow lays a quadratic curve toward a point of the cloud,
 * checks it against the reachable and territory predicates, and recurses on the two parts that
 * Split makes until a cloud has at most m_LeafSize points. ComputeDiameters sets the diameter of
 * every branch, which Sample then writes out as a preorder PhantomTree.
 */
#include "vemoPhantomTreeGrower.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace vemo
{
namespace
{
constexpr double Pi = 3.14159265358979323846;

PhantomPoint
Centroid(const std::vector<PhantomPoint> & points)
{
  PhantomPoint sum;
  for (const PhantomPoint & p : points)
  {
    sum = sum + p;
  }
  // Callers pass only non-empty sets; an empty one would divide by zero.
  return sum * (1.0 / static_cast<double>(points.size()));
}

PhantomPoint
RandomDirection(PhantomRandom & random)
{
  // A uniform z together with a uniform angle gives a direction that is uniform on the unit
  // sphere.
  const double z = random.Uniform(-1.0, 1.0);
  const double angle = random.Uniform(0.0, 2.0 * Pi);
  const double r = std::sqrt(1.0 - z * z);
  return { r * std::cos(angle), r * std::sin(angle), z };
}

/** A unit vector perpendicular to the unit vector direction. */
PhantomPoint
Perpendicular(const PhantomPoint & direction, PhantomRandom & random)
{
  PhantomPoint side = Cross(direction, RandomDirection(random));
  // When the random direction is almost parallel, the cross product is too short to normalise. The
  // fallback then crosses with the x axis, or with the y axis if the direction lies mostly along
  // x.
  if (Norm(side) < 1e-3)
  {
    side =
      Cross(direction, std::abs(direction.x) < 0.9 ? PhantomPoint{ 1.0, 0.0, 0.0 } : PhantomPoint{ 0.0, 1.0, 0.0 });
  }
  return Normalized(side);
}

/** Indices of the points, ordered by their distance to p (ties by index). */
std::vector<std::size_t>
ByDistance(const std::vector<PhantomPoint> & points, const PhantomPoint & p)
{
  std::vector<std::size_t> order(points.size());
  std::iota(order.begin(), order.end(), std::size_t{ 0 });
  std::vector<double> distance(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
  {
    distance[i] = SquaredDistance(points[i], p);
  }
  // Breaking ties by index makes the order deterministic, because std::sort is not stable.
  std::sort(order.begin(),
            order.end(),
            [&](std::size_t a, std::size_t b)
            { return distance[a] < distance[b] || (distance[a] == distance[b] && a < b); });
  return order;
}
} // namespace

PhantomTreeGrower::PhantomTreeGrower(PhantomRandom & random, std::size_t leafSize)
  : m_Random(random)
  , m_LeafSize(std::max<std::size_t>(leafSize, 1))
{
}

// Samples the quadratic Bézier curve a–control–b at intervals of at most about FineStep. Example:
// a (0,0,0), control (3,4,0), b (6,0,0) gives 0.5 * (5 + 5 + 6) = 8 mm, which is split into ceil(8
// / FineStep) intervals.
std::vector<PhantomPoint>
PhantomTreeGrower::Curve(const PhantomPoint & a, const PhantomPoint & control, const PhantomPoint & b)
{
  // Half the sum of the control polygon and the chord approximates the arc length well for gentle bends.
  const double length = 0.5 * (Distance(a, control) + Distance(control, b) + Distance(a, b));
  const std::size_t intervals = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(length / FineStep)));
  std::vector<PhantomPoint> path(intervals + 1);
  for (std::size_t i = 0; i <= intervals; ++i)
  {
    const double t = static_cast<double>(i) / static_cast<double>(intervals);
    path[i] = a * ((1.0 - t) * (1.0 - t)) + control * (2.0 * t * (1.0 - t)) + b * (t * t);
  }
  // Pinning the ends makes the path start exactly on the parent's sample, which Sample later
  // reuses as the branch point.
  path.front() = a;
  path.back() = b;
  return path;
}

int
PhantomTreeGrower::AddBranch(int parent, std::size_t parentIndex, std::vector<PhantomPoint> path, int segment)
{
  Branch branch;
  branch.path = std::move(path);
  branch.parent = parent;
  branch.parentIndex = parentIndex;
  branch.segment = segment;
  const int index = static_cast<int>(m_Branches.size());
  m_Branches.push_back(std::move(branch));
  if (parent >= 0)
  {
    m_Branches[parent].children.push_back(index);
  }
  return index;
}

std::size_t
PhantomTreeGrower::NearestIndex(int branch, const PhantomPoint & p) const
{
  const std::vector<PhantomPoint> & path = m_Branches[branch].path;
  std::size_t best = 0;
  // Ties keep the earlier index, because the comparison is strict.
  for (std::size_t i = 1; i < path.size(); ++i)
  {
    if (SquaredDistance(path[i], p) < SquaredDistance(path[best], p))
    {
      best = i;
    }
  }
  return best;
}

int
PhantomTreeGrower::GrowSubtree(int parent,
                               const std::vector<PhantomPoint> & points,
                               int segment,
                               const Predicate & reachable,
                               const Predicate & territory)
{
  if (points.empty())
  {
    return -1;
  }
  // Branch off where the parent passes closest to the territory; failing that, try along the parent.
  const std::size_t last = m_Branches[parent].path.size() - 1;
  std::vector<std::size_t> starts{ NearestIndex(parent, Centroid(points)) };
  for (std::size_t k = 8; k >= 1; --k)
  {
    starts.push_back(last * k / 8);
  }
  for (std::size_t start : starts)
  {
    const int root = Grow(parent, start, points, segment, true, reachable, territory);
    if (root >= 0)
    {
      return root;
    }
  }
  return -1;
}

int
PhantomTreeGrower::Grow(int parent,
                        std::size_t parentIndex,
                        const std::vector<PhantomPoint> & cloud,
                        int segment,
                        bool subtreeRoot,
                        const Predicate & reachable,
                        const Predicate & territory)
{
  const PhantomPoint start = m_Branches[parent].path[parentIndex];
  // The cloud is split before any target is tried, so the same two parts are used whichever target
  // succeeds.
  const bool leaf = cloud.size() <= m_LeafSize;
  std::vector<PhantomPoint> first, second;
  if (!leaf)
  {
    Split(cloud, first, second);
  }
  // Inside a subtree only points of the territory are allowed, but its first branch needs only to
  // be reachable.
  const auto allowed = [&](const PhantomPoint & p) { return reachable(p) && (subtreeRoot || territory(p)); };

  for (const PhantomPoint & target : Targets(cloud, start))
  {
    const double length = Distance(start, target);
    if (length < FineStep)
    {
      continue;
    }
    const PhantomPoint direction = (target - start) * (1.0 / length);
    // An inner branch covers 35–60 % of the way so that its children still have room to divide; a
    // leaf runs all the way to its point.
    double reach = leaf ? length : m_Random.Uniform(0.35, 0.6) * length;
    if (subtreeRoot)
    {
      // The first branch of a subtree may cross other territories but divides only inside its own.
      double entry = 0.0;
      // Walks in 0.5 mm steps to the first point inside the territory, then reaches at least 3 mm
      // past it, capped at the target. Example: length 40, reach 20 and entry 25 give reach
      // min(40, max(20, 28)) = 28.
      while (entry < length && !territory(start + direction * entry))
      {
        entry += 0.5;
      }
      reach = std::min(length, std::max(reach, entry + 3.0));
    }
    const PhantomPoint end = start + direction * reach;
    if (!territory(end))
    {
      continue;
    }
    const PhantomPoint middle = (start + end) * 0.5;
    // The bend is up to 15 % of the reach, sideways; if the bent path fails, the straight control
    // point (middle) is tried next.
    const PhantomPoint bend = Perpendicular(direction, m_Random) * (m_Random.Uniform(-0.15, 0.15) * reach);
    for (const PhantomPoint & control : { middle + bend, middle })
    {
      std::vector<PhantomPoint> path = Curve(start, control, end);
      // path[0] lies on the parent and is left out of the check.
      if (!std::all_of(path.begin() + 1, path.end(), allowed))
      {
        continue;
      }
      const int index = AddBranch(parent, parentIndex, std::move(path), segment);
      if (!leaf)
      {
        // The results of the two recursive calls are not checked: a part that finds no path adds
        // no branch, and this branch is kept anyway.
        const std::size_t tip = m_Branches[index].path.size() - 1;
        Grow(index, tip, first, segment, false, reachable, territory);
        Grow(index, tip, second, segment, false, reachable, territory);
      }
      return index;
    }
  }
  // Returns -1 when no target and neither control point gives an allowed path; GrowSubtree then
  // tries its next start.
  return -1;
}

void
PhantomTreeGrower::Split(const std::vector<PhantomPoint> & cloud,
                         std::vector<PhantomPoint> & first,
                         std::vector<PhantomPoint> & second)
{
  // Principal axis of the cloud by power iteration on its covariance, tilted a little at random.
  const PhantomPoint c = Centroid(cloud);
  double m[3][3] = {};
  for (const PhantomPoint & p : cloud)
  {
    const double d[3] = { p.x - c.x, p.y - c.y, p.z - c.z };
    for (int i = 0; i < 3; ++i)
    {
      for (int j = 0; j < 3; ++j)
      {
        m[i][j] += d[i] * d[j];
      }
    }
  }
  // A fixed start vector keeps the iteration deterministic. The loop stops early when the
  // covariance sends the axis to nearly zero, for example when all points coincide.
  PhantomPoint axis{ 1.0, 0.5, 0.25 };
  for (int iteration = 0; iteration < 30; ++iteration)
  {
    const PhantomPoint next{ m[0][0] * axis.x + m[0][1] * axis.y + m[0][2] * axis.z,
                             m[1][0] * axis.x + m[1][1] * axis.y + m[1][2] * axis.z,
                             m[2][0] * axis.x + m[2][1] * axis.y + m[2][2] * axis.z };
    if (Norm(next) < 1e-12)
    {
      break;
    }
    axis = Normalized(next);
  }
  // The tilted axis is not normalised, because only the order of the projections is used.
  axis = axis + RandomDirection(m_Random) * 0.3;

  std::vector<double> projection(cloud.size());
  for (std::size_t i = 0; i < cloud.size(); ++i)
  {
    projection[i] = Dot(cloud[i], axis);
  }
  std::vector<std::size_t> order(cloud.size());
  std::iota(order.begin(), order.end(), std::size_t{ 0 });
  std::sort(order.begin(),
            order.end(),
            [&](std::size_t a, std::size_t b)
            { return projection[a] < projection[b] || (projection[a] == projection[b] && a < b); });
  // Unequal parts give the asymmetric branching of real vessel trees.
  const auto n = static_cast<double>(cloud.size());
  // Clamping to [1, n-1] keeps both parts non-empty, since an inner cloud has at least 2 points.
  // Example: n = 10 draws 3 to 7; n = 2 always gives 1 and 1.
  const std::size_t count = static_cast<std::size_t>(
    std::clamp(std::lround(m_Random.Uniform(0.3, 0.7) * n), 1L, static_cast<long>(cloud.size()) - 1));
  first.clear();
  second.clear();
  for (std::size_t i = 0; i < order.size(); ++i)
  {
    (i < count ? first : second).push_back(cloud[order[i]]);
  }
}

std::vector<PhantomPoint>
PhantomTreeGrower::Targets(const std::vector<PhantomPoint> & cloud, const PhantomPoint & start) const
{
  // The points nearest to the cloud's centre first, then those nearest to the start.
  constexpr std::size_t PerKind = 6;
  std::vector<std::size_t> chosen;
  for (const std::vector<std::size_t> & order : { ByDistance(cloud, Centroid(cloud)), ByDistance(cloud, start) })
  {
    for (std::size_t i = 0; i < order.size() && i < PerKind; ++i)
    {
      if (std::find(chosen.begin(), chosen.end(), order[i]) == chosen.end())
      {
        chosen.push_back(order[i]);
      }
    }
  }
  std::vector<PhantomPoint> targets;
  for (std::size_t i : chosen)
  {
    targets.push_back(cloud[i]);
  }
  return targets;
}

void
PhantomTreeGrower::ComputeDiameters(double leafDiameter)
{
  // Children always come after their parent, so one backward pass sees every child first.
  for (std::size_t i = m_Branches.size(); i-- > 0;)
  {
    Branch & branch = m_Branches[i];
    branch.leaves = 0;
    for (int child : branch.children)
    {
      branch.leaves += m_Branches[child].leaves;
    }
    // A branch without children counts as one leaf.
    branch.leaves = std::max(branch.leaves, 1);
    // The cube of the diameter grows in proportion to the leaves served. Example: leafDiameter 1
    // and 8 leaves give 2.
    branch.diameter = leafDiameter * std::cbrt(static_cast<double>(branch.leaves));
  }
}

PhantomTree
PhantomTreeGrower::Sample(double step, int bloodVesselType) const
{
  PhantomTree tree;
  std::vector<int> ids(m_Branches.size(), -1);
  std::vector<int> pending;
  // Roots are pushed in reverse so that the lowest index is popped first. The stack yields
  // preorder, so ids[branch.parent] is always set before its children are read.
  for (std::size_t i = m_Branches.size(); i-- > 0;)
  {
    if (m_Branches[i].parent < 0)
    {
      pending.push_back(static_cast<int>(i));
    }
  }
  while (!pending.empty())
  {
    const int index = pending.back();
    pending.pop_back();
    const Branch & branch = m_Branches[index];

    PhantomVessel vessel;
    vessel.id = static_cast<int>(tree.vessels.size()) + 1;
    ids[index] = vessel.id;
    vessel.parentId = branch.parent < 0 ? -1 : ids[branch.parent];
    vessel.bloodVesselType = bloodVesselType;
    vessel.segment = branch.segment;
    vessel.resectionStatus = branch.resectionStatus;

    // Points about `step` apart along the arc, and every branch point.
    const std::vector<PhantomPoint> & path = branch.path;
    std::vector<double> arc(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i)
    {
      arc[i] = arc[i - 1] + Distance(path[i - 1], path[i]);
    }
    // Example: arc 10 and step 3 give lround(3.33) = 3 intervals, with targets at 0, 3.33, 6.67
    // and 10.
    const std::size_t intervals = std::max<long>(1, std::lround(arc.back() / step));
    std::vector<std::size_t> chosen;
    std::size_t i = 0;
    for (std::size_t j = 0; j <= intervals; ++j)
    {
      const double target = arc.back() * static_cast<double>(j) / static_cast<double>(intervals);
      // The targets increase, so the index only moves forward; it stops at the path point nearest
      // each target.
      while (i + 1 < path.size() && std::abs(arc[i + 1] - target) <= std::abs(arc[i] - target))
      {
        ++i;
      }
      chosen.push_back(i);
    }
    std::vector<int> children = branch.children;
    std::sort(children.begin(),
              children.end(),
              [&](int a, int b)
              {
                return m_Branches[a].parentIndex < m_Branches[b].parentIndex ||
                       (m_Branches[a].parentIndex == m_Branches[b].parentIndex && a < b);
              });
    for (int child : children)
    {
      // A child's first path point is path[parentIndex] of its parent, so adding these indices
      // makes that point one of the parent's samples.
      chosen.push_back(m_Branches[child].parentIndex);
    }
    std::sort(chosen.begin(), chosen.end());
    chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    for (std::size_t k : chosen)
    {
      vessel.samples.push_back({ path[k].x, path[k].y, path[k].z, branch.diameter });
    }
    tree.vessels.push_back(std::move(vessel));

    // Pushing in reverse pops the child with the earliest branch point first, which gives the
    // child order that PhantomTree expects.
    for (auto child = children.rbegin(); child != children.rend(); ++child)
    {
      pending.push_back(*child);
    }
  }
  return tree;
}
} // namespace vemo
