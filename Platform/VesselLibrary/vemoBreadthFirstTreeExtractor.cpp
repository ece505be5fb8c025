/*
 * Turns a curve skeleton and its per-voxel radii into a vessel tree, and chooses an entry voxel
 * for such a tree. Both public methods first check the input with problemOf and then build a
 * SkeletonGraph whose edges join 26-neighbours. extractTree finds the skeleton voxel nearest the
 * start point and grows a breadth-first SpanningTree from it. It then cuts that tree into vessels
 * through a FIFO queue of PendingVessel records, where queueChildren merges short junction steps,
 * and finally inserts the vessels into a linked tree through iterators. findEntryPoint labels
 * connected components and returns the thickest end voxel of the largest one.
 */
#include "vemoBreadthFirstTreeExtractor.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <limits>
#include <string>

#include <itkMacro.h>

#include "vemoLogger.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
/** Why the skeleton and its radii cannot be used; empty when they can. */
std::string
problemOf(const SkeletonData * skeleton, const std::vector<float> * radii)
{
  if (skeleton == nullptr)
  {
    return "no skeleton";
  }
  if (radii == nullptr || radii->size() != skeleton->voxels.size())
  {
    return "the radii do not match the skeleton voxels";
  }
  if (skeleton->voxels.empty())
  {
    return "the skeleton is empty";
  }
  // The product of two 32-bit extents always fits 64 bits, so only the multiplication by extent[2]
  // can overflow; dividing the maximum by it tests this without overflowing.
  const std::uint64_t plane = static_cast<std::uint64_t>(skeleton->extent[0]) * skeleton->extent[1];
  if (skeleton->extent[2] != 0 && plane > std::numeric_limits<std::uint64_t>::max() / skeleton->extent[2])
  {
    return "the skeleton's extent is too large";
  }
  const std::uint64_t count = plane * skeleton->extent[2];
  for (std::size_t k = 0; k < skeleton->voxels.size(); ++k)
  {
    // Strictly ascending also rules out duplicates; SkeletonGraph's lower_bound searches depend on
    // this order.
    if (skeleton->voxels[k] >= count || (k > 0 && skeleton->voxels[k] <= skeleton->voxels[k - 1]))
    {
      return "the skeleton voxels are not ascending indices inside the extent";
    }
  }
  return std::string();
}

/** The skeleton voxels as the nodes of a graph whose edges join
 * 26-neighbours; node k is skeleton voxel k. */
class SkeletonGraph
{
public:
  // Builds a compressed adjacency list: the neighbours of node k are m_Neighbours[m_First[k] ..
  // m_First[k+1]), so m_First ends with size()+1 entries.
  explicit SkeletonGraph(const SkeletonData & skeleton)
    : m_Skeleton(skeleton)
  {
    const auto & voxels = skeleton.voxels;
    const std::uint64_t nx = skeleton.extent[0];
    const std::uint64_t ny = skeleton.extent[1];
    const std::uint64_t nz = skeleton.extent[2];
    m_First.reserve(voxels.size() + 1);
    m_First.push_back(0);
    for (std::size_t k = 0; k < voxels.size(); ++k)
    {
      const auto c = coordinates(k);
      // The neighbours in one row (fixed y and z) are consecutive in the
      // sorted voxel list: one search per row.
      for (int dz = -1; dz <= 1; ++dz)
      {
        // Neighbour planes and rows outside the extent are skipped, so unsigned coordinates never
        // wrap below zero or past the last plane.
        if ((dz < 0 && c[2] == 0) || (dz > 0 && c[2] + 1 >= nz))
        {
          continue;
        }
        for (int dy = -1; dy <= 1; ++dy)
        {
          if ((dy < 0 && c[1] == 0) || (dy > 0 && c[1] + 1 >= ny))
          {
            continue;
          }
          const std::uint64_t rowStart = ((c[2] + dz) * ny + (c[1] + dy)) * nx;
          // The x range is clamped to the row. For example, with nx = 5, c[0] = 0 gives from =
          // rowStart and to = rowStart + 1, and c[0] = 4 gives to = rowStart + 4.
          const std::uint64_t from = rowStart + (c[0] > 0 ? c[0] - 1 : 0);
          const std::uint64_t to = rowStart + std::min(c[0] + 1, nx - 1);
          for (auto it = std::lower_bound(voxels.begin(), voxels.end(), from); it != voxels.end() && *it <= to; ++it)
          {
            // Excludes the voxel itself, which can only turn up in its own row (dy = dz = 0).
            if (*it != voxels[k])
            {
              m_Neighbours.push_back(static_cast<std::uint32_t>(it - voxels.begin()));
            }
          }
        }
      }
      m_First.push_back(m_Neighbours.size());
    }
  }

  std::size_t
  size() const
  {
    return m_Skeleton.voxels.size();
  }

  const std::uint32_t *
  neighboursBegin(std::size_t k) const
  {
    return m_Neighbours.data() + m_First[k];
  }
  const std::uint32_t *
  neighboursEnd(std::size_t k) const
  {
    return m_Neighbours.data() + m_First[k + 1];
  }
  std::size_t
  degree(std::size_t k) const
  {
    return m_First[k + 1] - m_First[k];
  }

  std::array<std::uint64_t, 3>
  coordinates(std::size_t k) const
  {
    const std::uint64_t i = m_Skeleton.voxels[k];
    const std::uint64_t nx = m_Skeleton.extent[0];
    const std::uint64_t ny = m_Skeleton.extent[1];
    // Example: nx = 4, ny = 3, i = 17 gives x = 17 % 4 = 1, y = (17 / 4) % 3 = 1, z = 17 / 12 = 1.
    return { { i % nx, (i / nx) % ny, i / (nx * ny) } };
  }

private:
  // Held by reference, so the graph must not outlive the skeleton it was built from.
  const SkeletonData & m_Skeleton;
  std::vector<std::size_t> m_First;
  std::vector<std::uint32_t> m_Neighbours;
};

/** Breadth-first spanning tree from one node: the nodes in the order they
 * were reached and, for every reached node, its children in that order. */
struct SpanningTree
{
  // order doubles as the BFS queue: head walks it while newly reached nodes are appended, so order
  // ends up in reaching order.
  SpanningTree(const SkeletonGraph & graph, std::size_t root)
    : reached(graph.size(), false)
  {
    // The root's parent slot stays 0 but is never read, because both loops over order below start
    // at i = 1.
    std::vector<std::uint32_t> parent(graph.size(), 0);
    order.reserve(graph.size());
    order.push_back(static_cast<std::uint32_t>(root));
    reached[root] = true;
    for (std::size_t head = 0; head < order.size(); ++head)
    {
      const std::uint32_t v = order[head];
      for (const std::uint32_t * n = graph.neighboursBegin(v); n != graph.neighboursEnd(v); ++n)
      {
        if (!reached[*n])
        {
          reached[*n] = true;
          parent[*n] = v;
          order.push_back(*n);
        }
      }
    }
    // Children lists in the order of reaching (counting sort by parent).
    firstChild.assign(graph.size() + 1, 0);
    // Counting sort: firstChild[p + 1] first counts p's children, the prefix sum turns counts into
    // start offsets, and fill is a write cursor per parent. Example: order 0, 2, 1 with both
    // reached from 0 gives firstChild = 0, 2, 2, 2 and children = 2, 1.
    for (std::size_t i = 1; i < order.size(); ++i)
    {
      ++firstChild[parent[order[i]] + 1];
    }
    for (std::size_t k = 0; k < graph.size(); ++k)
    {
      firstChild[k + 1] += firstChild[k];
    }
    // Every reached node except the root is exactly one child; unreached nodes end up with
    // childCount 0.
    children.resize(order.size() > 0 ? order.size() - 1 : 0);
    std::vector<std::size_t> fill(firstChild.begin(), firstChild.end() - 1);
    for (std::size_t i = 1; i < order.size(); ++i)
    {
      children[fill[parent[order[i]]]++] = order[i];
    }
  }

  std::size_t
  childCount(std::size_t v) const
  {
    return firstChild[v + 1] - firstChild[v];
  }
  std::uint32_t
  child(std::size_t v, std::size_t i) const
  {
    return children[firstChild[v] + i];
  }

  // Sized to the whole graph; false marks voxels not connected to the root.
  std::vector<bool> reached;
  std::vector<std::uint32_t> order;
  std::vector<std::size_t> firstChild;
  std::vector<std::uint32_t> children;
};

/** A vessel still to be made: the voxels it starts with (its parent's branch
 * voxel, and the voxels of merged junction steps) and the voxel it continues
 * from. */
struct PendingVessel
{
  // Voxels placed before `first`; for any non-root vessel it starts with the parent's last
  // (branch) voxel.
  std::vector<std::uint32_t> prefix;
  std::uint32_t first = 0;
  // Index of the parent in the vessels list, or -1 for the root vessel.
  int parent = -1;
};

/** At most this many single steps between branch voxels are merged into the
 * vessels that leave them. */
constexpr std::size_t MaximumMergedSteps = 3;

// For each child c of `branch`: if c branches again and the prefix is still short, the step to c
// is merged by recursing with c appended, and c's children become vessels under the same parent.
// Otherwise a vessel starting with the prefix then c is queued. A prefix never exceeds
// MaximumMergedSteps voxels: {b} grows to {b,c}, then {b,c,d}, after which further branching
// children are queued as ordinary vessels.
void
queueChildren(const SpanningTree & tree,
              std::vector<std::uint32_t> prefix,
              std::uint32_t branch,
              int parent,
              std::deque<PendingVessel> & queue)
{
  for (std::size_t i = 0; i < tree.childCount(branch); ++i)
  {
    const std::uint32_t c = tree.child(branch, i);
    if (tree.childCount(c) >= 2 && prefix.size() < MaximumMergedSteps)
    {
      std::vector<std::uint32_t> longer = prefix;
      longer.push_back(c);
      queueChildren(tree, std::move(longer), c, parent, queue);
    }
    else
    {
      queue.push_back({ prefix, c, parent });
    }
  }
}
} // namespace

BreadthFirstTreeExtractor::BreadthFirstTreeExtractor() = default;

BreadthFirstTreeExtractor::~BreadthFirstTreeExtractor() = default;

VesselTreeHandle
BreadthFirstTreeExtractor::extractTree(const SkeletonData * skeleton,
                                       const std::vector<float> * radii,
                                       const ductra::Point3D & start)
{
  // Created before validation, so every failure path still returns a non-null, empty tree.
  VesselTreeHandle result(new LinkedVesselTree());
  const std::string problem = problemOf(skeleton, radii);
  if (!problem.empty())
  {
    ornlog_error << GetNameOfClass() << ": " << problem << "; the vessel tree is empty";
    return result;
  }
  // The sign tests come first, so the unsigned casts only ever see non-negative coordinates.
  if (start.x < 0 || start.y < 0 || start.z < 0 || static_cast<std::uint32_t>(start.x) >= skeleton->extent[0] ||
      static_cast<std::uint32_t>(start.y) >= skeleton->extent[1] ||
      static_cast<std::uint32_t>(start.z) >= skeleton->extent[2])
  {
    ornlog_error << GetNameOfClass() << ": the start point (" << start.x << ", " << start.y << ", " << start.z
                 << ") lies outside the image (" << skeleton->extent[0] << " x " << skeleton->extent[1] << " x "
                 << skeleton->extent[2] << " voxels); the vessel tree is empty";
    return result;
  }

  const SkeletonGraph graph(*skeleton);
  const auto & spacing = skeleton->spacing;
  auto position = [&](std::size_t k)
  {
    const auto c = graph.coordinates(k);
    return std::array<double, 3>{ { static_cast<double>(c[0]) * spacing[0],
                                    static_cast<double>(c[1]) * spacing[1],
                                    static_cast<double>(c[2]) * spacing[2] } };
  };

  // The skeleton voxel nearest to the start point (mm); ties: lowest index.
  const std::array<double, 3> target{ { start.x * static_cast<double>(spacing[0]),
                                        start.y * static_cast<double>(spacing[1]),
                                        start.z * static_cast<double>(spacing[2]) } };
  // Strict < keeps the first minimum, which is the lowest index on ties. Example: spacing (0.5,
  // 0.5, 1) and start (2, 2, 1) give a target of (1, 1, 1) mm.
  std::size_t root = 0;
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t k = 0; k < graph.size(); ++k)
  {
    const auto p = position(k);
    const double d = (p[0] - target[0]) * (p[0] - target[0]) + (p[1] - target[1]) * (p[1] - target[1]) +
                     (p[2] - target[2]) * (p[2] - target[2]);
    if (d < best)
    {
      best = d;
      root = k;
    }
  }

  const SpanningTree tree(graph, root);
  // Unreached voxels never become vessel elements, because vessels only follow spanning-tree
  // children.
  if (tree.order.size() < graph.size())
  {
    // A warning: the tree leaves out parts of the mask the user gave.
    ornlog_at(::vemo::Logger::Level::Warning, ::vemo::SourcePath(__FILE__), __LINE__, __func__)
      << GetNameOfClass() << ": dropped " << graph.size() - tree.order.size()
      << " skeleton voxels not connected to the start voxel";
  }

  // Vessels in breadth-first order of the vessel tree.
  std::vector<VesselHandle> vessels;
  std::vector<std::vector<int>> childVessels;
  std::deque<PendingVessel> queue;
  // The root vessel has an empty prefix and no parent, so it is never dropped by the dead-end test
  // below; vessels[0] therefore always exists.
  queue.push_back({ {}, static_cast<std::uint32_t>(root), -1 });
  while (!queue.empty())
  {
    PendingVessel pending = std::move(queue.front());
    queue.pop_front();
    std::vector<std::uint32_t> run = std::move(pending.prefix);
    std::uint32_t current = pending.first;
    run.push_back(current);
    // Stays true only while every voxel from `first` onwards (the prefix is not tested) has three
    // or more skeleton neighbours.
    bool insideJunction = graph.degree(current) >= 3;
    while (tree.childCount(current) == 1)
    {
      current = tree.child(current, 0);
      run.push_back(current);
      insideJunction = insideJunction && graph.degree(current) >= 3;
    }
    // A dropped run takes no index, so the ids of the kept vessels stay consecutive.
    if (pending.parent >= 0 && tree.childCount(current) == 0 && insideJunction)
    {
      // A dead end made only of branch voxels is a voxel of a junction
      // cluster (e.g. the centre that fills a ring of branch voxels), not a
      // vessel.
      continue;
    }
    // index is the vessel's position in both vessels and childVessels; its id is index + 1.
    const int index = static_cast<int>(vessels.size());
    VesselHandle vessel(new Vessel(index + 1));
    VesselElementList & elements = vessel->getElementsList();
    elements.reserve(run.size());
    for (std::uint32_t k : run)
    {
      const auto p = position(k);
      VesselElement element;
      element.x = static_cast<float>(p[0]);
      element.y = static_cast<float>(p[1]);
      element.z = static_cast<float>(p[2]);
      element.diameter = 2.f * (*radii)[k];
      elements.add(element);
    }
    vessels.push_back(vessel);
    childVessels.emplace_back();
    if (pending.parent >= 0)
    {
      // The parent was pushed before its children were queued, so its index is lower and its
      // childVessels entry already exists.
      childVessels[static_cast<std::size_t>(pending.parent)].push_back(index);
    }
    // Only a branching end queues more vessels. Because the queue is FIFO, vessels, and so ids,
    // come out in breadth-first order of the vessel tree.
    if (tree.childCount(current) >= 2)
    {
      // A prefix of {current} makes each child vessel open with this vessel's last voxel, so the
      // tubes join.
      queueChildren(tree, { current }, current, index, queue);
    }
  }

  // Into the tree, parent before children, children in order.
  {
    ar<ArbitraryTreeIterator<VesselHandle>> it(result->getArbitraryTreeIterator());
    it->add(vessels[0]);
  }
  // Each entry pairs an iterator at a vessel's node with that vessel's index. Ids were fixed
  // earlier, so the depth-first order of insertion does not change them.
  std::vector<std::pair<ar<ArbitraryTreeIterator<VesselHandle>>, int>> stack;
  stack.emplace_back(ar<ArbitraryTreeIterator<VesselHandle>>(result->getArbitraryTreeIterator()), 0);
  while (!stack.empty())
  {
    // The handle is moved out before pop_back, so ar's move constructor hands its count over
    // without touching the registry.
    auto [it, v] = std::move(stack.back());
    stack.pop_back();
    const auto & kids = childVessels[static_cast<std::size_t>(v)];
    for (int c : kids)
    {
      it->add(vessels[static_cast<std::size_t>(c)]);
    }
    for (std::size_t i = 0; i < kids.size(); ++i)
    {
      if (!childVessels[static_cast<std::size_t>(kids[i])].empty())
      {
        // Child slot i is reached with getChild(i) for kids[i], matching the order in which the
        // kids were added; vessels without children need no iterator.
        stack.emplace_back(ar<ArbitraryTreeIterator<VesselHandle>>(it->getChild(static_cast<int>(i))), kids[i]);
      }
    }
  }
  return result;
}

ductra::Point3D
BreadthFirstTreeExtractor::findEntryPoint(const SkeletonData * skeleton, const std::vector<float> * radii)
{
  // Unlike extractTree, which logs and returns an empty tree, bad input here throws.
  const std::string problem = problemOf(skeleton, radii);
  if (!problem.empty())
  {
    throw itk::InvalidArgumentError(VEMO_SOURCE_PATH, __LINE__, "BreadthFirstTreeExtractor: " + problem, ITK_LOCATION);
  }
  const SkeletonGraph graph(*skeleton);
  // Components, numbered in the order of their lowest voxel.
  std::vector<int> component(graph.size(), -1);
  std::vector<std::size_t> sizes;
  std::vector<std::uint32_t> stack;
  for (std::size_t k = 0; k < graph.size(); ++k)
  {
    if (component[k] >= 0)
    {
      continue;
    }
    const int label = static_cast<int>(sizes.size());
    sizes.push_back(0);
    component[k] = label;
    stack.assign(1, static_cast<std::uint32_t>(k));
    while (!stack.empty())
    {
      const std::uint32_t v = stack.back();
      stack.pop_back();
      // A voxel is labelled before it is pushed, so each one is counted exactly once.
      ++sizes.back();
      for (const std::uint32_t * n = graph.neighboursBegin(v); n != graph.neighboursEnd(v); ++n)
      {
        if (component[*n] < 0)
        {
          component[*n] = label;
          stack.push_back(*n);
        }
      }
    }
  }
  // The skeleton is non-empty after problemOf, so sizes is too; max_element returns the first
  // maximum, so equal sizes go to the lower label.
  const int largest = static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
  bool hasEnd = false;
  for (std::size_t k = 0; k < graph.size() && !hasEnd; ++k)
  {
    // Degree 0, an isolated voxel, also counts as an end.
    hasEnd = component[k] == largest && graph.degree(k) <= 1;
  }
  std::size_t entry = 0;
  float thickest = -std::numeric_limits<float>::infinity();
  for (std::size_t k = 0; k < graph.size(); ++k)
  {
    // Strict > keeps the lowest index among equal radii; without any end voxel, every voxel of the
    // component qualifies.
    if (component[k] == largest && (!hasEnd || graph.degree(k) <= 1) && (*radii)[k] > thickest)
    {
      thickest = (*radii)[k];
      entry = k;
    }
  }
  const auto c = graph.coordinates(entry);
  // 32767 is the largest std::int16_t, the coordinate type passed to Point3D below.
  if (c[0] > 32767 || c[1] > 32767 || c[2] > 32767)
  {
    throw itk::InvalidArgumentError(VEMO_SOURCE_PATH,
                                    __LINE__,
                                    "BreadthFirstTreeExtractor: the entry voxel's index does not fit 16 bits",
                                    ITK_LOCATION);
  }
  return ductra::Point3D(
    static_cast<std::int16_t>(c[0]), static_cast<std::int16_t>(c[1]), static_cast<std::int16_t>(c[2]));
}
} // namespace vemo
