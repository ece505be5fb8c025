/*
 * Turns a volume of signed 32-bit vessel ids into labels by asking a relabeling rule for each
 * voxel. relabel validates the volume and either overwrites the ids in place or allocates an 8-bit
 * volume and passes it to relabelInto. relabelInto checks both descriptors and calls relabelAll,
 * which cuts the voxels into contiguous chunks run on worker threads and on the calling thread.
 * All threads share one rule, so its getLabel runs concurrently.
 */
#include "vemoVesselIDRelabeling.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace vemo
{
namespace
{
/** Below this many voxels a second thread costs more than it saves. */
constexpr std::size_t VoxelsPerThread = 1 << 20;

bool
isIdVolume(const vemoIpPicDescriptor * pic)
{
  // Empty volumes are rejected, so later code can rely on at least one voxel.
  return pic != nullptr && pic->data != nullptr && pic->type == vemoIpPicInt && pic->bpe == 32 &&
         vemoIpPicElements(pic) > 0;
}

/** Maps ids[begin, end) through the rule. Territories are large, so
 * neighbouring voxels mostly hold the same id: the last look-up is reused. */
template<typename TLabel>
void
relabelRange(const std::int32_t * ids,
             TLabel * labels,
             std::size_t begin,
             std::size_t end,
             const AbstractRelabelingRule & rule)
{
  // The cache starts at id 0 with label 0, so background voxels before the first vessel id get 0
  // without a call to the rule.
  std::int32_t lastId = 0;
  TLabel lastLabel = 0;
  for (std::size_t i = begin; i < end; ++i)
  {
    const std::int32_t id = ids[i];
    if (id != lastId)
    {
      lastId = id;
      // In place, labels and ids are the same array; ids[i] is read before labels[i] is written,
      // so each voxel's own id is still intact when it is looked up.
      lastLabel = static_cast<TLabel>(rule.getLabel(id));
    }
    labels[i] = lastLabel;
  }
}

template<typename TLabel>
void
relabelAll(const std::int32_t * ids, TLabel * labels, std::size_t count, const AbstractRelabelingRule & rule)
{
  // hardware_concurrency may report 0, hence the floor of 1.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  // Example: 3 Mi voxels on 8 cores give min(8, 3) = 3 threads. Below 1 Mi voxels the result is 1
  // and no worker is started.
  const std::size_t threads = std::max<std::size_t>(1, std::min(cores, count / VoxelsPerThread));
  std::vector<std::thread> workers;
  // Rounded up so the chunks cover every voxel. Example: 2,097,153 voxels on 2 threads give chunks
  // of 1,048,577, and the worker covers [1,048,577, 2,097,153). The min calls keep the last ranges
  // inside count.
  const std::size_t chunk = (count + threads - 1) / threads;
  for (std::size_t t = 1; t < threads; ++t)
  {
    const std::size_t begin = std::min(count, t * chunk);
    const std::size_t end = std::min(count, begin + chunk);
    // Pointers and bounds are captured by value. The rule is captured by reference, so it must
    // stay alive until the joins below.
    workers.emplace_back([=, &rule] { relabelRange(ids, labels, begin, end, rule); });
  }
  relabelRange(ids, labels, 0, std::min(count, chunk), rule);
  for (std::thread & worker : workers)
  {
    // Joining before returning ensures every voxel is written when the caller sees the result.
    worker.join();
  }
}
} // namespace

vemoIpPicDescriptor *
VesselIDRelabeling::relabel(vemoIpPicDescriptor * idVolume, const AbstractRelabelingRule & rule, bool inPlace)
{
  if (!isIdVolume(idVolume))
  {
    return nullptr;
  }
  auto * ids = static_cast<std::int32_t *>(idVolume->data);
  if (inPlace)
  {
    relabelAll(ids, ids, vemoIpPicElements(idVolume), rule);
    return idVolume;
  }
  vemoIpPicDescriptor * labels = vemoIpPicNew();
  labels->type = vemoIpPicUInt;
  labels->bpe = 8;
  labels->dim = idVolume->dim;
  std::copy(idVolume->n, idVolume->n + vemoIpPicNDIM, labels->n);
  // If allocation or relabelInto fails, the new descriptor is freed and the id volume is left as
  // it was.
  if (!vemoIpPicAllocate(labels) || !relabelInto(idVolume, rule, labels))
  {
    vemoIpPicFree(labels);
    return nullptr;
  }
  return labels;
}

bool
VesselIDRelabeling::relabelInto(const vemoIpPicDescriptor * idVolume,
                                const AbstractRelabelingRule & rule,
                                vemoIpPicDescriptor * labels)
{
  // Only the voxel counts must agree; dim and extents of the label descriptor are not compared.
  if (!isIdVolume(idVolume) || labels == nullptr || labels->data == nullptr || labels->type != vemoIpPicUInt ||
      labels->bpe != 8 || vemoIpPicElements(labels) != vemoIpPicElements(idVolume))
  {
    return false;
  }
  relabelAll(static_cast<const std::int32_t *>(idVolume->data),
             static_cast<std::uint8_t *>(labels->data),
             vemoIpPicElements(idVolume),
             rule);
  return true;
}
} // namespace vemo
