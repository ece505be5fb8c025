/*
 * Assigns each voxel of a tissue mask to the sampled vessel whose centre-line sample lies nearest
 * to it. collectSeeds maps every element of every sampled vessel through the 4x4 transform and
 * shifts it by the tissue origin. computeSuppliedTissue hands those seeds to NearestSeedLabeler
 * and keeps the result as an int32 id volume. computeSuppliedTissueLabels turns each seed's id
 * into a byte through a relabelling rule and writes straight into the caller's buffer. Both
 * compute methods read the transform, sampler and thread count set beforehand, and each replaces
 * the stored id volume and seed count.
 */
#include "vemoSuppliedTissueClassifier.h"

#include <algorithm>
#include <new>
#include <sstream>

#include <itkMacro.h>

#include "vemoEntireVesselTreeSampler.h"
#include "vemoMacros.h"
#include "vemoNearestSeedLabeler.h"

namespace vemo
{
namespace
{
// Prefixes the class name and throws itk::ExceptionObject; it never returns, so callers need no
// code after it.
[[noreturn]] void
fail(const std::string & message)
{
  throw itk::ExceptionObject(VEMO_SOURCE_PATH, __LINE__, "SuppliedTissueClassifier: " + message, ITK_LOCATION);
}
} // namespace

// The default sampler takes every vessel, and the tissue volume is not deleted unless
// setOwnerOfTissueVolume(true) is called later.
SuppliedTissueClassifier::SuppliedTissueClassifier(TissueVolume * tissueVolume, const VesselTreeHandle & tree)
  : m_TissueVolume(tissueVolume)
  , m_Tree(tree)
  , m_Sampler(new EntireVesselTreeSampler())
{
  if (tissueVolume == nullptr)
  {
    throw itk::InvalidArgumentError(
      VEMO_SOURCE_PATH, __LINE__, "SuppliedTissueClassifier: no tissue volume", ITK_LOCATION);
  }
}

SuppliedTissueClassifier::~SuppliedTissueClassifier()
{
  // The volume is deleted only when ownership was handed over, so the caller must not delete it as
  // well.
  if (m_OwnerOfTissueVolume)
  {
    delete m_TissueVolume;
  }
}

void
SuppliedTissueClassifier::setVesselElementTransform(const double transform[4][4])
{
  // Copies 16 doubles row by row, so the caller must pass a full 4x4 array.
  std::copy(&transform[0][0], &transform[0][0] + 16, &m_Transform[0][0]);
}

void
SuppliedTissueClassifier::setVesselTreeSampler(std::unique_ptr<AbstractVesselTreeSampler> sampler)
{
  // A null sampler restores the default, so m_Sampler is never null, which collectSeeds relies on.
  m_Sampler = sampler ? std::move(sampler) : std::make_unique<EntireVesselTreeSampler>();
}

std::vector<NearestSeedLabeler::Seed>
SuppliedTissueClassifier::collectSeeds() const
{
  // Checked before any work, so neither compute method changes state when a distance volume is
  // requested.
  if (m_CalculateDistanceVolume)
  {
    fail("a distance volume cannot be computed; switch setCalculateDistanceVolume off");
  }
  const double origin[3] = { m_TissueVolume->getOriginX(), m_TissueVolume->getOriginY(), m_TissueVolume->getOriginZ() };

  // Seeds in the labeler's frame, where voxel (0, 0, 0) lies at the origin.
  std::vector<NearestSeedLabeler::Seed> seeds;
  for (const SampledVessel & sampled : m_Sampler->sample(m_Tree))
  {
    // volumeIdOf turns id 0 into ZeroVesselVolumeId, so no seed carries 0, the background value;
    // the cast keeps the bit pattern.
    const auto id = static_cast<std::uint32_t>(volumeIdOf(sampled.id));
    for (auto e = sampled.vessel->elementsBegin(); e != sampled.vessel->elementsEnd(); ++e)
    {
      const double p[4] = { e->x, e->y, e->z, 1.0 };
      double q[4];
      for (int r = 0; r < 4; ++r)
      {
        // Homogeneous product with w = 1; e.g. with m_Transform[0][3] = 5 and identity otherwise,
        // x = 2 gives q[0] = 7 and q[3] = 1.
        q[r] = m_Transform[r][0] * p[0] + m_Transform[r][1] * p[1] + m_Transform[r][2] * p[2] + m_Transform[r][3];
      }
      // Divides by w, then subtracts the origin; e.g. q[0] = 7 with originX = 2 gives 5 mm, i.e.
      // voxel 5 at a spacing of 1.
      seeds.push_back({ q[0] / q[3] - origin[0], q[1] / q[3] - origin[1], q[2] / q[3] - origin[2], id });
    }
  }
  return seeds;
}

void
SuppliedTissueClassifier::computeSuppliedTissue()
{
  const std::vector<NearestSeedLabeler::Seed> seeds = this->collectSeeds();
  const vemoIpPicDescriptor * tissue = m_TissueVolume->getIpPicDescriptor();
  const std::size_t size[3] = { static_cast<std::size_t>(m_TissueVolume->getDimX()),
                                static_cast<std::size_t>(m_TissueVolume->getDimY()),
                                static_cast<std::size_t>(m_TissueVolume->getDimZ()) };
  const double spacing[3] = { m_TissueVolume->getSizeX(), m_TissueVolume->getSizeY(), m_TissueVolume->getSizeZ() };

  const std::size_t voxels = size[0] * size[1] * size[2];
  // No zeroing: the labeler writes every voxel.
  std::unique_ptr<std::int32_t[]> idVoxels(new (std::nothrow) std::int32_t[std::max<std::size_t>(voxels, 1)]);
  if (!idVoxels)
  {
    std::ostringstream message;
    message << "cannot allocate the vessel-id volume of " << voxels << " voxels";
    fail(message.str());
  }
  NearestSeedLabeler::Label(static_cast<const unsigned char *>(tissue->data),
                            size,
                            spacing,
                            seeds,
                            reinterpret_cast<std::uint32_t *>(idVoxels.get()),
                            m_Threads);

  // The header describes the buffer as 3-D 32-bit signed voxels with the tissue's extents. The
  // buffer stays owned by idVoxels (ownsData is false), while the accessor is given the header.
  vemoIpPicDescriptor * header = vemoIpPicNew();
  header->type = vemoIpPicInt;
  header->bpe = 32;
  header->dim = 3;
  std::copy(tissue->n, tissue->n + 3, header->n);
  header->data = idVoxels.get();
  header->ownsData = false;
  std::unique_ptr<VesselIdVolume> idVolume;
  // If the accessor refuses the header, the header is freed here, and idVoxels frees the buffer
  // during unwinding.
  try
  {
    idVolume = std::make_unique<VesselIdVolume>(header, true);
  }
  catch (...)
  {
    vemoIpPicFree(header);
    throw;
  }
  // Copying the spacing and origin puts the id volume in the tissue volume's frame.
  idVolume->setSizeXYZ(m_TissueVolume->getSizeX(), m_TissueVolume->getSizeY(), m_TissueVolume->getSizeZ());
  idVolume->setOriginXYZ(m_TissueVolume->getOriginX(), m_TissueVolume->getOriginY(), m_TissueVolume->getOriginZ());

  // Results are stored only after every step succeeded. The old accessor is destroyed before the
  // old buffer it points into.
  m_IdVolume = std::move(idVolume);
  m_IdVoxels = std::move(idVoxels);
  m_NumberOfSeeds = seeds.size();
}

void
SuppliedTissueClassifier::computeSuppliedTissueLabels(const AbstractRelabelingRule & rule,
                                                      std::uint8_t * labels,
                                                      NearestSeedLabeler::Output output)
{
  const std::vector<NearestSeedLabeler::Seed> seeds = this->collectSeeds();
  // One label per seed, at the same index, computed from the signed volume id.
  std::vector<std::uint8_t> seedLabels(seeds.size());
  for (std::size_t i = 0; i < seeds.size(); ++i)
  {
    seedLabels[i] = rule.getLabel(static_cast<std::int32_t>(seeds[i].id));
  }
  const vemoIpPicDescriptor * tissue = m_TissueVolume->getIpPicDescriptor();
  const std::size_t size[3] = { static_cast<std::size_t>(m_TissueVolume->getDimX()),
                                static_cast<std::size_t>(m_TissueVolume->getDimY()),
                                static_cast<std::size_t>(m_TissueVolume->getDimZ()) };
  const double spacing[3] = { m_TissueVolume->getSizeX(), m_TissueVolume->getSizeY(), m_TissueVolume->getSizeZ() };
  NearestSeedLabeler::Label(
    static_cast<const unsigned char *>(tissue->data), size, spacing, seeds, seedLabels, labels, m_Threads, {}, output);

  // The accessor is released before its buffer, so getVesselIDVolume returns null afterwards.
  m_IdVolume.reset();
  m_IdVoxels.reset();
  m_NumberOfSeeds = seeds.size();
}
} // namespace vemo
