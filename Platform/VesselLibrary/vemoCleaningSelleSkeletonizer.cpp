#include "vemoCleaningSelleSkeletonizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include <itkMacro.h>

#include "vemoDigitalTopology.h"
#include "vemoMacros.h"
#include "vemoObjectDistanceMap.h"

namespace vemo
{
namespace
{
/** Flags of a voxel of the working box. */
constexpr std::uint8_t Object = 1;
constexpr std::uint8_t Queued = 2;
constexpr std::uint8_t Anchored = 4;

/** The thinning state over the mask's bounding box grown by one voxel on
 * every side (so every object voxel has its whole neighbourhood in the box,
 * and the added layer is background). Holds a flag byte per box voxel, the
 * box indices of the object voxels (ascending; the "compact" order) with their
 * distance to the background, and for every box row where its object voxels
 * start in the compact order. */
class BoxThinner
{
public:
  BoxThinner(const std::uint8_t * mask,
             const std::uint32_t extent[3],
             const std::array<std::uint64_t, 3> & low,
             const std::array<std::uint64_t, 3> & high,
             const std::array<double, 3> & spacing)
    : m_Spacing(spacing)
  {
    for (int a = 0; a < 3; ++a)
    {
      m_Low[a] = low[a];
      m_Size[a] = high[a] - low[a] + 3;
    }
    m_Plane = m_Size[0] * m_Size[1];
    m_Work.assign(m_Plane * m_Size[2], 0);
    const std::uint64_t rows = m_Size[1] * m_Size[2];
    m_RowStart.assign(rows + 1, 0);
    for (std::uint64_t z = low[2]; z <= high[2]; ++z)
    {
      for (std::uint64_t y = low[1]; y <= high[1]; ++y)
      {
        const std::uint8_t * row = mask + (z * extent[1] + y) * extent[0];
        const std::uint64_t boxRow = (y - low[1] + 1) + m_Size[1] * (z - low[2] + 1);
        const std::uint64_t boxRowStart = boxRow * m_Size[0];
        for (std::uint64_t x = low[0]; x <= high[0]; ++x)
        {
          if (row[x] != 0)
          {
            if (m_Objects.size() == std::numeric_limits<std::uint32_t>::max())
            {
              throw itk::InvalidArgumentError(VEMO_SOURCE_PATH,
                                              __LINE__,
                                              "CleaningSelleSkeletonizer: the mask has too many object voxels",
                                              ITK_LOCATION);
            }
            const std::uint64_t i = boxRowStart + (x - low[0] + 1);
            m_Work[i] = Object;
            m_Objects.push_back(i);
          }
        }
      }
    }
    // Where every box row's object voxels start in the compact order.
    std::size_t k = 0;
    for (std::uint64_t r = 0; r < rows; ++r)
    {
      m_RowStart[r] = k;
      while (k < m_Objects.size() && m_Objects[k] / m_Size[0] == r)
      {
        ++k;
      }
    }
    m_RowStart[rows] = m_Objects.size();
    for (int b = 0; b < 27; ++b)
    {
      m_Offset[b] = DigitalTopology::OffsetX(b) + static_cast<std::int64_t>(m_Size[0]) * DigitalTopology::OffsetY(b) +
                    static_cast<std::int64_t>(m_Plane) * DigitalTopology::OffsetZ(b);
    }
    m_Radius = ObjectDistanceMap::Compute(m_Objects, m_Size, m_Spacing);
    // Depth of the neighbourhood: the sum of the neighbours' distances. Among
    // voxels of equal distance the shallower one goes first, so a layer peels
    // from its rims and bumps inwards rather than in raster order.
    computeDepth();
  }

  /** Thins until no voxel is simple except anchored ends; starts from every
   * border voxel. */
  void
  thinAll()
  {
    // The queue starts with the border voxels; in a solid it never holds
    // many more (the front moves inwards), in a thin tube it holds most.
    std::size_t border = 0;
    for (std::uint64_t i : m_Objects)
    {
      border += hasBackgroundFace(i);
    }
    std::vector<Entry> heap;
    heap.reserve(border);
    for (std::size_t k = 0; k < m_Objects.size(); ++k)
    {
      enqueue(heap, static_cast<std::uint32_t>(k));
    }
    thin(heap);
  }

  /** Removes terminal branches while `select` picks some, thinning around
   * them after each pass; at most `passes` passes. */
  template<typename Select>
  void
  pruneTerminalBranches(unsigned int passes, Select select)
  {
    for (unsigned int pass = 0; pass < passes; ++pass)
    {
      std::vector<Entry> heap;
      bool removed = false;
      for (const Branch & branch : terminalBranches())
      {
        if (!select(branch))
        {
          continue;
        }
        removed = true;
        for (std::uint64_t v : branch.path)
        {
          m_Work[v] &= static_cast<std::uint8_t>(~(Object | Anchored));
        }
        for (std::uint64_t v : branch.path)
        {
          forEachNeighbour(v, [&](std::uint64_t j) { enqueue(heap, compactIndex(j)); });
        }
      }
      if (!removed)
      {
        return;
      }
      thin(heap);
    }
  }

  /** A terminal branch: its voxels from the end voxel on, and its junction. */
  struct Branch
  {
    std::vector<std::uint64_t> path;
    std::uint64_t junction = 0;
  };

  /** Is a spur: the end voxel's ball lies inside the junction's ball plus a
   * voxel along the branch. */
  bool
  isSpur(const Branch & branch) const
  {
    const auto d = difference(branch.path.front(), branch.junction);
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    double tolerance = 0.0;
    for (int a = 0; a < 3; ++a)
    {
      const double u = d[a] / length * m_Spacing[a];
      tolerance += u * u;
    }
    tolerance = std::sqrt(tolerance);
    return length + radiusAt(branch.path.front()) <= radiusAt(branch.junction) + tolerance;
  }

  /** Is shorter (path length in mm) than the diameter at its junction. */
  bool
  isShort(const Branch & branch) const
  {
    double length = 0.0;
    for (std::size_t i = 0; i < branch.path.size(); ++i)
    {
      const std::uint64_t next = i + 1 < branch.path.size() ? branch.path[i + 1] : branch.junction;
      const auto d = difference(branch.path[i], next);
      length += std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    }
    return length < 2.0 * radiusAt(branch.junction);
  }

  /** Hands out the results: the skeleton voxels as image indices with their
   * radii and labels, and every object voxel as an image index (ascending). */
  void
  collect(const std::uint32_t extent[3],
          SkeletonData & skeleton,
          std::vector<float> & radii,
          std::vector<std::uint8_t> & labels,
          std::vector<std::uint64_t> & objects)
  {
    objects.resize(m_Objects.size());
    for (std::size_t k = 0; k < m_Objects.size(); ++k)
    {
      const std::uint64_t i = m_Objects[k];
      // Box coordinates of object voxels are at least 1; the box starts one
      // voxel before the bounding box.
      const std::uint64_t x = i % m_Size[0] - 1 + m_Low[0];
      const std::uint64_t y = (i / m_Size[0]) % m_Size[1] - 1 + m_Low[1];
      const std::uint64_t z = i / m_Plane - 1 + m_Low[2];
      const std::uint64_t imageIndex = x + extent[0] * (y + static_cast<std::uint64_t>(extent[1]) * z);
      objects[k] = imageIndex;
      if (m_Work[i] & Object)
      {
        skeleton.voxels.push_back(imageIndex);
        radii.push_back(m_Radius[k]);
        const int count = DigitalTopology::CountNeighbours(neighbourhood(i));
        labels.push_back(count <= 1 ? 3 : (count == 2 ? 2 : 4));
      }
    }
  }

private:
  /** The sum of the distances of every voxel's object neighbours. The
   * neighbours lie in nine rows (the voxel's own and the eight around it);
   * one cursor per row walks along with the voxel, so no search is needed. */
  void
  computeDepth()
  {
    m_Depth.assign(m_Objects.size(), 0.f);
    std::array<std::int64_t, 9> rowOffset{};
    for (int q = 0; q < 9; ++q)
    {
      rowOffset[q] = (q % 3 - 1) + static_cast<std::int64_t>(m_Size[1]) * (q / 3 - 1);
    }
    std::array<std::size_t, 9> cursor{};
    std::uint64_t currentRow = ~std::uint64_t{ 0 };
    for (std::size_t k = 0; k < m_Objects.size(); ++k)
    {
      const std::uint64_t i = m_Objects[k];
      const std::uint64_t row = i / m_Size[0];
      if (row != currentRow)
      {
        currentRow = row;
        for (int q = 0; q < 9; ++q)
        {
          cursor[q] = m_RowStart[row + rowOffset[q]];
        }
      }
      float depth = 0.f;
      for (int q = 0; q < 9; ++q)
      {
        const std::uint64_t otherRow = row + rowOffset[q];
        const std::size_t end = m_RowStart[otherRow + 1];
        // The neighbours' box indices in that row: beside - 1 .. beside + 1.
        const std::uint64_t beside = i + rowOffset[q] * static_cast<std::int64_t>(m_Size[0]);
        while (cursor[q] < end && m_Objects[cursor[q]] + 1 < beside)
        {
          ++cursor[q];
        }
        for (std::size_t c = cursor[q]; c < end && m_Objects[c] <= beside + 1; ++c)
        {
          if (c != k)
          {
            depth += m_Radius[c];
          }
        }
      }
      m_Depth[k] = depth;
    }
  }

  std::uint32_t
  compactIndex(std::uint64_t i) const
  {
    const std::uint64_t row = i / m_Size[0];
    const auto begin = m_Objects.begin() + static_cast<std::ptrdiff_t>(m_RowStart[row]);
    const auto end = m_Objects.begin() + static_cast<std::ptrdiff_t>(m_RowStart[row + 1]);
    return static_cast<std::uint32_t>(std::lower_bound(begin, end, i) - m_Objects.begin());
  }

  float
  radiusAt(std::uint64_t i) const
  {
    return m_Radius[compactIndex(i)];
  }

  std::array<double, 3>
  difference(std::uint64_t a, std::uint64_t b) const
  {
    const auto ca = coordinates(a);
    const auto cb = coordinates(b);
    return { { (ca[0] - cb[0]) * m_Spacing[0], (ca[1] - cb[1]) * m_Spacing[1], (ca[2] - cb[2]) * m_Spacing[2] } };
  }

  std::array<double, 3>
  coordinates(std::uint64_t i) const
  {
    return { { static_cast<double>(i % m_Size[0]),
               static_cast<double>((i / m_Size[0]) % m_Size[1]),
               static_cast<double>(i / m_Plane) } };
  }

  std::uint32_t
  neighbourhood(std::uint64_t i) const
  {
    std::uint32_t bits = 0;
    for (int b = 0; b < 27; ++b)
    {
      bits |= static_cast<std::uint32_t>(m_Work[i + m_Offset[b]] & Object) << b;
    }
    return bits & DigitalTopology::Neighbours26;
  }

  bool
  hasBackgroundFace(std::uint64_t i) const
  {
    return !(m_Work[i - 1] & m_Work[i + 1] & m_Work[i - m_Size[0]] & m_Work[i + m_Size[0]] & m_Work[i - m_Plane] &
             m_Work[i + m_Plane] & Object);
  }

  template<typename Visit>
  void
  forEachNeighbour(std::uint64_t i, Visit visit) const
  {
    for (int b = 0; b < 27; ++b)
    {
      if (b != DigitalTopology::CentreBit && (m_Work[i + m_Offset[b]] & Object))
      {
        visit(i + m_Offset[b]);
      }
    }
  }

  struct Entry
  {
    float distance;
    float depth;
    std::uint32_t index;
    /** Heap order: the entry with the smallest distance, then depth, then
     * index on top. */
    friend bool
    operator<(const Entry & a, const Entry & b)
    {
      if (a.distance != b.distance)
      {
        return a.distance > b.distance;
      }
      if (a.depth != b.depth)
      {
        return a.depth > b.depth;
      }
      return a.index > b.index;
    }
  };

  /** Queues an object voxel that is not queued or anchored and touches the
   * background with a face (no other voxel can be simple). */
  void
  enqueue(std::vector<Entry> & heap, std::uint32_t k)
  {
    const std::uint64_t i = m_Objects[k];
    if ((m_Work[i] & (Object | Queued | Anchored)) == Object && hasBackgroundFace(i))
    {
      m_Work[i] |= Queued;
      heap.push_back({ m_Radius[k], m_Depth[k], k });
    }
  }

  /** Deletes simple voxels nearest first until the queue is empty. */
  void
  thin(std::vector<Entry> & heap)
  {
    std::make_heap(heap.begin(), heap.end());
    while (!heap.empty())
    {
      std::pop_heap(heap.begin(), heap.end());
      const std::uint32_t k = heap.back().index;
      heap.pop_back();
      const std::uint64_t i = m_Objects[k];
      m_Work[i] &= static_cast<std::uint8_t>(~Queued);
      if (!(m_Work[i] & Object))
      {
        continue; // removed with a pruned branch after it was queued
      }
      const std::uint32_t n = neighbourhood(i);
      if (!DigitalTopology::IsSimple(n))
      {
        continue;
      }
      if (DigitalTopology::CountNeighbours(n) == 1)
      {
        m_Work[i] |= Anchored;
        continue;
      }
      m_Work[i] &= static_cast<std::uint8_t>(~Object);
      forEachNeighbour(i,
                       [&](std::uint64_t j)
                       {
                         if ((m_Work[j] & (Queued | Anchored)) == 0 && hasBackgroundFace(j))
                         {
                           enqueue(heap, compactIndex(j));
                           std::push_heap(heap.begin(), heap.end());
                         }
                       });
    }
  }

  /** Every terminal branch of the current skeleton that ends at a junction. */
  std::vector<Branch>
  terminalBranches() const
  {
    std::vector<Branch> branches;
    for (std::uint64_t e : m_Objects)
    {
      if (!(m_Work[e] & Object) || DigitalTopology::CountNeighbours(neighbourhood(e)) != 1)
      {
        continue;
      }
      Branch branch;
      branch.path.push_back(e);
      std::uint64_t previous = e;
      std::uint64_t current = e;
      bool found = false;
      while (branch.path.size() <= m_Objects.size())
      {
        std::uint64_t next = current;
        forEachNeighbour(current,
                         [&](std::uint64_t j)
                         {
                           if (j != previous && next == current)
                           {
                             next = j;
                           }
                         });
        previous = current;
        current = next;
        const int count = DigitalTopology::CountNeighbours(neighbourhood(current));
        if (count >= 3)
        {
          found = true;
          break;
        }
        if (count != 2)
        {
          break; // the other end of a curve without junction
        }
        branch.path.push_back(current);
      }
      if (found)
      {
        branch.junction = current;
        branches.push_back(std::move(branch));
      }
    }
    return branches;
  }

  std::array<double, 3> m_Spacing;
  std::array<std::uint64_t, 3> m_Low{};
  std::array<std::uint64_t, 3> m_Size{};
  std::uint64_t m_Plane = 0;
  std::vector<std::uint8_t> m_Work;
  std::vector<std::uint64_t> m_Objects;
  std::vector<float> m_Radius;
  std::vector<float> m_Depth;
  std::vector<std::size_t> m_RowStart;
  std::array<std::int64_t, 27> m_Offset{};
};

/** Bounding box of the non-zero voxels; false for an empty mask. */
bool
boundingBox(const std::uint8_t * mask,
            const std::uint32_t extent[3],
            std::array<std::uint64_t, 3> & low,
            std::array<std::uint64_t, 3> & high)
{
  bool any = false;
  const std::uint64_t nx = extent[0];
  for (std::uint64_t z = 0; z < extent[2]; ++z)
  {
    for (std::uint64_t y = 0; y < extent[1]; ++y)
    {
      const std::uint8_t * row = mask + (z * extent[1] + y) * nx;
      // Skip zero words quickly; most of a vessel mask is background.
      std::uint64_t x = 0;
      while (x + 8 <= nx)
      {
        std::uint64_t word;
        std::memcpy(&word, row + x, 8);
        if (word != 0)
        {
          break;
        }
        x += 8;
      }
      while (x < nx && row[x] == 0)
      {
        ++x;
      }
      if (x == nx)
      {
        continue;
      }
      std::uint64_t last = nx - 1;
      while (row[last] == 0)
      {
        --last;
      }
      if (!any)
      {
        low = { { x, y, z } };
        high = { { last, y, z } };
        any = true;
      }
      low[0] = std::min(low[0], x);
      high[0] = std::max(high[0], last);
      low[1] = std::min(low[1], y);
      high[1] = std::max(high[1], y);
      high[2] = z;
    }
  }
  return any;
}
} // namespace

CleaningSelleSkeletonizer::CleaningSelleSkeletonizer(vemoIpPicDescriptor * pic,
                                                     bool keepAllEndpoints,
                                                     unsigned int cleanedIterations,
                                                     bool takeOwnership)
  : m_Pic(pic)
  , m_OwnsPic(takeOwnership)
  , m_KeepAllEndpoints(keepAllEndpoints)
  , m_CleanedIterations(cleanedIterations)
{
  std::string problem;
  if (pic == nullptr)
  {
    problem = "no image descriptor";
  }
  else if (pic->data == nullptr)
  {
    problem = "the image descriptor holds no data";
  }
  else if (pic->dim != 3)
  {
    problem = "the image is not 3D (" + std::to_string(pic->dim) + " dimensions)";
  }
  else if (pic->type != vemoIpPicUInt || pic->bpe != 8)
  {
    problem = "the image is not unsigned 8 bit";
  }
  else if (vemoIpPicSize(pic) == 0)
  {
    problem = "the image has no voxels";
  }
  if (!problem.empty())
  {
    if (takeOwnership)
    {
      vemoIpPicFree(pic);
    }
    m_Pic = nullptr;
    throw itk::InvalidArgumentError(
      VEMO_SOURCE_PATH, __LINE__, std::string(GetNameOfClass()) + ": " + problem, ITK_LOCATION);
  }
  for (int a = 0; a < 3; ++a)
  {
    m_Skeleton.extent[a] = pic->n[a];
  }
}

CleaningSelleSkeletonizer::~CleaningSelleSkeletonizer()
{
  if (m_OwnsPic)
  {
    vemoIpPicFree(m_Pic);
  }
}

void
CleaningSelleSkeletonizer::setXSpacing(float spacing)
{
  m_Spacing[0] = spacing;
}

void
CleaningSelleSkeletonizer::setYSpacing(float spacing)
{
  m_Spacing[1] = spacing;
}

void
CleaningSelleSkeletonizer::setZSpacing(float spacing)
{
  m_Spacing[2] = spacing;
}

void
CleaningSelleSkeletonizer::skeletonize()
{
  if (m_Done)
  {
    return;
  }
  for (float s : m_Spacing)
  {
    if (!std::isfinite(s) || s <= 0.f)
    {
      throw itk::InvalidArgumentError(VEMO_SOURCE_PATH,
                                      __LINE__,
                                      std::string(GetNameOfClass()) + ": the voxel size must be finite and positive",
                                      ITK_LOCATION);
    }
  }
  m_Skeleton.spacing = m_Spacing;
  auto * mask = static_cast<std::uint8_t *>(m_Pic->data);
  const std::uint32_t * extent = m_Skeleton.extent.data();
  std::array<std::uint64_t, 3> low{};
  std::array<std::uint64_t, 3> high{};
  if (boundingBox(mask, extent, low, high))
  {
    const std::array<double, 3> spacing{ { m_Spacing[0], m_Spacing[1], m_Spacing[2] } };
    BoxThinner thinner(mask, extent, low, high, spacing);
    thinner.thinAll();
    if (!m_KeepAllEndpoints)
    {
      thinner.pruneTerminalBranches(~0u, [&](const BoxThinner::Branch & b) { return thinner.isSpur(b); });
    }
    thinner.pruneTerminalBranches(m_CleanedIterations,
                                  [&](const BoxThinner::Branch & b) { return thinner.isShort(b); });
    thinner.collect(extent, m_Skeleton, m_Radii, m_SkeletonLabels, m_ObjectVoxels);
    // The descriptor now holds the skeleton.
    for (std::uint64_t i : m_ObjectVoxels)
    {
      mask[i] = 0;
    }
    for (std::uint64_t i : m_Skeleton.voxels)
    {
      mask[i] = 1;
    }
  }
  m_Done = true;
}

void
CleaningSelleSkeletonizer::requireSkeleton() const
{
  if (!m_Done)
  {
    throw itk::ExceptionObject(
      VEMO_SOURCE_PATH, __LINE__, std::string(GetNameOfClass()) + ": skeletonize() has not run yet", ITK_LOCATION);
  }
}

vemoIpPicDescriptor *
CleaningSelleSkeletonizer::getLabelledSkeleton() const
{
  requireSkeleton();
  vemoIpPicDescriptor * labelled = vemoIpPicNew();
  labelled->type = vemoIpPicUInt;
  labelled->bpe = 8;
  labelled->dim = 3;
  for (int a = 0; a < 3; ++a)
  {
    labelled->n[a] = m_Skeleton.extent[a];
  }
  if (!vemoIpPicAllocate(labelled))
  {
    vemoIpPicFree(labelled);
    throw itk::ExceptionObject(VEMO_SOURCE_PATH,
                               __LINE__,
                               std::string(GetNameOfClass()) + ": no memory for the labelled skeleton",
                               ITK_LOCATION);
  }
  auto * data = static_cast<std::uint8_t *>(labelled->data);
  for (std::uint64_t i : m_ObjectVoxels)
  {
    data[i] = 1;
  }
  for (std::size_t k = 0; k < m_Skeleton.voxels.size(); ++k)
  {
    data[m_Skeleton.voxels[k]] = m_SkeletonLabels[k];
  }
  return labelled;
}

const SkeletonData *
CleaningSelleSkeletonizer::getSkeletonData() const
{
  requireSkeleton();
  return &m_Skeleton;
}

const std::vector<float> *
CleaningSelleSkeletonizer::getSkeletonRadii() const
{
  requireSkeleton();
  return &m_Radii;
}

vemoIpPicDescriptor *
CleaningSelleSkeletonizer::getThinnedImage()
{
  requireSkeleton();
  vemoIpPicDescriptor * pic = m_Pic;
  m_Pic = nullptr;
  m_OwnsPic = false;
  return pic;
}
} // namespace vemo
