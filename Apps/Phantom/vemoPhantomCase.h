#ifndef vemoPhantomCase_h
#define vemoPhantomCase_h

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vemo
{
/** The classification codes that the phantom's vessels carry: blood vessel
 * type, territory (segment) and resection status, with the numeric values used
 * by vessel trees, lookup tables and label images. */
namespace PhantomCode
{
constexpr int HepaticVein = 1;
constexpr int PortalVein = 2;

constexpr int SegmentUndefined = 1;
constexpr int S_I = 2;
constexpr int S_II = 3;
constexpr int S_III = 4;
constexpr int S_IVa = 5;
constexpr int S_IVb = 6;
constexpr int S_V = 7;
constexpr int S_VI = 8;
constexpr int S_VII = 9;
constexpr int S_VIII = 10;
constexpr int S_All = 11;
constexpr int HS_LSV = 12;
constexpr int HS_LS = 13;
constexpr int HS_LI = 14;
constexpr int HS_SMM = 16;
constexpr int HS_MLI = 17;
constexpr int HS_MRI = 18;
constexpr int HS_MRS = 19;
constexpr int HS_RSV = 20;
constexpr int HS_RRI = 21;
constexpr int HS_RLI = 22;
constexpr int HS_MLS = 25;
constexpr int HS_RRS = 26;
constexpr int HS_RLS = 27;

constexpr int StatusUndefined = 1;
constexpr int StatusNotToBeResected = 2;
constexpr int StatusToBeResected = 3;
constexpr int StatusAreaAtRisk = 4;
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

/** Two binary masks (0/1) on one voxel grid, x fastest, then y, then z; identity
 * direction, so voxel (i, j, k) lies at origin + (i, j, k) * spacing. */
struct PhantomVolume
{
  std::array<int, 3> size{ { 0, 0, 0 } };
  std::array<double, 3> spacing{ { 1.0, 1.0, 1.0 } };
  std::array<double, 3> origin{ { 0.0, 0.0, 0.0 } };
  std::vector<std::uint8_t> liver;
  std::vector<std::uint8_t> tumor;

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
