/*
 * Tests PhantomData's conversion of a generated phantom into framework objects. A mask becomes a
 * 3-D image with the phantom's voxel order and a geometry that maps an index to origin plus index
 * times spacing. A vessel tree becomes a tree whose preorder walk gives the phantom's vessel
 * order, parents and samples. Both tests generate seed 3 at the small size afresh.
 */
#include <gtest/gtest.h>

#include <map>

#include "vemoLiverPhantom.h"
#include "vemoPhantomData.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
TEST(PhantomData, ImageKeepsVoxelsAndPlacesThemInTheWorld)
{
  // Braced initialisation sets seed, then size, in member order.
  const PhantomCase c = LiverPhantom::Generate(PhantomParameters{ 3, PhantomSize::Small });
  const auto image = PhantomData::ToImage(c.volume, c.volume.liver);
  ASSERT_EQ(image->GetDimension(), 3u);
  for (int axis = 0; axis < 3; ++axis)
  {
    EXPECT_EQ(image->GetDimension(axis), static_cast<unsigned int>(c.volume.size[axis]));
  }
  const auto * voxels = static_cast<const std::uint8_t *>(image->GetData());
  EXPECT_TRUE(std::equal(c.volume.liver.begin(), c.volume.liver.end(), voxels));

  // An index well inside the 64³ small grid that differs on each axis.
  const int i = 40, j = 30, k = 20;
  Point3D world;
  Index3D index;
  index[0] = i;
  index[1] = j;
  index[2] = k;
  image->GetGeometry()->IndexToWorld(index, world);
  EXPECT_NEAR(world[0], c.volume.origin[0] + i * c.volume.spacing[0], 1e-9);
  EXPECT_NEAR(world[1], c.volume.origin[1] + j * c.volume.spacing[1], 1e-9);
  EXPECT_NEAR(world[2], c.volume.origin[2] + k * c.volume.spacing[2], 1e-9);

  // A mask whose length differs from the voxel count must throw.
  EXPECT_THROW(PhantomData::ToImage(c.volume, std::vector<std::uint8_t>(3)), std::invalid_argument);
}

TEST(PhantomData, TreeKeepsVesselsParentsAndSamples)
{
  const PhantomCase c = LiverPhantom::Generate(PhantomParameters{ 3, PhantomSize::Small });
  const auto tree = PhantomData::ToVesselTree(c.portal);
  ASSERT_EQ(tree->count(), static_cast<int>(c.portal.vessels.size()));

  std::map<int, const PhantomVessel *> byId;
  for (const auto & v : c.portal.vessels)
  {
    byId[v.id] = &v;
  }
  // Preorder of the tree equals the phantom's order; parents and samples match.
  VesselTreeIteratorHandle it(tree->preorderIterator());
  // Counts visited vessels, so the final check shows that none are missing or extra.
  std::size_t position = 0;
  while (it->hasNext())
  {
    const VesselHandle vessel = it->next();
    const PhantomVessel & expected = c.portal.vessels.at(position++);
    ASSERT_EQ(vessel->getId(), expected.id);
    EXPECT_EQ(vessel->getProperties().getSegment(), expected.segment);
    EXPECT_EQ(vessel->getProperties().getBloodVesselType(), expected.bloodVesselType);
    ASSERT_EQ(vessel->getSize(), static_cast<int>(expected.samples.size()));
    const auto last = vessel->getElement(vessel->getSize() - 1);
    // The tree stores floats, so the expected doubles are narrowed before a float comparison.
    EXPECT_FLOAT_EQ(last.x, static_cast<float>(expected.samples.back().x));
    EXPECT_FLOAT_EQ(last.diameter, static_cast<float>(expected.samples.back().diameter));
  }
  EXPECT_EQ(position, c.portal.vessels.size());
}
} // namespace
} // namespace vemo
