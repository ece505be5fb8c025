#include "vemoNearestSeedLabeler.h"

#include "vemoByteScan.h"
#include "vemoMacros.h"

#include <itkMacro.h>

#include <nanoflann.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace vemo
{
namespace
{

/** Edge of the blocks that get their candidates from the k-d tree. */
constexpr std::size_t BlockSize = 16;
/** Edge of the bricks whose organ occupancy is kept as one bit (64 per block). */
constexpr std::size_t BrickSize = 4;
constexpr std::size_t BricksPerEdge = BlockSize / BrickSize;
static_assert(BricksPerEdge * BricksPerEdge * BricksPerEdge <= 64, "occupancy must fit in 64 bits");
/** Octants of this edge compare their voxels with the candidates directly. */
constexpr std::size_t LeafSize = 2;
constexpr std::size_t
Levels(std::size_t edge)
{
  return edge <= LeafSize ? 1 : 1 + Levels(edge / 2);
}
/** One candidate list per octant size, from the block down to the leaves. */
constexpr std::size_t LevelCount = Levels(BlockSize);
/** Seeds tested at a time before the kept ones are copied. */
constexpr std::size_t KeepRun = 256;
/** Edge of the grid cells the seeds are sorted into, in millimetres. */
constexpr double GridCellEdge = 4.0;

/** Slack on every pruning bound. Rounding errors of the distances are many
 * orders of magnitude smaller, so the slack only ever adds candidates. */
constexpr double RelativeSlack = 1e-9;
constexpr double AbsoluteSlack = 1e-6; // millimetres

/** Seeds as columns: each with the value its voxels receive (its vessel id,
 * or a label derived from it) and its place among the seeds ordered by
 * vessel id. Distances to a run of them are computed in one loop the
 * compiler vectorises. Only ever grows, so that reused lists allocate once. */
struct Columns
{
  std::vector<double> x;
  std::vector<double> y;
  std::vector<double> z;
  std::vector<std::uint32_t> order;
  std::vector<std::uint32_t> label;
  std::size_t size = 0;

  void
  Reserve(std::size_t count)
  {
    if (x.size() < count)
    {
      x.resize(count);
      y.resize(count);
      z.resize(count);
      order.resize(count);
      label.resize(count);
    }
  }
};

/** Whether any of the `count` integers at `values` is non-zero. */
template<typename T>
inline bool
AnyNonZero(const T * values, std::size_t count)
{
  static_assert(std::is_integral<T>::value, "integer values: non-zero means a non-zero byte");
  return ByteScan::AnyNonZero(values, count * sizeof(T));
}

inline double
SquaredDistance(const double p[3], double x, double y, double z)
{
  const double dx = p[0] - x;
  const double dy = p[1] - y;
  const double dz = p[2] - z;
  return dx * dx + dy * dy + dz * dz;
}

/** Squared radius around a box centre within which every seed that can be
 * nearest to a voxel of the box lies: some seed is at distance d from the
 * centre, every voxel centre is within h of it, so the nearest seed of any
 * voxel is at most d + h from the voxel and d + 2h from the centre. */
inline double
CandidateRadiusSquared(double nearestSquared, double halfDiagonal)
{
  const double radius = (std::sqrt(nearestSquared) + 2.0 * halfDiagonal) * (1.0 + RelativeSlack) + AbsoluteSlack;
  return radius * radius;
}

/** Seeds as seen by the k-d tree. */
struct SeedCloud
{
  const Columns & seeds;

  std::size_t
  kdtree_get_point_count() const
  {
    return seeds.size;
  }
  double
  kdtree_get_pt(std::size_t index, std::size_t axis) const
  {
    return axis == 0 ? seeds.x[index] : (axis == 1 ? seeds.y[index] : seeds.z[index]);
  }
  template<class BoundingBox>
  bool
  kdtree_get_bbox(BoundingBox &) const
  {
    return false;
  }
};

using SeedTree =
  nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, SeedCloud>, SeedCloud, 3, std::uint32_t>;

/** A regular grid of cells over the seeds' bounding box; the seeds are kept
 * sorted by cell, x fastest, so that the seeds of a row of cells are one run
 * of the columns. */
struct SeedGrid
{
  std::array<double, 3> origin{};
  std::array<double, 3> cell{ 1.0, 1.0, 1.0 };
  std::array<std::size_t, 3> cells{ 1, 1, 1 };
  std::vector<std::uint32_t> start; // first seed of each cell, and the end

  /** Distance along `axis` from `value` to the slab of cells `index`, 0
   * inside it; never more than the true distance of a seed in the slab. */
  double
  Gap(int axis, std::size_t index, double value) const
  {
    const double low = origin[axis] + static_cast<double>(index) * cell[axis];
    const double high = origin[axis] + static_cast<double>(index + 1) * cell[axis];
    // The first and last slabs reach on to all seeds beyond them.
    double gap = 0.0;
    if (index > 0)
    {
      gap = std::max(gap, low - value);
    }
    if (index + 1 < cells[axis])
    {
      gap = std::max(gap, value - high);
    }
    return gap * (1.0 - RelativeSlack);
  }

  std::size_t
  CellOf(int axis, double value) const
  {
    const double index = std::floor((value - origin[axis]) / cell[axis]);
    if (!(index > 0.0))
    {
      return 0;
    }
    return index >= static_cast<double>(cells[axis] - 1) ? cells[axis] - 1 : static_cast<std::size_t>(index);
  }
};

/** Voxel index ranges [lo, hi) of a block or octant, clipped to the volume. */
struct Box
{
  std::array<std::size_t, 3> lo;
  std::array<std::size_t, 3> hi;
};

/** Shared read-only state of one labelling run. */
template<typename TMask, typename TOut>
struct Volume
{
  const TMask * mask;
  std::array<std::size_t, 3> size;
  std::array<double, 3> spacing;
  TOut * out;
  bool outIsZero;        // out holds zeros: voxels outside the organ stay untouched
  const Columns & seeds; // sorted by grid cell
  const SeedGrid & grid;
  const SeedTree & tree;
};

/** The seed a box's candidates are measured against, with its squared
 * distance to the box centre and its label. It is always kept. */
struct Reference
{
  double x;
  double y;
  double z;
  double squared;
  std::uint32_t label;
};

/** Labels blocks; one per thread, since it keeps scratch lists. */
template<typename TMask, typename TOut>
class BlockLabeler
{
public:
  explicit BlockLabeler(const Volume<TMask, TOut> & volume)
    : m_Volume(volume)
  {
  }

  /** Labels all blocks of block row (by, bz). */
  void
  LabelRow(std::size_t by, std::size_t bz)
  {
    const std::size_t width = m_Volume.size[0];
    const std::size_t blocksX = (width + BlockSize - 1) / BlockSize;
    // Clear the output rows and note which bricks of each block hold organ
    // voxels, a whole image row at a time. Output that is zero already is
    // only read, or not even that when the caller says it holds zeros:
    // fresh memory then stays untouched wherever the organ is not.
    m_Occupancy.assign(blocksX, 0);
    const std::size_t y0 = by * BlockSize;
    const std::size_t z0 = bz * BlockSize;
    const std::size_t y1 = std::min(y0 + BlockSize, m_Volume.size[1]);
    const std::size_t z1 = std::min(z0 + BlockSize, m_Volume.size[2]);
    for (std::size_t z = z0; z < z1; ++z)
    {
      for (std::size_t y = y0; y < y1; ++y)
      {
        const std::size_t row = Index(0, y, z);
        TOut * out = m_Volume.out + row;
        if (!m_Volume.outIsZero && AnyNonZero(out, width))
        {
          std::fill(out, out + width, TOut(0));
        }
        const TMask * mask = m_Volume.mask + row;
        if (!AnyNonZero(mask, width))
        {
          continue;
        }
        const std::uint64_t bit = std::uint64_t{ 1 }
                                  << (BricksPerEdge * ((y - y0) / BrickSize + BricksPerEdge * ((z - z0) / BrickSize)));
        std::size_t x = 0;
        for (; x + BrickSize <= width; x += BrickSize)
        {
          if (AnyNonZero(mask + x, BrickSize))
          {
            m_Occupancy[x / BlockSize] |= bit << ((x % BlockSize) / BrickSize);
          }
        }
        if (x < width && AnyNonZero(mask + x, width - x))
        {
          m_Occupancy[x / BlockSize] |= bit << ((x % BlockSize) / BrickSize);
        }
      }
    }
    for (std::size_t bx = 0; bx < blocksX; ++bx)
    {
      if (m_Occupancy[bx] == 0)
      {
        continue;
      }
      Box block;
      const std::array<std::size_t, 3> b = { bx, by, bz };
      for (int a = 0; a < 3; ++a)
      {
        block.lo[a] = b[a] * BlockSize;
        block.hi[a] = std::min(block.lo[a] + BlockSize, m_Volume.size[a]);
      }
      LabelBlock(block, m_Occupancy[bx]);
    }
  }

private:
  std::size_t
  Index(std::size_t x, std::size_t y, std::size_t z) const
  {
    return x + m_Volume.size[0] * (y + m_Volume.size[1] * z);
  }

  /** The centre of the box's voxel centres, the half extents of the box
   * they span and its half diagonal. */
  void
  Centre(const Box & box, double centre[3], double extent[3], double & halfDiagonal) const
  {
    double squared = 0.0;
    for (int a = 0; a < 3; ++a)
    {
      const double first = static_cast<double>(box.lo[a]) * m_Volume.spacing[a];
      const double last = static_cast<double>(box.hi[a] - 1) * m_Volume.spacing[a];
      centre[a] = 0.5 * (first + last);
      extent[a] = 0.5 * (last - first);
      squared += extent[a] * extent[a];
    }
    halfDiagonal = std::sqrt(squared);
  }

  /** Labels the organ voxels of a block whose bricks with organ voxels are
   * the set bits of `occupied`. */
  void
  LabelBlock(const Box & block, std::uint64_t occupied)
  {
    m_BlockOrigin = block.lo;
    m_Occupied = occupied;
    const Columns & seeds = m_Volume.seeds;
    if (m_Occupied == 0 || seeds.size == 0)
    {
      return;
    }

    double centre[3];
    double extent[3];
    double halfDiagonal;
    Centre(block, centre, extent, halfDiagonal);
    std::uint32_t nearest = 0;
    double ignored = 0.0;
    m_Volume.tree.knnSearch(centre, 1, &nearest, &ignored);
    const Reference reference{ seeds.x[nearest],
                               seeds.y[nearest],
                               seeds.z[nearest],
                               SquaredDistance(centre, seeds.x[nearest], seeds.y[nearest], seeds.z[nearest]),
                               seeds.label[nearest] };
    const double radiusSquared = CandidateRadiusSquared(reference.squared, halfDiagonal);

    // Only seeds within the radius can be nearest to a voxel of the block:
    // the rows of grid cells that cover its cube are searched for those
    // that can beat the reference somewhere in the block.
    Columns & candidates = m_Levels[0];
    candidates.Reserve(seeds.size);
    candidates.size = 0;
    std::uint32_t labels = 0;
    if (!std::isfinite(radiusSquared))
    {
      Keep(seeds, 0, seeds.size, centre, extent, reference, candidates, labels);
    }
    else
    {
      const SeedGrid & grid = m_Volume.grid;
      const double radius = std::sqrt(radiusSquared);
      std::size_t lo[3];
      std::size_t hi[3];
      for (int a = 0; a < 3; ++a)
      {
        lo[a] = grid.CellOf(a, centre[a] - radius);
        hi[a] = grid.CellOf(a, centre[a] + radius);
      }
      for (std::size_t cz = lo[2]; cz <= hi[2]; ++cz)
      {
        const double dz = grid.Gap(2, cz, centre[2]);
        for (std::size_t cy = lo[1]; cy <= hi[1]; ++cy)
        {
          // The part of the row of cells the sphere reaches.
          const double dy = grid.Gap(1, cy, centre[1]);
          const double across = radiusSquared - dy * dy - dz * dz;
          if (!(across >= 0.0))
          {
            continue;
          }
          const double halfWidth = std::sqrt(across) * (1.0 + RelativeSlack) + AbsoluteSlack;
          const std::size_t row = grid.cells[0] * (cy + grid.cells[1] * cz);
          const std::size_t first = grid.CellOf(0, centre[0] - halfWidth);
          const std::size_t last = grid.CellOf(0, centre[0] + halfWidth);
          Keep(
            seeds, grid.start[row + first], grid.start[row + last + 1], centre, extent, reference, candidates, labels);
        }
      }
    }
    LabelOctant(block, BlockSize, 0, labels == 0);
  }

  std::uint64_t
  BrickBit(std::size_t x, std::size_t y, std::size_t z) const
  {
    const std::size_t bx = (x - m_BlockOrigin[0]) / BrickSize;
    const std::size_t by = (y - m_BlockOrigin[1]) / BrickSize;
    const std::size_t bz = (z - m_BlockOrigin[2]) / BrickSize;
    return std::uint64_t{ 1 } << (bx + BricksPerEdge * (by + BricksPerEdge * bz));
  }

  /** Whether the octant (of nominal edge `edge`) holds an organ voxel. */
  bool
  HasOrgan(const Box & box, std::size_t edge) const
  {
    if (edge >= BrickSize)
    {
      // Brick-aligned: test the occupancy bits of its bricks.
      for (std::size_t z = box.lo[2]; z < box.hi[2]; z += BrickSize)
        for (std::size_t y = box.lo[1]; y < box.hi[1]; y += BrickSize)
          for (std::size_t x = box.lo[0]; x < box.hi[0]; x += BrickSize)
            if (m_Occupied & BrickBit(x, y, z))
              return true;
      return false;
    }
    for (std::size_t z = box.lo[2]; z < box.hi[2]; ++z)
      for (std::size_t y = box.lo[1]; y < box.hi[1]; ++y)
        for (std::size_t x = box.lo[0]; x < box.hi[0]; ++x)
          if (m_Volume.mask[Index(x, y, z)] != 0)
            return true;
    return false;
  }

  /** Labels the organ voxels of an octant whose candidates are
   * m_Levels[level]; `oneLabel` tells whether they all carry one label. */
  void
  LabelOctant(const Box & box, std::size_t edge, std::size_t level, bool oneLabel)
  {
    const Columns & candidates = m_Levels[level];
    if (oneLabel)
    {
      // Whichever candidate is nearest, the voxels get the same value.
      Fill(box, candidates.label[0]);
      return;
    }
    if (edge <= LeafSize)
    {
      LabelVoxels(box, candidates);
      return;
    }

    const std::size_t half = edge / 2;
    std::size_t splits[3][3];
    std::size_t parts[3];
    for (int a = 0; a < 3; ++a)
    {
      const std::size_t middle = box.lo[a] + half;
      splits[a][0] = box.lo[a];
      if (middle < box.hi[a])
      {
        splits[a][1] = middle;
        splits[a][2] = box.hi[a];
        parts[a] = 2;
      }
      else
      {
        splits[a][1] = box.hi[a];
        parts[a] = 1;
      }
    }
    for (std::size_t pz = 0; pz < parts[2]; ++pz)
      for (std::size_t py = 0; py < parts[1]; ++py)
        for (std::size_t px = 0; px < parts[0]; ++px)
        {
          const Box child = { { splits[0][px], splits[1][py], splits[2][pz] },
                              { splits[0][px + 1], splits[1][py + 1], splits[2][pz + 1] } };
          if (HasOrgan(child, half))
          {
            const bool oneLabel = Narrow(child, candidates, m_Levels[level + 1]);
            LabelOctant(child, half, level + 1, oneLabel);
          }
        }
  }

  /** Keeps those of the parent's candidates that can be nearest to a voxel
   * of the child; tells whether the kept ones all carry one label. */
  bool
  Narrow(const Box & child, const Columns & parent, Columns & result)
  {
    double centre[3];
    double extent[3];
    double halfDiagonal;
    Centre(child, centre, extent, halfDiagonal);
    // The candidate nearest to the child's centre is the reference.
    std::size_t nearest = 0;
    double nearestSquared = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < parent.size; ++i)
    {
      const double squared = SquaredDistance(centre, parent.x[i], parent.y[i], parent.z[i]);
      if (squared < nearestSquared)
      {
        nearestSquared = squared;
        nearest = i;
      }
    }
    const Reference reference{ parent.x[nearest],
                               parent.y[nearest],
                               parent.z[nearest],
                               SquaredDistance(centre, parent.x[nearest], parent.y[nearest], parent.z[nearest]),
                               parent.label[nearest] };
    result.Reserve(parent.size);
    result.size = 0;
    std::uint32_t labels = 0;
    Keep(parent, 0, parent.size, centre, extent, reference, result, labels);
    return labels == 0;
  }

  /** Appends to `result` the seeds [begin, end) of `from` that are at least
   * as near as the reference to some point of the box (centre, half extents
   * `extent`); every seed nearest to a voxel of the box is among them. Bits
   * of `labels` are set where a kept label differs from the reference's.
   *
   * A seed s beats the reference r at a point v exactly when
   * |v-s|^2 - |v-r|^2 = |c-s|^2 - |c-r|^2 + 2 (v-c).(r-s) <= 0, and the last
   * term is smallest, -2 sum |r_a - s_a| e_a, at a corner of the box. */
  void
  Keep(const Columns & from,
       std::size_t begin,
       std::size_t end,
       const double centre[3],
       const double extent[3],
       const Reference & reference,
       Columns & result,
       std::uint32_t & labels)
  {
    std::size_t kept = result.size;
    std::uint32_t differ = 0;
    // Local copies, so that the vectoriser need not fear they change.
    const double cx = centre[0];
    const double cy = centre[1];
    const double cz = centre[2];
    const double ex = 2.0 * extent[0];
    const double ey = 2.0 * extent[1];
    const double ez = 2.0 * extent[2];
    const double rx = reference.x;
    const double ry = reference.y;
    const double rz = reference.z;
    const double rs = reference.squared;
    double * excess = m_Excess.data();
    for (std::size_t run = begin; run < end; run += KeepRun)
    {
      // First which seeds of the run are kept (one loop the compiler
      // vectorises), then copy them.
      const std::size_t count = std::min(KeepRun, end - run);
      const double * x = from.x.data() + run;
      const double * y = from.y.data() + run;
      const double * z = from.z.data() + run;
      for (std::size_t i = 0; i < count; ++i)
      {
        const double dx = cx - x[i];
        const double dy = cy - y[i];
        const double dz = cz - z[i];
        const double squared = dx * dx + dy * dy + dz * dz;
        const double reach = std::abs(rx - x[i]) * ex + std::abs(ry - y[i]) * ey + std::abs(rz - z[i]) * ez;
        const double slack = RelativeSlack * (squared + rs + reach) + AbsoluteSlack * AbsoluteSlack;
        // Positive where the seed cannot beat the reference anywhere.
        excess[i] = squared - rs - (reach + slack);
      }
      for (std::size_t i = 0; i < count; ++i)
      {
        const std::size_t from_ = run + i;
        result.x[kept] = x[i];
        result.y[kept] = y[i];
        result.z[kept] = z[i];
        result.order[kept] = from.order[from_];
        result.label[kept] = from.label[from_];
        // Written so that a NaN (seeds beyond double range) keeps the seed.
        const std::uint32_t keep = !(excess[i] > 0.0);
        differ |= (from.label[from_] ^ reference.label) & (0u - keep);
        kept += keep;
      }
    }
    result.size = kept;
    labels |= differ;
  }

  void
  Fill(const Box & box, std::uint32_t label)
  {
    const auto value = static_cast<TOut>(label);
    for (std::size_t z = box.lo[2]; z < box.hi[2]; ++z)
      for (std::size_t y = box.lo[1]; y < box.hi[1]; ++y)
      {
        const std::size_t row = Index(0, y, z);
        for (std::size_t x = box.lo[0]; x < box.hi[0]; ++x)
          if (m_Volume.mask[row + x] != 0)
            m_Volume.out[row + x] = value;
      }
  }

  void
  LabelVoxels(const Box & box, const Columns & candidates)
  {
    for (std::size_t z = box.lo[2]; z < box.hi[2]; ++z)
    {
      const double pz = static_cast<double>(z) * m_Volume.spacing[2];
      for (std::size_t y = box.lo[1]; y < box.hi[1]; ++y)
      {
        const double py = static_cast<double>(y) * m_Volume.spacing[1];
        const std::size_t row = Index(0, y, z);
        for (std::size_t x = box.lo[0]; x < box.hi[0]; ++x)
        {
          if (m_Volume.mask[row + x] == 0)
          {
            continue;
          }
          const double p[3] = { static_cast<double>(x) * m_Volume.spacing[0], py, pz };
          // Exact ties go to the candidate first in vessel id order,
          // whatever the order of the list.
          double best = SquaredDistance(p, candidates.x[0], candidates.y[0], candidates.z[0]);
          std::uint32_t label = candidates.label[0];
          std::uint32_t order = candidates.order[0];
          for (std::size_t c = 1; c < candidates.size; ++c)
          {
            const double squared = SquaredDistance(p, candidates.x[c], candidates.y[c], candidates.z[c]);
            if (squared < best || (squared == best && candidates.order[c] < order))
            {
              best = squared;
              label = candidates.label[c];
              order = candidates.order[c];
            }
          }
          m_Volume.out[row + x] = static_cast<TOut>(label);
        }
      }
    }
  }

  const Volume<TMask, TOut> & m_Volume;
  std::array<std::size_t, 3> m_BlockOrigin{};
  std::uint64_t m_Occupied = 0;
  Columns m_Levels[LevelCount];
  std::array<double, KeepRun> m_Excess{};
  std::vector<std::uint64_t> m_Occupancy; // per block of the row
};

/** Sorts the seeds (already in vessel id order) into the cells of a grid
 * over their bounding box: cubic cells of GridCellEdge millimetres, twice
 * as wide as often as needed to stay within a few cells per seed. */
void
BuildGrid(const Columns & byId, Columns & sorted, SeedGrid & grid)
{
  const std::size_t count = byId.size;
  double lo[3] = { byId.x[0], byId.y[0], byId.z[0] };
  double hi[3] = { lo[0], lo[1], lo[2] };
  for (std::size_t i = 1; i < count; ++i)
  {
    const double p[3] = { byId.x[i], byId.y[i], byId.z[i] };
    for (int a = 0; a < 3; ++a)
    {
      lo[a] = std::min(lo[a], p[a]);
      hi[a] = std::max(hi[a], p[a]);
    }
  }
  const double maxCells = static_cast<double>(std::max<std::size_t>(std::size_t{ 1 } << 16, 4 * count));
  double cells[3];
  for (double edge = GridCellEdge;; edge *= 2.0)
  {
    for (int a = 0; a < 3; ++a)
    {
      // An extent beyond double range (seeds far apart) gets one cell.
      const double extent = hi[a] - lo[a];
      cells[a] = std::isfinite(extent) ? std::floor(extent / edge) + 1.0 : 1.0;
    }
    if (cells[0] * cells[1] * cells[2] <= maxCells)
    {
      break;
    }
  }
  std::size_t total = 1;
  for (int a = 0; a < 3; ++a)
  {
    const double extent = hi[a] - lo[a];
    grid.origin[a] = lo[a];
    grid.cells[a] = static_cast<std::size_t>(cells[a]);
    grid.cell[a] = std::isfinite(extent) && extent > 0.0 ? extent / cells[a] : 1.0;
    total *= grid.cells[a];
  }
  std::vector<std::uint32_t> cellOf(count);
  grid.start.assign(total + 1, 0);
  for (std::size_t i = 0; i < count; ++i)
  {
    const std::size_t cell = grid.CellOf(0, byId.x[i]) +
                             grid.cells[0] * (grid.CellOf(1, byId.y[i]) + grid.cells[1] * grid.CellOf(2, byId.z[i]));
    cellOf[i] = static_cast<std::uint32_t>(cell);
    ++grid.start[cell + 1];
  }
  for (std::size_t c = 0; c < total; ++c)
  {
    grid.start[c + 1] += grid.start[c];
  }
  std::vector<std::uint32_t> next(grid.start.begin(), grid.start.end() - 1);
  sorted.Reserve(count);
  sorted.size = count;
  for (std::size_t i = 0; i < count; ++i)
  {
    const std::uint32_t k = next[cellOf[i]]++;
    sorted.x[k] = byId.x[i];
    sorted.y[k] = byId.y[i];
    sorted.z[k] = byId.z[i];
    sorted.order[k] = byId.order[i];
    sorted.label[k] = byId.label[i];
  }
}

[[noreturn]] void
ThrowInvalidArgument(unsigned int line, const std::string & message)
{
  throw itk::InvalidArgumentError(VEMO_SOURCE_PATH, line, "NearestSeedLabeler: " + message, ITK_LOCATION);
}

/** Labels the volume; labels[i] is the value written for seed i, or the
 * seed's id when labels is null. */
template<typename TMask, typename TOut>
void
LabelVolume(const TMask * mask,
            const std::size_t size[3],
            const double spacing[3],
            const std::vector<NearestSeedLabeler::Seed> & seeds,
            const TOut * labels,
            TOut * out,
            unsigned int threads,
            const NearestSeedLabeler::ProgressCallback & progress,
            NearestSeedLabeler::Output output)
{
  if (size == nullptr || spacing == nullptr)
  {
    ThrowInvalidArgument(__LINE__, "size and spacing are required");
  }
  for (int a = 0; a < 3; ++a)
  {
    if (!std::isfinite(spacing[a]) || spacing[a] <= 0.0)
    {
      std::ostringstream message;
      message << "spacing " << spacing[a] << " along axis " << a << " is not a positive number";
      ThrowInvalidArgument(__LINE__, message.str());
    }
  }
  std::size_t voxels = 0;
  if (__builtin_mul_overflow(size[0], size[1], &voxels) || __builtin_mul_overflow(voxels, size[2], &voxels) ||
      voxels > std::numeric_limits<std::size_t>::max() / sizeof(TOut))
  {
    ThrowInvalidArgument(__LINE__, "the volume has more voxels than memory can address");
  }
  if (voxels > 0 && (mask == nullptr || out == nullptr))
  {
    ThrowInvalidArgument(__LINE__, "mask and output buffers are required");
  }
  if (seeds.size() > std::numeric_limits<std::uint32_t>::max())
  {
    ThrowInvalidArgument(__LINE__, "too many seeds");
  }
  for (std::size_t i = 0; i < seeds.size(); ++i)
  {
    if (!std::isfinite(seeds[i].x) || !std::isfinite(seeds[i].y) || !std::isfinite(seeds[i].z))
    {
      std::ostringstream message;
      message << "seed " << i << " of vessel " << seeds[i].id << " has a non-finite position";
      ThrowInvalidArgument(__LINE__, message.str());
    }
  }

  // Ordered by id (seeds of one vessel as given), so that of equally near
  // candidates the one first in this order is kept.
  std::vector<std::uint32_t> byId(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i)
  {
    byId[i] = static_cast<std::uint32_t>(i);
  }
  std::stable_sort(
    byId.begin(), byId.end(), [&seeds](std::uint32_t a, std::uint32_t b) { return seeds[a].id < seeds[b].id; });
  Columns ordered;
  ordered.Reserve(seeds.size());
  ordered.size = seeds.size();
  for (std::size_t k = 0; k < seeds.size(); ++k)
  {
    const std::uint32_t i = byId[k];
    const NearestSeedLabeler::Seed & seed = seeds[i];
    ordered.x[k] = seed.x;
    ordered.y[k] = seed.y;
    ordered.z[k] = seed.z;
    ordered.order[k] = static_cast<std::uint32_t>(k);
    ordered.label[k] = labels == nullptr ? seed.id : std::uint32_t{ labels[i] };
  }
  Columns sorted;
  SeedGrid grid;
  if (!seeds.empty())
  {
    BuildGrid(ordered, sorted, grid);
  }
  const SeedCloud cloud{ sorted };
  SeedTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));

  const Volume<TMask, TOut> volume{ mask,
                                    { size[0], size[1], size[2] },
                                    { spacing[0], spacing[1], spacing[2] },
                                    out,
                                    output == NearestSeedLabeler::Output::Zeros,
                                    sorted,
                                    grid,
                                    tree };
  const std::size_t rowsY = (size[1] + BlockSize - 1) / BlockSize;
  const std::size_t rows = voxels == 0 ? 0 : rowsY * ((size[2] + BlockSize - 1) / BlockSize);

  if (threads == 0)
  {
    threads = std::max(1u, std::thread::hardware_concurrency());
  }
  threads = static_cast<unsigned int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, rows)));

  // Rows of blocks are handed out one at a time, which balances the uneven
  // cost of organ and background rows between the threads.
  std::atomic<std::size_t> nextRow{ 0 };
  std::atomic<std::size_t> finishedRows{ 0 };
  std::atomic<bool> stop{ false };
  std::exception_ptr failure;
  std::mutex failureMutex;

  // Labels rows until none is left; the calling thread also reports progress.
  auto work = [&](bool reportProgress)
  {
    try
    {
      BlockLabeler<TMask, TOut> labeler(volume);
      for (std::size_t row = nextRow++; row < rows && !stop; row = nextRow++)
      {
        labeler.LabelRow(row % rowsY, row / rowsY);
        const std::size_t finished = ++finishedRows;
        if (reportProgress && progress)
        {
          progress(static_cast<double>(finished) / static_cast<double>(rows));
        }
      }
    }
    catch (...)
    {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure)
      {
        failure = std::current_exception();
      }
      stop = true;
    }
  };

  std::vector<std::thread> helpers;
  helpers.reserve(threads - 1);
  try
  {
    for (unsigned int t = 1; t < threads; ++t)
    {
      helpers.emplace_back(work, false);
    }
  }
  catch (...)
  {
    // No more threads available: the ones started and this one share the work.
  }
  work(true);
  for (std::thread & helper : helpers)
  {
    helper.join();
  }
  if (failure)
  {
    std::rethrow_exception(failure);
  }
  if (progress)
  {
    progress(1.0);
  }
}

} // namespace

template<typename TMask>
void
NearestSeedLabeler::Label(const TMask * mask,
                          const std::size_t size[3],
                          const double spacing[3],
                          const std::vector<Seed> & seeds,
                          std::uint32_t * out,
                          unsigned int threads,
                          const ProgressCallback & progress,
                          Output output)
{
  LabelVolume<TMask, std::uint32_t>(mask, size, spacing, seeds, nullptr, out, threads, progress, output);
}

template<typename TMask>
void
NearestSeedLabeler::Label(const TMask * mask,
                          const std::size_t size[3],
                          const double spacing[3],
                          const std::vector<Seed> & seeds,
                          const std::vector<std::uint8_t> & labels,
                          std::uint8_t * out,
                          unsigned int threads,
                          const ProgressCallback & progress,
                          Output output)
{
  if (labels.size() != seeds.size())
  {
    std::ostringstream message;
    message << labels.size() << " labels for " << seeds.size() << " seeds";
    ThrowInvalidArgument(__LINE__, message.str());
  }
  LabelVolume<TMask, std::uint8_t>(mask, size, spacing, seeds, labels.data(), out, threads, progress, output);
}

template<typename TMask>
void
NearestSeedLabeler::Label(const TMask * mask,
                          const std::size_t size[3],
                          const double spacing[3],
                          const std::vector<Seed> & seeds,
                          const std::vector<std::uint32_t> & labels,
                          std::uint32_t * out,
                          unsigned int threads,
                          const ProgressCallback & progress,
                          Output output)
{
  if (labels.size() != seeds.size())
  {
    std::ostringstream message;
    message << labels.size() << " labels for " << seeds.size() << " seeds";
    ThrowInvalidArgument(__LINE__, message.str());
  }
  LabelVolume<TMask, std::uint32_t>(mask, size, spacing, seeds, labels.data(), out, threads, progress, output);
}

#define VEMO_NEAREST_SEED_LABELER_INSTANTIATE(T)                                                                       \
  template void NearestSeedLabeler::Label<T>(const T *,                                                                \
                                             const std::size_t[3],                                                     \
                                             const double[3],                                                          \
                                             const std::vector<Seed> &,                                                \
                                             std::uint32_t *,                                                          \
                                             unsigned int,                                                             \
                                             const ProgressCallback &,                                                 \
                                             Output);                                                                  \
  template void NearestSeedLabeler::Label<T>(const T *,                                                                \
                                             const std::size_t[3],                                                     \
                                             const double[3],                                                          \
                                             const std::vector<Seed> &,                                                \
                                             const std::vector<std::uint8_t> &,                                        \
                                             std::uint8_t *,                                                           \
                                             unsigned int,                                                             \
                                             const ProgressCallback &,                                                 \
                                             Output);                                                                  \
  template void NearestSeedLabeler::Label<T>(const T *,                                                                \
                                             const std::size_t[3],                                                     \
                                             const double[3],                                                          \
                                             const std::vector<Seed> &,                                                \
                                             const std::vector<std::uint32_t> &,                                       \
                                             std::uint32_t *,                                                          \
                                             unsigned int,                                                             \
                                             const ProgressCallback &,                                                 \
                                             Output)

VEMO_NEAREST_SEED_LABELER_INSTANTIATE(char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(signed char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(short);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned short);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(int);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned int);

} // namespace vemo
