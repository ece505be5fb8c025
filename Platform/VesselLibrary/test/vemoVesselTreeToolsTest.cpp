/*
 * Tests VesselTreeTools::Clone, ForEachVessel and ChangeEachVessel on the SmallTree R(A(A1 A2) B)
 * and on chains from makeChain. Clone must give new nodes and vessels with equal content, keep
 * empty slots and null vessels, and copy a subtree view on its own. The size of arBase::counter
 * shows that everything a copy made is released with it. The visitor tests compare what they reach
 * with the preorder walk minus null handles, and the last test walks, copies and re-roots a very
 * deep chain.
 */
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
  // A1 gets elements, reduced elements and a type, so hasSameContent compares more than empty
  // defaults.
  t.A1->getElementsList().add({ 1, 2, 3, 4, 5 });
  t.A1->getReducedEelementsList().add({ 6, 7, 8, 9, 10 });
  t.A1->getProperties().setBloodVesselType(2);
  VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy, t.tree);
  EXPECT_EQ(shapeOf(*copy), "R(A(A1 A2) B)");
  VesselTreeIteratorHandle a(copy->preorderIterator()), b(t.tree->preorderIterator());
  // Both preorder walks run side by side, so each copied vessel is compared with the source vessel
  // at the same place.
  while (a->hasNext() && b->hasNext())
  {
    const VesselHandle va = a->next();
    const VesselHandle vb = b->next();
    EXPECT_NE(va, vb) << "a new vessel for every node";
    EXPECT_TRUE(va->hasSameContent(*vb));
    EXPECT_NE(a->node(), b->node());
  }

  // The first leaf of the copy is A1; its first element is changed so the source's A1 can be
  // checked afterwards.
  VesselTreeIteratorHandle copyA1(copy->leafIterator());
  copyA1->next()->getElementsList()[0].x = 99;
  copyA1->removeChild(0);
  VesselTreeIteratorHandle copyA(copy->preorderIterator());
  // Two preorder steps stand on A, so remove() acts on A in the copy only.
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
  // getSubTree gives a view rooted at A inside t.tree. Destroying its copy at the end of the block
  // must leave t.tree whole.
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
  // R has two children, so adding at position 3 leaves slot 2 empty (printed "_") and puts a null
  // vessel in slot 3 (printed "null").
  r->add(3, VesselHandle());
  VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
  EXPECT_EQ(shapeOf(*copy), "R(A(A1 A2) B _ null)");
}

TEST(VesselTreeToolsClone, ReleasesEverythingWithTheCopy)
{
  SmallTree t;
  // The copy must add six entries to arBase::counter and remove them again when it goes out of
  // scope.
  const auto registered = arBase::counter.size();
  {
    VesselTreeHandle copy = VesselTreeTools::Clone(t.tree);
    EXPECT_EQ(arBase::counter.size(), registered + 6) << "the tree and five vessels";
  }
  EXPECT_EQ(arBase::counter.size(), registered);
}

/** The vessels ForEachVessel and ChangeEachVessel reach, by name, against
 * those the preorder iterator yields (null handles left out). */
TEST(VesselTreeToolsForEachVessel, ReachesTheVesselsOfThePreorderWalkInItsOrder)
{
  SmallTree withNulls;
  {
    // An empty slot and a null vessel with a child of its own under B.
    VesselTreeIteratorHandle r(withNulls.tree->preorderIterator());
    r->add(3, VesselHandle());
    VesselTreeIteratorHandle b = withNulls.at(withNulls.B);
    // B gets a null vessel whose own child, vessel 8, must still be reached although its parent
    // holds no vessel.
    b->add(VesselHandle());
    ar<ArbitraryTreeIterator<VesselHandle>> nullChild(b->getChild(0));
    nullChild->add(VesselHandle(new Vessel(8)));
  }
  SmallTree plain;
  const VesselTreeHandle view(plain.at(plain.A)->getSubTree());
  const struct
  {
    const char * name;
    VesselTreeHandle tree;
  } cases[] = { { "small tree", SmallTree().tree },
                { "empty slot and null vessels", withNulls.tree },
                { "subtree view", view },
                { "chain", makeChain(50) },
                { "empty tree", VesselTreeHandle(new LinkedVesselTree()) },
                { "null handle", VesselTreeHandle() } };
  for (const auto & c : cases)
  {
    std::string expected;
    // The expected order is the preorder walk with null handles skipped; the empty tree and the
    // null handle expect nothing.
    if (c.tree)
    {
      VesselTreeIteratorHandle it(c.tree->preorderIterator());
      while (it->hasNext())
      {
        const VesselHandle v = it->next();
        if (v)
        {
          expected += (expected.empty() ? "" : " ") + nameOf(v);
        }
      }
    }
    std::string visited;
    std::string changed;
    VesselTreeTools::ForEachVessel(c.tree,
                                   [&visited](const Vessel & v, const Vessel *) {
                                     visited +=
                                       (visited.empty() ? "" : " ") + nameOf(VesselHandle(const_cast<Vessel *>(&v)));
                                   });
    VesselTreeTools::ChangeEachVessel(c.tree,
                                      [&changed](Vessel & v)
                                      {
                                        changed += (changed.empty() ? "" : " ") + nameOf(VesselHandle(&v));
                                        v.getProperties().setSegment(7);
                                      });
    EXPECT_EQ(visited, expected) << c.name;
    EXPECT_EQ(changed, expected) << c.name;
  }
  // The raw walk yields the null vessel under B, its child 8 and the null vessel in R's slot 3,
  // but not the empty slot 2.
  EXPECT_EQ(walk(withNulls.tree->preorderIterator()), "R A A1 A2 B null 8 null");
  VesselTreeIteratorHandle it(withNulls.tree->preorderIterator());
  while (it->hasNext())
  {
    const VesselHandle v = it->next();
    EXPECT_TRUE(!v || v->getProperties().getSegment() == 7) << nameOf(v) << " was changed";
  }
}

TEST(VesselTreeDepth, DeepChainWalksCopiesAndDeletesWithoutRecursion)
{
  // A chain 100000 deep checks that counting, each walk, cloning, comparison, re-rooting and
  // release run without one call level per tree level.
  constexpr int depth = 100000;
  const auto registered = arBase::counter.size();
  {
    VesselTreeHandle chain = makeChain(depth);
    EXPECT_EQ(chain->count(), depth);
    VesselTreeIteratorHandle post(chain->postorderIterator());
    // In postorder the deepest vessel, id 99999, comes first.
    EXPECT_EQ(post->next()->getId(), depth - 1);
    VesselTreeIteratorHandle leaves(chain->leafIterator());
    const VesselHandle leaf = leaves->next();
    EXPECT_EQ(leaf->getId(), depth - 1);
    EXPECT_FALSE(leaves->hasNext());
    EXPECT_TRUE(chain->isLeaf(leaf));
    EXPECT_TRUE(chain->contains(leaf));

    int ancestors = 0;
    // parents() from the single leaf climbs through all 99999 ancestors.
    VesselTreeIteratorHandle up(leaves->parents());
    while (up->hasNext())
    {
      up->next();
      ++ancestors;
    }
    EXPECT_EQ(ancestors, depth - 1);

    // A level limit equal to the depth lets the level-order walk reach every level, one vessel
    // each.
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
    // Making the deepest vessel the root turns the chain around while the count stays 100000.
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
