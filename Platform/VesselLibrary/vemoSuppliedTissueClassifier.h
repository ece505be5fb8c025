#ifndef vemoSuppliedTissueClassifier_h
#define vemoSuppliedTissueClassifier_h

#include <cstdint>
#include <limits>
#include <memory>

#include "vemoAbstractRelabelingRule.h"
#include "vemoAbstractVesselTreeSampler.h"
#include "vemoNearestSeedLabeler.h"
#include "vemoThreeDPicAccessor.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Divides an organ mask into the territories of the vessels of a tree.
 *
 * Every non-zero voxel of the tissue volume gets the id of the vessel owning
 * the seed nearest to the voxel centre; every other voxel gets 0, and with no
 * seed at all every voxel gets 0. The seeds are the elements (centre-line
 * samples) of the vessels the sampler chooses, each carrying the id under
 * which the sampler presents its vessel.
 *
 * Frame: voxel (i, j, k) of the tissue volume lies at
 * (originX + i * sizeX, originY + j * sizeY, originZ + k * sizeZ) millimetres,
 * with the accessor's sizes and origin. Element positions are mapped into this
 * frame with the vessel-element transform (identity unless set). Distances are
 * Euclidean; the result is exact, and among seeds at exactly the same distance
 * the smaller volume id (compared as unsigned 32-bit values) wins, so the
 * result does not depend on the order of the vessels (see NearestSeedLabeler,
 * which does the work on all cores).
 *
 * The vessel-id volume holds signed 32-bit values, x fastest: the vessel id
 * for ids other than 0, and ZeroVesselVolumeId for a vessel whose id is 0, so
 * that a vessel is never confused with the background (see volumeIdOf;
 * negative ids are kept as they are). The relabelling rules use the same
 * mapping. */
class SuppliedTissueClassifier
{
public:
  using TissueVolume = ThreeDPicAccessor<unsigned char>;
  using VesselIdVolume = ThreeDPicAccessor<std::int32_t>;

  /** The value of the id volume that stands for a vessel whose id is 0. */
  static constexpr std::int32_t ZeroVesselVolumeId = std::numeric_limits<std::int32_t>::min();

  /** The value of the id volume for a vessel id. */
  static constexpr std::int32_t
  volumeIdOf(int vesselId)
  {
    return vesselId == 0 ? ZeroVesselVolumeId : static_cast<std::int32_t>(vesselId);
  }

  /** The tissue volume must not be null (itk::InvalidArgumentError). The tree
   * may be null, which gives no seeds. */
  SuppliedTissueClassifier(TissueVolume * tissueVolume, const VesselTreeHandle & tree);
  ~SuppliedTissueClassifier();
  SuppliedTissueClassifier(const SuppliedTissueClassifier &) = delete;
  SuppliedTissueClassifier &
  operator=(const SuppliedTissueClassifier &) = delete;

  /** A volume of distances to the nearest seed is not computed by this
   * classifier; computeSuppliedTissue() refuses to run while this is true.
   * False after construction. */
  void
  setCalculateDistanceVolume(bool calculate)
  {
    m_CalculateDistanceVolume = calculate;
  }
  bool
  getCalculateDistanceVolume() const
  {
    return m_CalculateDistanceVolume;
  }

  /** When true the classifier deletes the tissue volume on destruction. False
   * after construction. */
  void
  setOwnerOfTissueVolume(bool owner)
  {
    m_OwnerOfTissueVolume = owner;
  }
  bool
  isOwnerOfTissueVolume() const
  {
    return m_OwnerOfTissueVolume;
  }

  /** Maps element positions (x, y, z, 1) into the tissue volume's frame;
   * row-major. A last row other than (0, 0, 0, 1) is honoured by dividing by
   * the fourth coordinate. */
  void
  setVesselElementTransform(const double transform[4][4]);

  /** The sampler used from now on; the classifier keeps it for its lifetime.
   * Without one, every vessel takes part. */
  void
  setVesselTreeSampler(std::unique_ptr<AbstractVesselTreeSampler> sampler);

  /** Threads for the labelling; 0 (the default) uses all cores. */
  void
  setNumberOfThreads(unsigned int threads)
  {
    m_Threads = threads;
  }

  /** Computes the vessel-id volume. Throws itk::ExceptionObject (and
   * itk::InvalidArgumentError for a bad voxel size or a non-finite seed
   * position) when it cannot; the previous id volume is then kept. */
  void
  computeSuppliedTissue();

  /** Computes the labels that `rule` gives the vessel-id volume straight into
   * `labels` (one byte per voxel of the tissue volume, same layout), without
   * keeping an id volume: the result equals computeSuppliedTissue() followed
   * by VesselIDRelabeling::relabelInto() with the same rule, with a quarter of
   * the memory. The id volume of an earlier computation is released. Throws
   * as computeSuppliedTissue() does, and itk::InvalidArgumentError when
   * `labels` is null while the volume has voxels. `output` says whether
   * `labels` holds zeros already (see NearestSeedLabeler::Output). */
  void
  computeSuppliedTissueLabels(const AbstractRelabelingRule & rule,
                              std::uint8_t * labels,
                              NearestSeedLabeler::Output output = NearestSeedLabeler::Output::Unknown);

  /** The id volume of the last computation (owned by the classifier, valid
   * until the next computation or the classifier's destruction); null before
   * the first. */
  VesselIdVolume *
  getVesselIDVolume() const
  {
    return m_IdVolume.get();
  }

  /** Number of seeds of the last computation. */
  std::size_t
  getNumberOfSeeds() const
  {
    return m_NumberOfSeeds;
  }

private:
  /** The seeds of the sampled vessels in the labeler's frame; fails when a
   * distance volume is asked for. */
  std::vector<NearestSeedLabeler::Seed>
  collectSeeds() const;

  TissueVolume * m_TissueVolume;
  VesselTreeHandle m_Tree;
  bool m_CalculateDistanceVolume = false;
  bool m_OwnerOfTissueVolume = false;
  double m_Transform[4][4] = { { 1, 0, 0, 0 }, { 0, 1, 0, 0 }, { 0, 0, 1, 0 }, { 0, 0, 0, 1 } };
  std::unique_ptr<AbstractVesselTreeSampler> m_Sampler;
  unsigned int m_Threads = 0;
  std::size_t m_NumberOfSeeds = 0;
  // The id voxels outlive the accessor (declared before it, destroyed after).
  std::unique_ptr<std::int32_t[]> m_IdVoxels;
  std::unique_ptr<VesselIdVolume> m_IdVolume;
};
} // namespace vemo

#endif
