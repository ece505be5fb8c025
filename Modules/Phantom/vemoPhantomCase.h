#ifndef vemoPhantomCase_h
#define vemoPhantomCase_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vemoVesselClassification.h"

namespace vemo
{
/** The classification codes that the phantom's vessels carry (blood vessel
 * type, territory and resection status), under short names for the generator. */
namespace PhantomCode
{
constexpr int HepaticVein = VesselClassification::VT_HepaticVein;
constexpr int PortalVein = VesselClassification::VT_PortalVein;

constexpr int SegmentUndefined = VesselClassification::S_Undefined;
constexpr int S_I = VesselClassification::S_I;
constexpr int S_II = VesselClassification::S_II;
constexpr int S_III = VesselClassification::S_III;
constexpr int S_IVa = VesselClassification::S_IVa;
constexpr int S_IVb = VesselClassification::S_IVb;
constexpr int S_V = VesselClassification::S_V;
constexpr int S_VI = VesselClassification::S_VI;
constexpr int S_VII = VesselClassification::S_VII;
constexpr int S_VIII = VesselClassification::S_VIII;
constexpr int S_All = VesselClassification::S_All;
constexpr int HS_LSV = VesselClassification::HS_LSV;
constexpr int HS_LS = VesselClassification::HS_LS;
constexpr int HS_LI = VesselClassification::HS_LI;
constexpr int HS_SMM = VesselClassification::HS_SMM;
constexpr int HS_MLI = VesselClassification::HS_MLI;
constexpr int HS_MRI = VesselClassification::HS_MRI;
constexpr int HS_MRS = VesselClassification::HS_MRS;
constexpr int HS_RSV = VesselClassification::HS_RSV;
constexpr int HS_RRI = VesselClassification::HS_RRI;
constexpr int HS_RLI = VesselClassification::HS_RLI;
constexpr int HS_MLS = VesselClassification::HS_MLS;
constexpr int HS_RRS = VesselClassification::HS_RRS;
constexpr int HS_RLS = VesselClassification::HS_RLS;

constexpr int StatusUndefined = VesselClassification::RS_Undefined;
constexpr int StatusNotToBeResected = VesselClassification::RS_NotToBeResected;
constexpr int StatusToBeResected = VesselClassification::RS_ToBeResected;
constexpr int StatusAreaAtRisk = VesselClassification::RS_AreaAtRisk;
} // namespace PhantomCode

/** Image grids of the phantom. All cover the same field of view of
 * 358.4 x 358.4 x 256 mm, so a seed gives the same anatomy at every size. */
enum class PhantomSize
{
  Small,  // 64 x 64 x 64 voxels of 5.6 x 5.6 x 4.0 mm
  Medium, // 256 x 256 x 160 voxels of 1.4 x 1.4 x 1.6 mm
  Large   // 512 x 512 x 256 voxels of 0.7 x 0.7 x 1.0 mm
};

struct PhantomParameters
{
  std::uint32_t seed = 1;
  PhantomSize size = PhantomSize::Small;
  double tumorDiameter = 50.0; // mm
};

/** Binary masks (0/1) on one voxel grid, x fastest, then y, then z; identity
 * direction, so voxel (i, j, k) lies at origin + (i, j, k) * spacing. The
 * vessel masks hold the trees' tubes (see PhantomVesselMask). */
struct PhantomVolume
{
  std::array<int, 3> size{ { 0, 0, 0 } };
  std::array<double, 3> spacing{ { 1.0, 1.0, 1.0 } };
  std::array<double, 3> origin{ { 0.0, 0.0, 0.0 } };
  std::vector<std::uint8_t> liver;
  std::vector<std::uint8_t> tumor;
  std::vector<std::uint8_t> portalMask;
  std::vector<std::uint8_t> hepaticMask;

  std::size_t
  VoxelCount() const
  {
    return static_cast<std::size_t>(size[0]) * size[1] * size[2];
  }

  std::size_t
  Index(int i, int j, int k) const
  {
    return static_cast<std::size_t>(i) +
           static_cast<std::size_t>(size[0]) * (j + static_cast<std::size_t>(size[1]) * k);
  }
};

/** A centre-line sample: position in mm (patient coordinates) and vessel diameter in mm. */
struct PhantomSample
{
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double diameter = 0.0;
};

struct PhantomVessel
{
  int id = 0;        // unique within the tree, from 1
  int parentId = -1; // -1 for the root
  int bloodVesselType = 0;
  int segment = PhantomCode::SegmentUndefined;
  int resectionStatus = PhantomCode::StatusUndefined;
  std::vector<PhantomSample> samples; // from the branch point on the parent outwards
};

/** A vessel tree in preorder: the root first, every vessel before its children,
 * and the children of a vessel in the order in which they appear here (by their
 * branch point along the parent). The first sample of a child is a sample of
 * its parent. */
struct PhantomTree
{
  std::vector<PhantomVessel> vessels;

  std::size_t
  SampleCount() const
  {
    std::size_t count = 0;
    for (const PhantomVessel & vessel : vessels)
    {
      count += vessel.samples.size();
    }
    return count;
  }
};

struct PhantomCase
{
  std::uint32_t seed = 0;
  PhantomSize size = PhantomSize::Small;
  PhantomVolume volume;
  PhantomTree portal;
  PhantomTree hepatic;
  std::array<double, 3> tumorCenter{ { 0.0, 0.0, 0.0 } };
  double tumorRadius = 0.0;
  int tumorSegment = 0; // Couinaud segment code of the tumour's centre
};
} // namespace vemo

#endif
