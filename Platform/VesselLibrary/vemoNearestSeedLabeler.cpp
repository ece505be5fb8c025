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
constexpr std::size_t Levels(std::size_t edge)
{
  return edge <= LeafSize ? 1 : 1 + Levels(edge / 2);
}
/** One candidate list per octant size, from the block down to the leaves. */
constexpr std::size_t LevelCount = Levels(BlockSize);

/** Slack on every pruning radius. Rounding errors of the distances are many
 * orders of magnitude smaller, so the slack only ever adds candidates. */
constexpr double RelativeSlack = 1e-9;
constexpr double AbsoluteSlack = 1e-6; // millimetres

/** A seed with the value its voxels receive (its vessel id, or a label
 * derived from it) and its place among the seeds ordered by vessel id. */
struct Candidate
{
  double x;
  double y;
  double z;
  std::uint32_t order;
  std::uint32_t label;
};

/** Whether any of the `count` integers at `values` is non-zero. */
template <typename T>
inline bool AnyNonZero(const T* values, std::size_t count)
{
  static_assert(std::is_integral<T>::value, "integer values: non-zero means a non-zero byte");
  return ByteScan::AnyNonZero(values, count * sizeof(T));
}

inline double SquaredDistance(double px, double py, double pz, const Candidate& s)
{
  const double dx = px - s.x;
  const double dy = py - s.y;
  const double dz = pz - s.z;
  return dx * dx + dy * dy + dz * dz;
}

/** Squared radius around a box centre within which every seed that can be
 * nearest to a voxel of the box lies: some seed is at distance d from the
 * centre, every voxel centre is within h of it, so the nearest seed of any
 * voxel is at most d + h from the voxel and d + 2h from the centre. */
inline double CandidateRadiusSquared(double nearestSquared, double halfDiagonal)
{
  const double radius =
    (std::sqrt(nearestSquared) + 2.0 * halfDiagonal) * (1.0 + RelativeSlack) + AbsoluteSlack;
  return radius * radius;
}

/** Seeds as seen by the k-d tree. */
struct SeedCloud
{
  const std::vector<Candidate>& seeds;

  std::size_t kdtree_get_point_count() const { return seeds.size(); }
  double kdtree_get_pt(std::size_t index, std::size_t axis) const
  {
    const Candidate& s = seeds[index];
    return axis == 0 ? s.x : (axis == 1 ? s.y : s.z);
  }
  template <class BoundingBox>
  bool kdtree_get_bbox(BoundingBox&) const
  {
    return false;
  }
};

using SeedTree = nanoflann::
  KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<double, SeedCloud>, SeedCloud, 3, std::uint32_t>;

/** Voxel index ranges [lo, hi) of a block or octant, clipped to the volume. */
struct Box
{
  std::array<std::size_t, 3> lo;
  std::array<std::size_t, 3> hi;
};

/** Shared read-only state of one labelling run. */
template <typename TMask, typename TOut>
struct Volume
{
  const TMask* mask;
  std::array<std::size_t, 3> size;
  std::array<double, 3> spacing;
  TOut* out;
  bool outIsZero; // out holds zeros: voxels outside the organ stay untouched
  const std::vector<Candidate>& seeds; // ordered by vessel id
  const SeedTree& tree;
};

/** Labels blocks; one per thread, since it keeps scratch lists. */
template <typename TMask, typename TOut>
class BlockLabeler
{
public:
  explicit BlockLabeler(const Volume<TMask, TOut>& volume)
    : m_Volume(volume)
  {
  }

  /** Labels all blocks of block row (by, bz). */
  void LabelRow(std::size_t by, std::size_t bz)
  {
    const std::size_t blocksX = (m_Volume.size[0] + BlockSize - 1) / BlockSize;
    for (std::size_t bx = 0; bx < blocksX; ++bx)
    {
      Box block;
      const std::array<std::size_t, 3> b = { bx, by, bz };
      for (int a = 0; a < 3; ++a)
      {
        block.lo[a] = b[a] * BlockSize;
        block.hi[a] = std::min(block.lo[a] + BlockSize, m_Volume.size[a]);
      }
      LabelBlock(block);
    }
  }

private:
  std::size_t Index(std::size_t x, std::size_t y, std::size_t z) const
  {
    return x + m_Volume.size[0] * (y + m_Volume.size[1] * z);
  }

  void Centre(const Box& box, double centre[3], double& halfDiagonal) const
  {
    double squared = 0.0;
    for (int a = 0; a < 3; ++a)
    {
      const double first = static_cast<double>(box.lo[a]) * m_Volume.spacing[a];
      const double last = static_cast<double>(box.hi[a] - 1) * m_Volume.spacing[a];
      centre[a] = 0.5 * (first + last);
      squared += 0.25 * (last - first) * (last - first);
    }
    halfDiagonal = std::sqrt(squared);
  }

  void LabelBlock(const Box& block)
  {
    // Clear the block and note which bricks hold organ voxels. Output that
    // is zero already is only read, or not even that when the caller says
    // it holds zeros: fresh memory then stays untouched wherever the organ
    // is not.
    m_BlockOrigin = block.lo;
    m_Occupied = 0;
    for (std::size_t z = block.lo[2]; z < block.hi[2]; ++z)
    {
      for (std::size_t y = block.lo[1]; y < block.hi[1]; ++y)
      {
        const std::size_t row = Index(0, y, z);
        const std::size_t width = block.hi[0] - block.lo[0];
        TOut* out = m_Volume.out + row + block.lo[0];
        if (!m_Volume.outIsZero && AnyNonZero(out, width))
        {
          std::fill(out, out + width, TOut(0));
        }
        // One test per row, then per brick of the row rather than per voxel.
        const TMask* mask = m_Volume.mask + row;
        if (!AnyNonZero(mask + block.lo[0], width))
        {
          continue;
        }
        for (std::size_t x = block.lo[0]; x < block.hi[0]; x += BrickSize)
        {
          if (AnyNonZero(mask + x, std::min(x + BrickSize, block.hi[0]) - x))
          {
            m_Occupied |= BrickBit(x, y, z);
          }
        }
      }
    }
    if (m_Occupied == 0 || m_Volume.seeds.empty())
    {
      return;
    }

    double centre[3];
    double halfDiagonal;
    Centre(block, centre, halfDiagonal);
    std::uint32_t nearest = 0;
    double nearestSquared = 0.0;
    m_Volume.tree.knnSearch(centre, 1, &nearest, &nearestSquared);
    nearestSquared = SquaredDistance(centre[0], centre[1], centre[2], m_Volume.seeds[nearest]);
    const double radiusSquared = CandidateRadiusSquared(nearestSquared, halfDiagonal);

    std::vector<Candidate>& candidates = m_Levels[0];
    candidates.clear();
    if (!std::isfinite(radiusSquared))
    {
      candidates = m_Volume.seeds;
    }
    else
    {
      m_Matches.clear();
      // In the tree's order: ties are settled by each candidate's order.
      m_Volume.tree.radiusSearch(centre, radiusSquared, m_Matches, nanoflann::SearchParams(32, 0.0f, false));
      for (const auto& match : m_Matches)
      {
        candidates.push_back(m_Volume.seeds[match.first]);
      }
    }
    const std::uint32_t first = candidates.front().label;
    LabelOctant(block, BlockSize, 0, std::all_of(candidates.begin(), candidates.end(), [first](const Candidate& c) {
                  return c.label == first;
                }));
  }

  std::uint64_t BrickBit(std::size_t x, std::size_t y, std::size_t z) const
  {
    const std::size_t bx = (x - m_BlockOrigin[0]) / BrickSize;
    const std::size_t by = (y - m_BlockOrigin[1]) / BrickSize;
    const std::size_t bz = (z - m_BlockOrigin[2]) / BrickSize;
    return std::uint64_t{ 1 } << (bx + BricksPerEdge * (by + BricksPerEdge * bz));
  }

  /** Whether the octant (of nominal edge `edge`) holds an organ voxel. */
  bool HasOrgan(const Box& box, std::size_t edge) const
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
  void LabelOctant(const Box& box, std::size_t edge, std::size_t level, bool oneLabel)
  {
    const std::vector<Candidate>& candidates = m_Levels[level];
    if (oneLabel)
    {
      // Whichever candidate is nearest, the voxels get the same value.
      Fill(box, candidates.front().label);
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
  bool Narrow(const Box& child, const std::vector<Candidate>& parent, std::vector<Candidate>& result)
  {
    double centre[3];
    double halfDiagonal;
    Centre(child, centre, halfDiagonal);
    m_Squared.resize(parent.size());
    double nearestSquared = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < parent.size(); ++i)
    {
      m_Squared[i] = SquaredDistance(centre[0], centre[1], centre[2], parent[i]);
      nearestSquared = std::min(nearestSquared, m_Squared[i]);
    }
    const double radiusSquared = CandidateRadiusSquared(nearestSquared, halfDiagonal);
    // An infinite radius (seeds beyond double range) keeps every candidate.
    const double limit = std::isfinite(radiusSquared) ? radiusSquared : std::numeric_limits<double>::infinity();
    result.clear();
    std::uint32_t labels = 0; // bits where the kept labels differ from the first
    for (std::size_t i = 0; i < parent.size(); ++i)
    {
      if (m_Squared[i] <= limit)
      {
        result.push_back(parent[i]);
        labels |= parent[i].label ^ result.front().label;
      }
    }
    return labels == 0;
  }

  void Fill(const Box& box, std::uint32_t label)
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

  void LabelVoxels(const Box& box, const std::vector<Candidate>& candidates)
  {
    const Candidate* first = candidates.data();
    const Candidate* end = first + candidates.size();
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
          const double px = static_cast<double>(x) * m_Volume.spacing[0];
          // Exact ties go to the candidate first in vessel id order,
          // whatever the order of the list.
          double best = SquaredDistance(px, py, pz, *first);
          std::uint32_t label = first->label;
          std::uint32_t order = first->order;
          for (const Candidate* c = first + 1; c != end; ++c)
          {
            const double squared = SquaredDistance(px, py, pz, *c);
            if (squared < best || (squared == best && c->order < order))
            {
              best = squared;
              label = c->label;
              order = c->order;
            }
          }
          m_Volume.out[row + x] = static_cast<TOut>(label);
        }
      }
    }
  }

  const Volume<TMask, TOut>& m_Volume;
  std::array<std::size_t, 3> m_BlockOrigin{};
  std::uint64_t m_Occupied = 0;
  std::vector<Candidate> m_Levels[LevelCount];
  std::vector<double> m_Squared;
  std::vector<std::pair<std::uint32_t, double>> m_Matches;
};

[[noreturn]] void ThrowInvalidArgument(unsigned int line, const std::string& message)
{
  throw itk::InvalidArgumentError(VEMO_SOURCE_PATH, line, "NearestSeedLabeler: " + message, ITK_LOCATION);
}

/** Labels the volume; labels[i] is the value written for seed i, or the
 * seed's id when labels is null. */
template <typename TMask, typename TOut>
void LabelVolume(const TMask* mask,
                 const std::size_t size[3],
                 const double spacing[3],
                 const std::vector<NearestSeedLabeler::Seed>& seeds,
                 const TOut* labels,
                 TOut* out,
                 unsigned int threads,
                 const NearestSeedLabeler::ProgressCallback& progress,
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
  std::vector<Candidate> sorted(seeds.size());
  for (std::size_t k = 0; k < seeds.size(); ++k)
  {
    const std::uint32_t i = byId[k];
    const NearestSeedLabeler::Seed& seed = seeds[i];
    sorted[k] = { seed.x, seed.y, seed.z, static_cast<std::uint32_t>(k),
                  labels == nullptr ? seed.id : std::uint32_t{ labels[i] } };
  }
  const SeedCloud cloud{ sorted };
  SeedTree tree(3, cloud, nanoflann::KDTreeSingleIndexAdaptorParams(10));

  const Volume<TMask, TOut> volume{
    mask, { size[0], size[1], size[2] }, { spacing[0], spacing[1], spacing[2] }, out,
    output == NearestSeedLabeler::Output::Zeros, sorted, tree
  };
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
  auto work = [&](bool reportProgress) {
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
  for (std::thread& helper : helpers)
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

template <typename TMask>
void NearestSeedLabeler::Label(const TMask* mask,
                               const std::size_t size[3],
                               const double spacing[3],
                               const std::vector<Seed>& seeds,
                               std::uint32_t* out,
                               unsigned int threads,
                               const ProgressCallback& progress,
                               Output output)
{
  LabelVolume<TMask, std::uint32_t>(mask, size, spacing, seeds, nullptr, out, threads, progress, output);
}

template <typename TMask>
void NearestSeedLabeler::Label(const TMask* mask,
                               const std::size_t size[3],
                               const double spacing[3],
                               const std::vector<Seed>& seeds,
                               const std::vector<std::uint8_t>& labels,
                               std::uint8_t* out,
                               unsigned int threads,
                               const ProgressCallback& progress,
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

#define VEMO_NEAREST_SEED_LABELER_INSTANTIATE(T)                                                   \
  template void NearestSeedLabeler::Label<T>(const T*,                                             \
                                             const std::size_t[3],                                 \
                                             const double[3],                                      \
                                             const std::vector<Seed>&,                             \
                                             std::uint32_t*,                                       \
                                             unsigned int,                                         \
                                             const ProgressCallback&,                              \
                                             Output);                                              \
  template void NearestSeedLabeler::Label<T>(const T*,                                             \
                                             const std::size_t[3],                                 \
                                             const double[3],                                      \
                                             const std::vector<Seed>&,                             \
                                             const std::vector<std::uint8_t>&,                     \
                                             std::uint8_t*,                                        \
                                             unsigned int,                                         \
                                             const ProgressCallback&,                              \
                                             Output)

VEMO_NEAREST_SEED_LABELER_INSTANTIATE(char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(signed char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned char);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(short);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned short);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(int);
VEMO_NEAREST_SEED_LABELER_INSTANTIATE(unsigned int);

} // namespace vemo
