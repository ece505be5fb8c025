/*
 * Tests VesselTreeGeometry3D, whose bounds are the box around every centre-line sample of the tree
 * it holds, with vessel diameters left out. The bounds are read when asked, so later edits to the
 * tree show up in them. Each test builds a tree with the test-tree helpers, passes it to
 * Initialize and compares the six bounds with ExpectBounds.
 */
#include <gtest/gtest.h>

#include "vemoLogCapture.h"
#include "vemoVesselTreeGeometry3D.h"
#include "vemoVesselTreeTestTrees.h"

namespace vemo
{
namespace
{
using testtrees::FindVessel;
using testtrees::MakeTree;

// Compares the bounds in the order min x, max x, min y, max y, min z, max z.
void
ExpectBounds(const Geometry3D & geometry, const std::array<double, 6> & expected)
{
  const auto bounds = geometry.GetBounds();
  for (unsigned int i = 0; i < 6; ++i)
  {
    EXPECT_DOUBLE_EQ(bounds[i], expected[i]) << "bound " << i;
  }
}

TEST(VesselTreeGeometry3D, BoxEnclosesTheCentreLineSamplesOnly)
{
  // The second vessel has no elements and adds nothing; diameters are ignored.
  VesselTreeHandle tree = MakeTree({ { 1, -1, 0, 1, 1, true, { { 0, 0, 0, 8 }, { 10, -5, 2, 30 } } }, { 2, 0 } });
  auto geometry = VesselTreeGeometry3D::New();
  EXPECT_STREQ(geometry->GetNameOfClass(), "VesselTreeGeometry3D");
  geometry->Initialize(tree);
  ExpectBounds(*geometry, { 0, 10, -5, 0, 0, 2 });
  EXPECT_DOUBLE_EQ(geometry->GetExtent(0), 10.0);

  // Samples of all vessels count, in any order of the tree.
  VesselElement element;
  element.x = -3;
  element.y = 4;
  element.z = 1;
  element.diameter = 100;
  FindVessel(tree, 2)->getElementsList().add(element);
  ExpectBounds(*geometry, { -3, 10, -5, 4, 0, 2 });

  // Moving a sample moves the box.
  FindVessel(tree, 1)->getElementsList()[1].z = 7.5f;
  ExpectBounds(*geometry, { -3, 10, -5, 4, 0, 7.5 });
}

TEST(VesselTreeGeometry3D, WithoutTreeWarnsAndGivesAnEmptyBox)
{
  auto geometry = VesselTreeGeometry3D::New();
  LogCapture log;
  // A null tree warns once at Initialize and once more when the bounds are read, and the box is
  // all zeros.
  geometry->Initialize(VesselTreeHandle());
  EXPECT_TRUE(log.HasWarning("The passed tree is empty. Trying to continue..."));
  ExpectBounds(*geometry, { 0, 0, 0, 0, 0, 0 });
  EXPECT_TRUE(log.HasWarning("Tree is empty! Trying to continue..."));
  EXPECT_TRUE(log.HasWarning("WARNING: In Core/DataStructures/vemoVesselTreeGeometry3D, line "));

  // A null tree does not replace a tree already held.
  VesselTreeHandle tree = MakeTree({ { 1, -1, 0, 1, 1, true, { { 1, 2, 3, 1 } } } });
  geometry->Initialize(tree);
  geometry->Initialize(VesselTreeHandle());
  EXPECT_EQ(geometry->GetVesselTree(), tree);
  ExpectBounds(*geometry, { 1, 1, 2, 2, 3, 3 });
}

TEST(VesselTreeGeometry3D, CloneSharesTheTreeAndReleasesIt)
{
  VesselTreeHandle tree = MakeTree({ { 1, -1, 0, 1, 1, true, { { 1, 2, 3, 1 }, { 4, 5, 6, 1 } } } });
  auto geometry = VesselTreeGeometry3D::New();
  geometry->Initialize(tree);
  {
    auto clone = geometry->Clone();
    EXPECT_STREQ(clone->GetNameOfClass(), "VesselTreeGeometry3D");
    EXPECT_EQ(clone->GetVesselTree(), tree);
    ExpectBounds(*clone, { 1, 4, 2, 5, 3, 6 });
    // Three handles: the test's, the geometry's and the clone's.
    EXPECT_EQ(tree.useCount(), 3);
  }
  geometry = nullptr;
  // With the clone out of scope and the geometry released, only the test's handle remains.
  EXPECT_EQ(tree.useCount(), 1);
}
} // namespace
} // namespace vemo
