#ifndef vemoSkeletonTestSupport_h
#define vemoSkeletonTestSupport_h

// Helpers of the skeletonization tests: masks painted from shapes, the run
// mask -> skeleton -> tree, and independent checks of topology (simple
// points spelled out, components by ITK, the Euler characteristic by cells).

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include <itkConnectedComponentImageFilter.h>
#include <itkImage.h>

#include "vemoBreadthFirstTreeExtractor.h"
#include "vemoCleaningSelleSkeletonizer.h"
#include "vemoIpPic.h"
#include "vemoVesselTree.h"

namespace vemo
{
namespace skeletontest
{
/** The 26/6 simple-point characterisation spelled out over explicit
 * coordinates: one 26-component of object among the 26 neighbours, and
 * exactly one 6-component (paths inside the 18-neighbourhood) of background
 * of the 18-neighbourhood that touches a face neighbour. */
inline bool
NaiveIsSimple(std::uint32_t bits)
{
  auto object = [&](int x, int y, int z) { return ((bits >> ((x + 1) + 3 * (y + 1) + 9 * (z + 1))) & 1u) != 0; };
  auto inN18 = [](int x, int y, int z)
  {
    const int off = (x != 0) + (y != 0) + (z != 0);
    return off == 1 || off == 2;
  };
  struct P
  {
    int x, y, z;
  };
  // Object components, 26-adjacency, the centre left out.
  std::vector<P> objects;
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if ((x || y || z) && object(x, y, z))
          objects.push_back({ x, y, z });
  if (objects.empty())
    return false;
  std::vector<bool> seen(objects.size(), false);
  std::vector<std::size_t> stack{ 0 };
  seen[0] = true;
  while (!stack.empty())
  {
    const P p = objects[stack.back()];
    stack.pop_back();
    for (std::size_t j = 0; j < objects.size(); ++j)
    {
      const P q = objects[j];
      if (!seen[j] && std::abs(p.x - q.x) <= 1 && std::abs(p.y - q.y) <= 1 && std::abs(p.z - q.z) <= 1)
      {
        seen[j] = true;
        stack.push_back(j);
      }
    }
  }
  for (bool s : seen)
    if (!s)
      return false;
  // Background components in the 18-neighbourhood, 6-adjacency.
  std::vector<P> background;
  for (int z = -1; z <= 1; ++z)
    for (int y = -1; y <= 1; ++y)
      for (int x = -1; x <= 1; ++x)
        if (inN18(x, y, z) && !object(x, y, z))
          background.push_back({ x, y, z });
  std::vector<int> label(background.size(), -1);
  int touching = 0;
  for (std::size_t start = 0; start < background.size(); ++start)
  {
    if (label[start] >= 0)
      continue;
    label[start] = static_cast<int>(start);
    bool touchesFace = false;
    std::vector<std::size_t> todo{ start };
    while (!todo.empty())
    {
      const P p = background[todo.back()];
      todo.pop_back();
      touchesFace = touchesFace || (std::abs(p.x) + std::abs(p.y) + std::abs(p.z) == 1);
      for (std::size_t j = 0; j < background.size(); ++j)
      {
        const P q = background[j];
        if (label[j] < 0 && std::abs(p.x - q.x) + std::abs(p.y - q.y) + std::abs(p.z - q.z) == 1)
        {
          label[j] = static_cast<int>(start);
          todo.push_back(j);
        }
      }
    }
    touching += touchesFace;
  }
  return touching == 1;
}

/** A binary mask with its voxel size; voxel (x, y, z) lies at index * spacing mm. */
struct Mask
{
  std::array<std::uint32_t, 3> extent{ { 0, 0, 0 } };
  std::array<double, 3> spacing{ { 1.0, 1.0, 1.0 } };
  std::vector<std::uint8_t> voxels;

  Mask() = default;
  Mask(std::uint32_t nx, std::uint32_t ny, std::uint32_t nz, std::array<double, 3> s = { { 1.0, 1.0, 1.0 } })
    : extent{ { nx, ny, nz } }
    , spacing(s)
    , voxels(static_cast<std::size_t>(nx) * ny * nz, 0)
  {
  }

  std::size_t
  index(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return static_cast<std::size_t>(x + static_cast<std::int64_t>(extent[0]) *
                                          (y + static_cast<std::int64_t>(extent[1]) * z));
  }
  bool
  inside(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return x >= 0 && y >= 0 && z >= 0 && x < extent[0] && y < extent[1] && z < extent[2];
  }
  bool
  at(std::int64_t x, std::int64_t y, std::int64_t z) const
  {
    return inside(x, y, z) && voxels[index(x, y, z)] != 0;
  }
  std::array<std::int64_t, 3>
  coordinates(std::size_t i) const
  {
    return { { static_cast<std::int64_t>(i % extent[0]),
               static_cast<std::int64_t>((i / extent[0]) % extent[1]),
               static_cast<std::int64_t>(i / (static_cast<std::size_t>(extent[0]) * extent[1])) } };
  }
  /** Sets every voxel whose centre (mm) satisfies the predicate. */
  void
  paint(const std::function<bool(double, double, double)> & inShape)
  {
    for (std::uint32_t z = 0; z < extent[2]; ++z)
      for (std::uint32_t y = 0; y < extent[1]; ++y)
        for (std::uint32_t x = 0; x < extent[0]; ++x)
          if (inShape(x * spacing[0], y * spacing[1], z * spacing[2]))
            voxels[index(x, y, z)] = 1;
  }
  std::size_t
  count() const
  {
    std::size_t n = 0;
    for (auto v : voxels)
      n += v != 0;
    return n;
  }
};

using Vec = std::array<double, 3>;

inline double
Norm(const Vec & v)
{
  return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

/** Distance from p to the segment ab and the parameter of the foot (0..1). */
inline double
SegmentDistance(const Vec & p, const Vec & a, const Vec & b, double * parameter = nullptr)
{
  const Vec ab{ { b[0] - a[0], b[1] - a[1], b[2] - a[2] } };
  const Vec ap{ { p[0] - a[0], p[1] - a[1], p[2] - a[2] } };
  const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
  double t = len2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2 : 0.0;
  t = std::max(0.0, std::min(1.0, t));
  if (parameter)
    *parameter = t;
  return Norm({ { ap[0] - t * ab[0], ap[1] - t * ab[1], ap[2] - t * ab[2] } });
}

/** A capsule: every point within r of the segment ab. */
inline std::function<bool(double, double, double)>
Capsule(Vec a, Vec b, double r)
{
  return [=](double x, double y, double z) { return SegmentDistance({ { x, y, z } }, a, b) <= r; };
}

/** A cylinder with flat ends. */
inline std::function<bool(double, double, double)>
Cylinder(Vec a, Vec b, double r)
{
  return [=](double x, double y, double z)
  {
    const Vec ab{ { b[0] - a[0], b[1] - a[1], b[2] - a[2] } };
    const Vec ap{ { x - a[0], y - a[1], z - a[2] } };
    const double len2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / len2;
    return t >= 0.0 && t <= 1.0 && SegmentDistance({ { x, y, z } }, a, b) <= r;
  };
}

/** A new Pic descriptor holding the mask (the caller frees it). */
inline vemoIpPicDescriptor *
MakePic(const Mask & mask)
{
  vemoIpPicDescriptor * pic = vemoIpPicNew();
  pic->type = vemoIpPicUInt;
  pic->bpe = 8;
  pic->dim = 3;
  for (int a = 0; a < 3; ++a)
    pic->n[a] = mask.extent[a];
  if (!vemoIpPicAllocate(pic))
  {
    vemoIpPicFree(pic);
    return nullptr;
  }
  std::memcpy(pic->data, mask.voxels.data(), mask.voxels.size());
  return pic;
}

using ItkMask = itk::Image<unsigned char, 3>;

/** The voxels that are on as an ITK image with one voxel of background
 * around it (outside the image is background), optionally inverted. */
inline ItkMask::Pointer
ToItk(const Mask & mask, const std::vector<bool> & on, bool inverted)
{
  auto image = ItkMask::New();
  ItkMask::SizeType size;
  for (int a = 0; a < 3; ++a)
    size[a] = mask.extent[a] + 2;
  image->SetRegions(size);
  image->Allocate();
  image->FillBuffer(inverted ? 1 : 0);
  for (std::size_t i = 0; i < on.size(); ++i)
  {
    if (!on[i])
      continue;
    const auto c = mask.coordinates(i);
    image->SetPixel({ { c[0] + 1, c[1] + 1, c[2] + 1 } }, inverted ? 0 : 1);
  }
  return image;
}

/** Components counted by ITK: of the voxels that are on with 26-adjacency,
 * or of the others (and the outside) with 6-adjacency. */
inline std::size_t
Components(const Mask & mask, const std::vector<bool> & on, bool background)
{
  using Filter = itk::ConnectedComponentImageFilter<ItkMask, itk::Image<unsigned int, 3>>;
  auto filter = Filter::New();
  filter->SetInput(ToItk(mask, on, background));
  filter->SetFullyConnected(!background);
  filter->Update();
  return filter->GetObjectCount();
}

/** Euler characteristic of the union of the voxels that are on, taken as
 * closed unit cubes: vertices - edges + faces - cubes, each counted once.
 * Cells are marked on the grid of doubled coordinates (a cell's dimension is
 * the number of its odd coordinates). */
inline long
EulerCharacteristic(const Mask & mask, const std::vector<bool> & on)
{
  const std::int64_t n[3] = { 2 * static_cast<std::int64_t>(mask.extent[0]) + 1,
                              2 * static_cast<std::int64_t>(mask.extent[1]) + 1,
                              2 * static_cast<std::int64_t>(mask.extent[2]) + 1 };
  std::vector<bool> cells(static_cast<std::size_t>(n[0] * n[1] * n[2]), false);
  for (std::size_t i = 0; i < on.size(); ++i)
  {
    if (!on[i])
      continue;
    const auto c = mask.coordinates(i);
    for (int dz = 0; dz <= 2; ++dz)
      for (int dy = 0; dy <= 2; ++dy)
        for (int dx = 0; dx <= 2; ++dx)
          cells[static_cast<std::size_t>((2 * c[0] + dx) + n[0] * ((2 * c[1] + dy) + n[1] * (2 * c[2] + dz)))] = true;
  }
  long chi = 0;
  for (std::int64_t z = 0; z < n[2]; ++z)
    for (std::int64_t y = 0; y < n[1]; ++y)
      for (std::int64_t x = 0; x < n[0]; ++x)
        if (cells[static_cast<std::size_t>(x + n[0] * (y + n[1] * z))])
          chi += ((x & 1) + (y & 1) + (z & 1)) % 2 == 0 ? 1 : -1;
  return chi;
}

/** One sample of an extracted tree. */
struct Sample
{
  Vec position;
  double diameter;
  int vessel;
};

/** The skeleton, radii and tree of a mask, and the tree's vessels in preorder
 * with their parents. */
struct Result
{
  SkeletonData skeleton;
  std::vector<float> radii;
  std::vector<std::uint8_t> labelled;
  VesselTreeHandle tree;
  std::vector<VesselHandle> vessels;
  std::vector<int> parent; // index into vessels, -1 for the root
  std::vector<Sample> samples;

  std::size_t
  endVoxels() const
  {
    std::size_t n = 0;
    for (auto v : labelled)
      n += v == 3;
    return n;
  }
};

inline void
CollectVessels(Result & result)
{
  if (!result.tree)
    return;
  VesselTreeIteratorHandle it(result.tree->preorderIterator());
  if (!it->isValid())
    return;
  // Walk nodes depth first to know parents.
  std::vector<std::pair<const Node<VesselHandle> *, int>> stack{ { it->node(), -1 } };
  while (!stack.empty())
  {
    auto [node, parent] = stack.back();
    stack.pop_back();
    const int index = static_cast<int>(result.vessels.size());
    result.vessels.push_back(node->get());
    result.parent.push_back(parent);
    for (auto e = node->get()->elementsBegin(); e != node->get()->elementsEnd(); ++e)
      result.samples.push_back({ { { e->x, e->y, e->z } }, e->diameter, index });
    for (int i = node->countChildren() - 1; i >= 0; --i)
      if (node->getChild(i))
        stack.emplace_back(node->getChild(i), index);
  }
}

/** Skeletonizes a copy of the mask and extracts the tree from the start
 * voxel, or from the entry voxel when no start is given. */
inline Result
Skeletonize(const Mask & mask,
            bool keepAllEndpoints = false,
            unsigned int cleaned = 0,
            const ductra::Point3D * start = nullptr)
{
  Result result;
  CleaningSelleSkeletonizer skeletonizer(MakePic(mask), keepAllEndpoints, cleaned, true);
  skeletonizer.setXSpacing(static_cast<float>(mask.spacing[0]));
  skeletonizer.setYSpacing(static_cast<float>(mask.spacing[1]));
  skeletonizer.setZSpacing(static_cast<float>(mask.spacing[2]));
  skeletonizer.skeletonize();
  result.skeleton = *skeletonizer.getSkeletonData();
  result.radii = *skeletonizer.getSkeletonRadii();
  std::unique_ptr<vemoIpPicDescriptor, void (*)(vemoIpPicDescriptor *)> labelled(skeletonizer.getLabelledSkeleton(),
                                                                                 vemoIpPicFree);
  const auto * data = static_cast<const std::uint8_t *>(labelled->data);
  result.labelled.assign(data, data + mask.voxels.size());
  if (result.skeleton.voxels.empty())
    return result;
  const ductra::Point3D from =
    start ? *start : BreadthFirstTreeExtractor::findEntryPoint(&result.skeleton, &result.radii);
  BreadthFirstTreeExtractor extractor;
  result.tree = extractor.extractTree(&result.skeleton, &result.radii, from);
  CollectVessels(result);
  return result;
}
} // namespace skeletontest
} // namespace vemo

#endif
