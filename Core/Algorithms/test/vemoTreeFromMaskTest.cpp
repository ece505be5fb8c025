/*
 * Tests PlanningSteps::TreeFromMask, which builds a vessel tree in world coordinates from a 3D
 * vessel mask and throws std::runtime_error when it cannot. YCase rasterises a three-vessel Y
 * phantom onto a grid with a shifted origin and unequal spacing, and also offers the mask as a
 * 16-bit label image. The tests compare the result with the phantom through VesselTreeSummary and
 * VesselTreeComparison. They check that a requested start point becomes the root, that an 8-bit
 * 0/1 mask gives the same tree as the labels, and which message each unusable input raises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "vemoPhantomData.h"
#include "vemoPhantomVesselMask.h"
#include "vemoPlanningSteps.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeComparison.h"
#include "vemoVesselTreeSummary.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
/** A Y of tubes on a grid with an origin off zero and voxels of
 * 0.6 x 0.6 x 0.9 mm: a trunk of 5 mm diameter entering from x = 4 mm and two
 * branches of 3.5 mm. */
struct YCase
{
  PhantomVolume volume;
  PhantomTree tree;

  YCase()
  {
    // The grid spans x from -12 to -12 + 89 · 0.6 = 41.4 mm, y from 30 to 71.4 mm and z from 100
    // to 131.5 mm, so the whole Y, tube radii included, lies inside it.
    volume.size = { { 90, 70, 36 } };
    volume.spacing = { { 0.6, 0.6, 0.9 } };
    volume.origin = { { -12.0, 30.0, 100.0 } };
    const auto vessel = [](int id, int parent, std::vector<PhantomSample> samples)
    {
      PhantomVessel v;
      v.id = id;
      v.parentId = parent;
      v.samples = std::move(samples);
      return v;
    };
    tree.vessels.push_back(vessel(1, -1, { { -8, 51, 116, 5 }, { 8, 51, 116, 5 }, { 20, 51, 116, 5 } }));
    // Both branches start at the trunk's last sample, (20, 51, 116), so the tree has a single
    // branch point.
    tree.vessels.push_back(vessel(2, 1, { { 20, 51, 116, 3.5 }, { 30, 59, 117, 3.5 }, { 38, 66, 118, 3.5 } }));
    tree.vessels.push_back(vessel(3, 1, { { 20, 51, 116, 3.5 }, { 30, 43, 115, 3.5 }, { 38, 36, 114, 3.5 } }));
    // The mask starts all zero and AddVessel marks each vessel's voxels into it. It is then kept
    // as the volume's liver field, which LabelImage and the tests read.
    std::vector<std::uint8_t> mask(volume.VoxelCount(), 0);
    for (const PhantomVessel & v : tree.vessels)
    {
      PhantomVesselMask::AddVessel(volume, v, mask);
    }
    volume.liver = mask;
  }

  /** The mask as labels of 7 in 16-bit voxels. */
  Image::Pointer
  LabelImage() const
  {
    const auto binary = PhantomData::ToImage(volume, volume.liver);
    // Vessel voxels become 7 and all others -2, so the background also lies below zero. The
    // geometry is cloned from the binary image so both images share origin and spacing.
    auto labels =
      TestImages::Make<short>(volume.size[0],
                              volume.size[1],
                              volume.size[2],
                              [&](int i, int j, int k) { return volume.liver[volume.Index(i, j, k)] ? 7 : -2; });
    labels->SetClonedGeometry(binary->GetGeometry(0));
    return labels;
  }
};

// Only std::runtime_error is turned into its message. A run that returns gives "no error", and any
// other exception propagates.
std::string
MessageOf(const std::function<void()> & run)
{
  try
  {
    run();
  }
  catch (const std::runtime_error & e)
  {
    return e.what();
  }
  return "no error";
}

Point3D
World(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

// The first vessel of a preorder walk is the root, and its first element is where the tree starts.
const VesselElement &
RootStart(const VesselTreeData * data)
{
  const VesselTreeHandle tree = data->GetVesselTreeData(0);
  VesselTreeIteratorHandle it(tree->preorderIterator());
  return *it->next()->elementsBegin();
}

TEST(TreeFromMask, RebuildsAYOfTubesInWorldCoordinates)
{
  const YCase y;
  PlanningSteps::SkeletonizationOptions options;
  // The chosen type is expected on every vessel, as the per-type count of 3 below shows.
  options.type = VesselClassification::VT_HepaticVein;
  const auto result = PlanningSteps::TreeFromMask(y.LabelImage(), options);
  const VesselTreeHandle tree = result->GetVesselTreeData(0);
  const auto summary = VesselTreeSummary::Of(tree);
  EXPECT_EQ(summary.vessels, 3);
  EXPECT_EQ(summary.depth, 1);
  EXPECT_EQ(summary.vesselsPerType.at(VesselClassification::VT_HepaticVein), 3);

  auto comparison = VesselTreeComparison::New();
  comparison->SetTree(tree);
  comparison->SetReference(PhantomData::ToVesselTree(y.tree));
  comparison->SetMask(y.LabelImage());
  comparison->Compute();
  const auto & f = comparison->GetFigures();
  EXPECT_DOUBLE_EQ(f.samplesInMask, 1.0);
  EXPECT_GE(f.samplesNearReference, 0.99) << f.ToText();
  EXPECT_GE(f.referenceNearTree, 0.9) << f.ToText();
  EXPECT_LE(f.medianDiameterError, 1.0) << f.ToText();
  EXPECT_LE(f.largestChildOffset, 1e-6) << "children start at their parent's last element";

  // The trunk (5 mm) and the branches (3.5 mm) keep their diameters within a voxel.
  VesselTreeIteratorHandle vessels(tree->preorderIterator());
  while (vessels->hasNext())
  {
    const VesselHandle vessel = vessels->next();
    std::vector<float> diameters;
    for (auto e = vessel->elementsBegin(); e != vessel->elementsEnd(); ++e)
    {
      diameters.push_back(e->diameter);
    }
    // nth_element places the median at the middle index without a full sort; with 7 diameters, for
    // example, that is index 3.
    std::nth_element(diameters.begin(), diameters.begin() + diameters.size() / 2, diameters.end());
    EXPECT_NEAR(diameters[diameters.size() / 2], vessel->getId() == 1 ? 5.0 : 3.5, 0.9) << "vessel " << vessel->getId();
  }

  // The entry is the trunk's free end, the thickest one, at x = -8 mm.
  const VesselElement & entry = RootStart(result);
  EXPECT_NEAR(entry.x, -8.0, 3.0);
  EXPECT_NEAR(entry.y, 51.0, 1.0);
  EXPECT_NEAR(entry.z, 116.0, 1.0);
}

TEST(TreeFromMask, StartsWhereItIsAskedAndReadsAnyVoxelType)
{
  const YCase y;
  PlanningSteps::SkeletonizationOptions options;
  // This point lies close to branch 2's last sample (38, 66, 118), far from the trunk's free end.
  options.startPoint = World(37.5, 65.5, 118.0); // near the end of the first branch
  const auto fromLabels = PlanningSteps::TreeFromMask(y.LabelImage(), options);
  const VesselElement & start = RootStart(fromLabels);
  EXPECT_NEAR(start.x, 38.0, 2.5);
  EXPECT_NEAR(start.y, 66.0, 2.5);
  const auto summary = VesselTreeSummary::Of(fromLabels->GetVesselTreeData(0));
  EXPECT_EQ(summary.vesselsPerType.at(VesselClassification::VT_PortalVein), summary.vessels) << "portal by default";

  // The same mask as unsigned 8-bit 0/1 gives the same tree.
  const auto fromBinary = PlanningSteps::TreeFromMask(PhantomData::ToImage(y.volume, y.volume.liver), options);
  const auto a = VesselTreeSummary::Of(fromLabels->GetVesselTreeData(0));
  const auto b = VesselTreeSummary::Of(fromBinary->GetVesselTreeData(0));
  EXPECT_EQ(a.vessels, b.vessels);
  EXPECT_EQ(a.elements, b.elements);
  EXPECT_DOUBLE_EQ(a.length, b.length);
}

TEST(TreeFromMask, RefusesWhatGivesNoTree)
{
  const YCase y;
  const auto mask = y.LabelImage();
  PlanningSteps::SkeletonizationOptions options;
  EXPECT_EQ(MessageOf([&] { PlanningSteps::TreeFromMask(nullptr, options); }), "no vessel mask");

  const unsigned int flat[2] = { 8, 8 };
  auto slice = Image::New();
  slice->Initialize(MakePixelType<unsigned char>(), 2, flat);
  EXPECT_EQ(MessageOf([&] { PlanningSteps::TreeFromMask(slice, options); }),
            "the vessel mask must be a 3D image, not 2D");

  // Every voxel is -1, so none is above 0 and the mask holds no vessel.
  const auto empty = TestImages::Make<float>(6, 6, 6, [](int, int, int) { return -1.0; });
  EXPECT_EQ(MessageOf([&] { PlanningSteps::TreeFromMask(empty, options); }),
            "the vessel mask has no vessel voxel (none above 0)");

  // The first point is inside the grid but between the tubes, the second lies left of the grid's x
  // = -12 mm edge, and the third lies below its z = 100 mm edge. Each message is matched by
  // substring only.
  for (const Point3D & outside : { World(0.0, 40.0, 116.0), World(-40.0, 51.0, 116.0), World(20.0, 51.0, 99.0) })
  {
    options.startPoint = outside;
    EXPECT_NE(MessageOf([&] { PlanningSteps::TreeFromMask(mask, options); }).find("lies outside the vessel mask"),
              std::string::npos)
      << outside;
  }
}
} // namespace
} // namespace vemo
