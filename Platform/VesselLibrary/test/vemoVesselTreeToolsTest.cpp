#include <gtest/gtest.h>

#include "vemoVesselTreeTestHelpers.h"
#include "vemoVesselTreeTools.h"

namespace vemo
{
namespace
{
using namespace treetest;

TEST(VesselTreeToolsClone, MakesNewNodesAndNewVessels)
{
  SmallTree t;
  t.A1->getElementsList().add({ 1, 2, 3, 4, 5 });
  t.A1->getReducedEelementsList().add({ 6, 7, 8, 9, 10 });
  t.A1->getProperties().setBloodVesselType(2);
  VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, t.tree);
  EXPECT_EQ(shapeOf(*copy), "R(A(A1 A2) B)");
  VesselTreeIteratorHandle a(copy->preorderIterator()), b(t.tree->preorderIterator());
  while (a->hasNext() && b->hasNext())
  {
    const VesselHandle va = a->next();
    const VesselHandle vb = b->next();
    EXPECT_NE(va, vb) << "a new vessel for every node";
    EXPECT_TRUE(va->hasSameContent(*vb));
    EXPECT_NE(a->node(), b->node());
  }

  VesselTreeIteratorHandle copyA1(copy->leafIterator());
  copyA1->next()->getElementsList()[0].x = 99;
  copyA1->removeChild(0);
  VesselTreeIteratorHandle copyA(copy->preorderIterator());
  copyA->next();
  copyA->next();
  copyA->remove();
  EXPECT_EQ(t.A1->getElement(0).x, 1) << "changing the copy leaves the source";
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2) B)");
}

TEST(VesselTreeToolsClone, NullEmptyAndViews)
{
  EXPECT_FALSE(VesselTreeTools::Clone(VesselTreeHandle()));
  VesselTreeHandle empty = VesselTreeTools::Clone(VesselTreeHandle(new LinkedVesselTree()));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->count(), 0);

  SmallTree t;
  VesselTreeHandle view(t.at(t.A)->getSubTree());
  {
    VesselTreeHandle copy = VesselTreeTools::Clone(view);
    EXPECT_EQ(shapeOf(*copy), "A(A1 A2)");
  }
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2) B)") << "the copy of a view owns its own nodes";
}

TEST(VesselTreeToolsClone, KeepsEmptySlotsAndNullVessels)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  r->add(3, VesselHandle());
  VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
  EXPECT_EQ(shapeOf(*copy), "R(A(A1 A2) B _ null)");
}

TEST(VesselTreeToolsClone, ReleasesEverythingWithTheCopy)
{
  SmallTree t;
  const auto registered = arBase::counter.size();
  {
    VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
    EXPECT_EQ(arBase::counter.size(), registered + 6) << "the tree and five vessels";
  }
  EXPECT_EQ(arBase::counter.size(), registered);
}

TEST(VesselTreeDepth, DeepChainWalksCopiesAndDeletesWithoutRecursion)
{
  constexpr int depth = 100000;
  const auto registered = arBase::counter.size();
  {
    VesselTreeHandle chain = makeChain(depth);
    EXPECT_EQ(chain->count(), depth);
    VesselTreeIteratorHandle post(chain->postorderIterator());
    EXPECT_EQ(post->next()->getId(), depth - 1);
    VesselTreeIteratorHandle leaves(chain->leafIterator());
    const VesselHandle leaf = leaves->next();
    EXPECT_EQ(leaf->getId(), depth - 1);
    EXPECT_FALSE(leaves->hasNext());
    EXPECT_TRUE(chain->isLeaf(leaf));
    EXPECT_TRUE(chain->contains(leaf));

    int ancestors = 0;
    VesselTreeIteratorHandle up(leaves->parents());
    while (up->hasNext())
    {
      up->next();
      ++ancestors;
    }
    EXPECT_EQ(ancestors, depth - 1);

    VesselTreeIteratorHandle level(chain->levelorderIterator(depth));
    int levels = 0;
    while (level->hasNext())
    {
      level->next();
      ++levels;
    }
    EXPECT_EQ(levels, depth);

    VesselTreeHandle copy = VesselTreeTools::Clone(chain);
    EXPECT_EQ(copy->count(), depth);
    EXPECT_TRUE(*copy == *copy);

    VesselTreeIteratorHandle deepest(copy->leafIterator());
    deepest->next();
    EXPECT_TRUE(copy->setRoot(*deepest));
    EXPECT_TRUE(copy->isRoot(deepest->get()));
    EXPECT_EQ(copy->count(), depth);
    VesselTreeIteratorHandle newLeaf(copy->leafIterator());
    EXPECT_EQ(newLeaf->next()->getId(), 0) << "the old root is now the only leaf";
  }
  EXPECT_EQ(arBase::counter.size(), registered) << "every vessel was released";
}
} // namespace
} // namespace vemo
