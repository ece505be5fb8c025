/*
 * Tests the iterators of LinkedVesselTree on the SmallTree fixture, whose shape the expected
 * strings give as R(A(A1 A2) B). walk, nameOf and shapeOf render nodes and trees as text for
 * comparison. A parameterised suite checks the order, type number and end behaviour of each
 * iterator kind. The other tests cover empty trees, empty child slots, subtree views, and state
 * queries. They also cover set, add, remove and disconnect along with the notifications
 * RecordingListener records, grafting whole trees, clone and assignment, and steering an
 * ArbitraryTreeIterator. A 100,000-level comb must pass through every walk and a stream round
 * trip.
 */
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "vemoVesselTreeTestHelpers.h"

namespace vemo
{
namespace
{
using namespace treetest;
using Walker = ArbitraryTreeIterator<VesselHandle>;
using WalkerHandle = ar<Walker>;

// One order case. make builds the iterator from a fresh SmallTree, expected is the space-separated
// walk, and kind is the value getType must return.
struct OrderCase
{
  const char * name;
  std::function<VesselTreeIterator *(SmallTree &)> make;
  const char * expected;
  // The kinds used here are: 1 for preorder and a plain walk, 2 inorder, 3 postorder, 4
  // levelorder, 5 children, 6 parents, 7 leaf.
  int kind;
};

class TreeIteratorOrder : public ::testing::TestWithParam<OrderCase>
{
};

TEST_P(TreeIteratorOrder, YieldsTheNodesInItsOrder)
{
  SmallTree t;
  VesselTreeIteratorHandle it(GetParam().make(t));
  EXPECT_EQ(it->getType(), GetParam().kind);
  EXPECT_EQ(walk(*it), GetParam().expected);
  EXPECT_FALSE(it->hasNext());
  // Stepping past the end must throw, and the iterator must still report that it is at the end.
  EXPECT_THROW(it->next(), NoSuchElementException);
  EXPECT_FALSE(it->hasNext()) << "still at the end after the failed step";
}

// Inorder yields the same sequence as preorder on this tree. levelorder(max) covers levels 0 to
// max, and levelorder(min, max) starts at min. Iterators started at a node continue past its
// subtree in whole-tree order: PreorderFromA reaches B and LeafFromA2 reaches B. Levelorder
// started at A still begins at the root.
INSTANTIATE_TEST_SUITE_P(
  SmallTree,
  TreeIteratorOrder,
  ::testing::Values(
    OrderCase{ "Preorder", [](SmallTree & t) { return t.tree->preorderIterator(); }, "R A A1 A2 B", 1 },
    OrderCase{ "Inorder", [](SmallTree & t) { return t.tree->inorderIterator(); }, "R A A1 A2 B", 2 },
    OrderCase{ "Postorder", [](SmallTree & t) { return t.tree->postorderIterator(); }, "A1 A2 A B R", 3 },
    OrderCase{ "LevelorderMax1", [](SmallTree & t) { return t.tree->levelorderIterator(1); }, "R A B", 4 },
    OrderCase{ "LevelorderMin1Max1", [](SmallTree & t) { return t.tree->levelorderIterator(1, 1); }, "A B", 4 },
    OrderCase{ "LevelorderAll", [](SmallTree & t) { return t.tree->levelorderIterator(9); }, "R A B A1 A2", 4 },
    OrderCase{ "LevelorderMin2", [](SmallTree & t) { return t.tree->levelorderIterator(2, 9); }, "A1 A2", 4 },
    OrderCase{ "Leaf", [](SmallTree & t) { return t.tree->leafIterator(); }, "A1 A2 B", 7 },
    OrderCase{ "PreorderFromA", [](SmallTree & t) { return t.tree->preorderIterator(*t.at(t.A)); }, "A A1 A2 B", 1 },
    OrderCase{ "PostorderFromA",
               [](SmallTree & t) { return t.tree->postorderIterator(*t.at(t.A)); },
               "A1 A2 A B R",
               3 },
    OrderCase{ "LeafFromA2", [](SmallTree & t) { return t.tree->leafIterator(*t.at(t.A2)); }, "A2 B", 7 },
    OrderCase{ "LevelorderFromAStartsAtTheRoot",
               [](SmallTree & t) { return t.tree->levelorderIterator(*t.at(t.A), 1); },
               "R A B",
               4 },
    OrderCase{ "ChildrenOfR", [](SmallTree & t) { return t.at(t.R)->children(); }, "A B", 5 },
    OrderCase{ "ParentsOfA2", [](SmallTree & t) { return t.at(t.A2)->parents(); }, "A R", 6 },
    OrderCase{ "ParentsOfR", [](SmallTree & t) { return t.at(t.R)->parents(); }, "", 6 },
    OrderCase{ "Walk", [](SmallTree & t) { return t.tree->getArbitraryTreeIterator(); }, "R A A1 A2 B", 1 },
    OrderCase{ "WalkFromPostorder",
               [](SmallTree & t)
               {
                 VesselTreeIteratorHandle post(t.tree->postorderIterator());
                 // A walk built from another iterator takes over that iterator's kind and
                 // position, so this one goes on as a postorder (kind 3).
                 return t.tree->getArbitraryTreeIterator(*post);
               },
               "A1 A2 A B R",
               3 },
    OrderCase{ "WalkFromLevelorder",
               [](SmallTree & t)
               {
                 VesselTreeIteratorHandle level(t.tree->levelorderIterator(1));
                 return t.tree->getArbitraryTreeIterator(*level);
               },
               "R A B",
               4 }),
  [](const ::testing::TestParamInfo<OrderCase> & info) { return std::string(info.param.name); });

TEST(TreeIterator, EveryKindYieldsNothingOnAnEmptyTree)
{
  LinkedVesselTree empty;
  // A preorder iterator on the empty tree stands on no node. The children and parents iterators
  // taken from it must still behave as empty.
  VesselTreeIteratorHandle start(empty.preorderIterator());
  const std::map<std::string, std::function<VesselTreeIterator *()>> kinds{
    { "preorder", [&] { return empty.preorderIterator(); } },
    { "inorder", [&] { return empty.inorderIterator(); } },
    { "postorder", [&] { return empty.postorderIterator(); } },
    { "levelorder", [&] { return empty.levelorderIterator(5); } },
    { "leaf", [&] { return empty.leafIterator(); } },
    { "children", [&] { return start->children(); } },
    { "parents", [&] { return start->parents(); } },
    { "walk", [&] { return empty.getArbitraryTreeIterator(); } },
  };
  // Each kind must report no next element and must throw when stepped anyway.
  for (const auto & [kind, make] : kinds)
  {
    VesselTreeIteratorHandle it(make());
    EXPECT_FALSE(it->hasNext()) << kind;
    EXPECT_THROW(it->next(), NoSuchElementException) << kind;
  }
}

TEST(TreeIterator, ChildrenStepOverEmptySlots)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  // add(4, ...) puts the vessel in child slot 4 while slots 2 and 3 stay empty. Children,
  // postorder and levelorder must skip the gaps and list 40 after B.
  r->add(4, VesselHandle(new Vessel(40)));
  EXPECT_EQ(walk(r->children()), "A B 40");
  EXPECT_EQ(walk(t.tree->postorderIterator()), "A1 A2 A B 40 R");
  EXPECT_EQ(walk(t.tree->levelorderIterator(1)), "R A B 40");
}

TEST(TreeIterator, InorderGoesOnPastALeafViewPreorderDoesNot)
{
  SmallTree t;
  // getSubTree gives a view rooted at the node. Preorder and postorder stay inside the view, while
  // inorder carries on through the rest of the whole tree.
  VesselTreeHandle view(t.at(t.A1)->getSubTree());
  EXPECT_EQ(walk(view->preorderIterator()), "A1");
  EXPECT_EQ(walk(view->inorderIterator()), "A1 A2 B") << "and on past the view's parent, like a walk of the whole tree";
  VesselTreeHandle viewA(t.at(t.A)->getSubTree());
  EXPECT_EQ(walk(viewA->preorderIterator()), "A A1 A2") << "a view ends with its own subtree";
  EXPECT_EQ(walk(viewA->postorderIterator()), "A1 A2 A");
  // The view's count covers only A, A1 and A2.
  EXPECT_EQ(viewA->count(), 3);
}

TEST(TreeIterator, StateQueries)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  EXPECT_TRUE(r->isValid());
  EXPECT_TRUE(r->isRoot());
  EXPECT_FALSE(r->hasParent());
  // countChildren, hasChild and childPosition look only at direct children, indexed from 0. R has
  // two, so index 2 is absent.
  EXPECT_EQ(r->countChildren(), 2);
  EXPECT_TRUE(r->hasChild(1));
  EXPECT_FALSE(r->hasChild(2));
  EXPECT_EQ(r->childPosition(t.B), 1);
  EXPECT_EQ(r->childPosition(t.A1), -1) << "only direct children";
  EXPECT_EQ(r->count(), 5);

  VesselTreeIteratorHandle a(t.at(t.A));
  EXPECT_FALSE(a->isRoot());
  EXPECT_TRUE(a->hasParent());
  EXPECT_EQ(a->count(), 4) << "A, its subtree and every node after it in preorder";
  EXPECT_EQ(t.at(t.B)->count(), 0) << "a leaf counts 0";

  VesselTreeIteratorHandle gone(t.at(t.B));
  // After remove the iterator stands on no node. Every query below must return its empty answer
  // (-1, false or null) instead of touching the node.
  gone->remove();
  EXPECT_FALSE(gone->isValid());
  EXPECT_EQ(gone->countChildren(), -1);
  EXPECT_FALSE(gone->hasParent());
  EXPECT_EQ(gone->childPosition(t.A), -1);
  EXPECT_TRUE(gone->get().isNull()) << "an invalid iterator gives a null value instead of touching a null node";
  EXPECT_FALSE(gone->isLeaf());
  EXPECT_EQ(gone->getChild(0), nullptr);
}

TEST(TreeIterator, SetReplacesTheValueWithoutNotification)
{
  SmallTree t;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle a(t.at(t.A));
  VesselHandle other(new Vessel(9));
  // set returns the vessel it replaced. Afterwards the tree holds only the new vessel, and the
  // listener records nothing.
  EXPECT_EQ(a->set(other), t.A);
  EXPECT_EQ(a->get(), other);
  EXPECT_TRUE(t.tree->contains(other));
  EXPECT_FALSE(t.tree->contains(t.A));
  EXPECT_TRUE(listener.places.empty());
}

TEST(TreeIterator, AddOnAnInvalidIterator)
{
  LinkedVesselTree tree;
  RecordingListener listener;
  tree.addTreeChangeListener(&listener);
  VesselTreeIteratorHandle it(tree.preorderIterator());
  EXPECT_FALSE(it->isValid());
  VesselHandle root(new Vessel(1));
  // On an empty tree, add without an index makes the vessel the root and reports one change at R.
  EXPECT_TRUE(it->add(root));
  EXPECT_TRUE(it->isValid()) << "the iterator stands on the new root";
  EXPECT_EQ(it->get(), root);
  EXPECT_EQ(listener.places, std::vector<std::string>{ "R" });

  SmallTree t;
  VesselTreeIteratorHandle gone(t.at(t.B));
  gone->remove();
  EXPECT_FALSE(gone->add(VesselHandle(new Vessel(7)))) << "an invalid iterator of a non-empty tree adds nothing";
  EXPECT_FALSE(gone->add(0, VesselHandle(new Vessel(7))));
}

TEST(TreeIterator, AddNotifiesWithTheIteratorAndStaysPut)
{
  SmallTree t;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle a(t.at(t.A));
  a->add(VesselHandle(new Vessel(6)));
  // add without an index appends after A2, while add(0, ...) overwrites A1's slot. Each call
  // notifies once, with the iterator still on A.
  a->add(0, VesselHandle(new Vessel(7)));
  EXPECT_EQ(listener.places, (std::vector<std::string>{ "A", "A" }));
  EXPECT_EQ(nameOf(a->get()), "A");
  EXPECT_EQ(shapeOf(*t.tree), "R(A(7 A2 6) B)") << "add at an occupied index replaces that child";
  EXPECT_FALSE(a->add(-1, VesselHandle(new Vessel(8)))) << "a negative index is refused";
}

TEST(TreeIterator, RemoveOnTheRootEmptiesTheTreeSilently)
{
  SmallTree t;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  // Removing the root deletes every node and releases their vessels without notifying. A second
  // remove on the now invalid iterator returns false.
  EXPECT_TRUE(r->remove());
  EXPECT_FALSE(r->isValid());
  EXPECT_EQ(t.tree->count(), 0);
  EXPECT_TRUE(listener.places.empty());
  EXPECT_EQ(t.A1.useCount(), 1) << "the nodes released their vessels";
  EXPECT_FALSE(r->remove());
}

TEST(TreeIterator, RemoveOnAChildNotifiesAtTheParentBeforeDeleting)
{
  SmallTree t;
  // This listener also records the tree's count at notification time, to show whether the subtree
  // is detached before listeners hear of it.
  struct SeesTheParent : RecordingListener
  {
    void
    treeChanged(VesselTreeIterator & it) override
    {
      RecordingListener::treeChanged(it);
      countAtNotification = it.getTree()->count();
    }
    // Stays -1 if treeChanged is never called.
    int countAtNotification = -1;
  } listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle a(t.at(t.A));
  EXPECT_TRUE(a->remove());
  EXPECT_EQ(listener.places, std::vector<std::string>{ "R" });
  EXPECT_EQ(listener.countAtNotification, 2) << "the subtree is already out of the tree";
  EXPECT_EQ(shapeOf(*t.tree), "R(B)");
  // A use count of 1 leaves only the fixture's handle, so the removed nodes released A2.
  EXPECT_EQ(t.A2.useCount(), 1);
}

TEST(TreeIterator, RemoveChildDeletesTheSubtreeAndNotifies)
{
  SmallTree t;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  // Index 5 holds no child, so removeChild refuses and sends nothing.
  EXPECT_FALSE(r->removeChild(5));
  EXPECT_TRUE(r->removeChild(0));
  EXPECT_EQ(shapeOf(*t.tree), "R(B)");
  EXPECT_EQ(listener.places, std::vector<std::string>{ "R" });
  EXPECT_EQ(t.A1.useCount(), 1);
}

TEST(TreeIterator, DisconnectHandsTheChildrenToTheParent)
{
  SmallTree t;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle a(t.at(t.A));
  // disconnect moves A's children to the end of R's child list after B, deletes A itself, and
  // notifies once with an iterator on no node.
  EXPECT_TRUE(a->disconnect());
  EXPECT_FALSE(a->isValid());
  EXPECT_EQ(shapeOf(*t.tree), "R(B A1 A2)");
  EXPECT_EQ(listener.places, std::vector<std::string>{ "invalid" });
  EXPECT_EQ(t.A.useCount(), 1) << "the disconnected node is deleted";
  VesselTreeIteratorHandle a1(t.at(t.A1));
  EXPECT_EQ(walk(a1->parents()), "R") << "the moved children have the new parent";
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  EXPECT_FALSE(r->disconnect()) << "the root has no parent";
}

TEST(TreeIterator, GraftingCopiesTheShapeAndSharesTheVessels)
{
  SmallTree t;
  SmallTree source;
  RecordingListener listener;
  t.tree->addTreeChangeListener(&listener);
  VesselTreeIteratorHandle b(t.at(t.B));
  // Adding a whole tree appends a copy of its shape under B. The copied nodes hold the same vessel
  // handles as the source.
  EXPECT_TRUE(b->add(*source.tree));
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2) B(R(A(A1 A2) B)))");
  EXPECT_EQ(listener.places.size(), 5u) << "one notification per copied node";
  EXPECT_EQ(source.A1.useCount(), 3) << "fixture, source node and copied node share the vessel";
  EXPECT_EQ(source.tree->count(), 5) << "the source is unchanged";

  LinkedVesselTree empty;
  EXPECT_FALSE(b->add(empty)) << "an empty tree grafts nothing";
  VesselTreeIteratorHandle gone(t.at(t.A));
  gone->remove();
  EXPECT_FALSE(gone->add(*source.tree));
}

TEST(TreeIterator, GraftingIntoAnEmptyTreeMakesTheRoot)
{
  SmallTree source;
  LinkedVesselTree tree;
  RecordingListener listener;
  tree.addTreeChangeListener(&listener);
  VesselTreeIteratorHandle it(tree.preorderIterator());
  EXPECT_TRUE(it->add(*source.tree));
  EXPECT_EQ(shapeOf(tree), "R(A(A1 A2) B)");
  EXPECT_EQ(listener.places.size(), 6u) << "one per copied node and one for the new root";
  EXPECT_EQ(nameOf(it->get()), "R");
}

TEST(TreeIterator, GraftingATreeIntoItselfCopiesItOnce)
{
  SmallTree t;
  VesselTreeIteratorHandle a2(t.at(t.A2));
  // Here the source is the tree being changed. The expected shape shows it is copied once, as it
  // stood before the add, and not again through the newly added nodes.
  EXPECT_TRUE(a2->add(*t.tree));
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2(R(A(A1 A2) B))) B)");
}

TEST(TreeIterator, CloneAndAssignmentKeepTheirOwnPositions)
{
  SmallTree t;
  VesselTreeIteratorHandle leaves(t.tree->leafIterator());
  // After the first leaf the clone copies both the position and the inner walk, so both iterators
  // yield the rest on their own.
  EXPECT_EQ(nameOf(leaves->next()), "A1");
  VesselTreeIteratorHandle copy(leaves->clone());
  EXPECT_EQ(walk(*leaves), "A2 B");
  EXPECT_EQ(walk(*copy), "A2 B") << "the clone has its own inner walk";

  VesselTreeIteratorHandle level(t.tree->levelorderIterator(9));
  level->next();
  VesselTreeIteratorHandle levelCopy(level->clone());
  EXPECT_EQ(walk(*level), "A B A1 A2");
  EXPECT_EQ(walk(*levelCopy), "A B A1 A2");

  VesselTreeIteratorHandle pre(t.tree->preorderIterator());
  VesselTreeIteratorHandle atA2(t.at(t.A2));
  *pre = *atA2;
  EXPECT_EQ(nameOf(pre->get()), "A2");
  EXPECT_EQ(walk(*pre), "B");
}

TEST(WalkTreeIterator, SteersUpAndDown)
{
  SmallTree t;
  WalkerHandle w(t.tree->getArbitraryTreeIterator());
  EXPECT_EQ(w->getType(), 1);
  // gotoChild and gotoParent return false when there is no such node, and they leave the walker
  // where it was: A stays current after the failed gotoChild(5).
  EXPECT_TRUE(w->gotoChild(0));
  EXPECT_EQ(nameOf(w->get()), "A");
  EXPECT_FALSE(w->gotoChild(5));
  EXPECT_TRUE(w->gotoChild(1));
  EXPECT_EQ(nameOf(w->get()), "A2");
  EXPECT_TRUE(w->gotoParent());
  EXPECT_TRUE(w->gotoParent());
  EXPECT_EQ(nameOf(w->get()), "R");
  EXPECT_FALSE(w->gotoParent());
  // Removing the root empties the tree, so both steering calls must throw instead of returning
  // false.
  w->remove();
  EXPECT_THROW(w->gotoChild(0), NoSuchElementException);
  EXPECT_THROW(w->gotoParent(), NoSuchElementException);
}

TEST(WalkTreeIterator, FromAChildIteratorWalksTheParentsChildrenAfterGoingUp)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  VesselTreeIteratorHandle children(r->children());
  EXPECT_EQ(nameOf(children->next()), "A");
  // The walker keeps the children kind (5). Its remaining elements are the children of its current
  // node A, and after gotoParent it lists R's children.
  WalkerHandle w(t.tree->getArbitraryTreeIterator(*children));
  EXPECT_EQ(w->getType(), 5);
  EXPECT_EQ(walk(w->clone()), "A1 A2") << "children of A";
  EXPECT_TRUE(w->gotoParent());
  EXPECT_EQ(walk(*w), "A B");
}

TEST(WalkTreeIterator, RefusesKindsItCannotWalk)
{
  SmallTree t;
  for (VesselTreeIterator * made : { t.tree->leafIterator(), t.tree->inorderIterator() })
  {
    VesselTreeIteratorHandle it(made);
    // IllegalArgumentException is thrown by pointer, so the handler deletes it before reporting
    // that it was caught.
    const auto refused = [](const std::function<void()> & attempt)
    {
      try
      {
        attempt();
      }
      catch (IllegalArgumentException * e)
      {
        delete e;
        return true;
      }
      return false;
    };
    // Neither leaf nor inorder iterators may become walkers, whether by conversion or through
    // getChild.
    EXPECT_TRUE(refused([&] { WalkerHandle w(t.tree->getArbitraryTreeIterator(*it)); })) << it->getType();
    EXPECT_TRUE(refused([&] { WalkerHandle w(it->getChild(0)); })) << it->getType();
  }
}

TEST(WalkTreeIterator, GetChildKeepsTheIteratorsKind)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.at(t.R));
  // getChild returns a walker on child 0 that keeps the parent iterator's kind, so a walk from A
  // carries on in preorder through B.
  WalkerHandle childA(r->getChild(0));
  EXPECT_EQ(childA->getType(), 1);
  EXPECT_EQ(walk(*childA), "A A1 A2 B");
  VesselTreeIteratorHandle parentsOfA1(t.at(t.A1)->parents());
  WalkerHandle up(parentsOfA1->getChild(0)) /* stands on A1 */;
  EXPECT_EQ(up->getType(), 6);
  EXPECT_EQ(walk(*up), "A R");
  // A child index with no child yields null.
  EXPECT_EQ(r->getChild(7), nullptr);
}

TEST(WalkTreeIterator, AddMakesTheRootOfAnEmptyTree)
{
  LinkedVesselTree tree;
  WalkerHandle w(tree.getArbitraryTreeIterator());
  VesselHandle root(new Vessel(1));
  // On an empty tree, add on the walker makes the root. The second add puts a child under the root
  // while the walker stays on it.
  EXPECT_TRUE(w->add(root));
  EXPECT_EQ(w->get(), root);
  w->add(VesselHandle(new Vessel(2)));
  EXPECT_EQ(walk(*w), "R A") << "the inner walk starts at the new root";
}
/** A comb 100,000 levels deep: spine vessel k (id 2k) has the side leaf 2k+1
 * and the next spine vessel as children; the last spine vessel is a leaf. Every
 * walk, writing, reading back and deleting work without recursion, and every
 * walk yields the order worked out by hand. */
TEST(TreeIterator, EveryKindWalksAVeryDeepComb)
{
  constexpr int levels = 100000;
  auto * root = new LinkedNode<VesselHandle>(VesselHandle(new Vessel(0)), nullptr);
  LinkedNode<VesselHandle> * spine = root;
  for (int k = 0; k < levels; ++k)
  {
    // The side leaf is added first, so it is child 0 of each spine vessel and the next spine
    // vessel is child 1.
    spine->addChild(new LinkedNode<VesselHandle>(VesselHandle(new Vessel(2 * k + 1)), spine));
    auto * next = new LinkedNode<VesselHandle>(VesselHandle(new Vessel(2 * k + 2)), spine);
    spine->addChild(next);
    spine = next;
  }
  VesselTreeHandle tree(new LinkedVesselTree(root, false));

  // Drains an iterator into its vessel ids, taking the raw iterator into a handle.
  const auto ids = [](VesselTreeIterator * it)
  {
    VesselTreeIteratorHandle owner(it);
    std::vector<int> out;
    while (owner->hasNext())
    {
      out.push_back(owner->next()->getId());
    }
    return out;
  };
  // Preorder is 0 to 2n in order, because each side leaf comes right before the next spine vessel.
  // The leaves are the side leaves followed by the last spine vessel 2n. Postorder is the leaves,
  // then the spine vessels from the deepest up. For n = 2: leaves 1 3 4, postorder 1 3 4 2 0.
  std::vector<int> preorder, postorder, leaves;
  for (int id = 0; id <= 2 * levels; ++id)
  {
    preorder.push_back(id);
  }
  for (int k = 0; k < levels; ++k)
  {
    leaves.push_back(2 * k + 1);
  }
  leaves.push_back(2 * levels);
  postorder = leaves;
  for (int k = levels - 1; k >= 0; --k)
  {
    postorder.push_back(2 * k);
  }
  EXPECT_EQ(ids(tree->preorderIterator()), preorder);
  EXPECT_EQ(ids(tree->levelorderIterator(levels + 1)), preorder) << "each level holds a leaf and a spine vessel";
  EXPECT_EQ(ids(tree->postorderIterator()), postorder);
  EXPECT_EQ(ids(tree->leafIterator()), leaves);
  EXPECT_EQ(tree->count(), 2 * levels + 1);

  // Writing the tree to text and reading it back puts the stream code through the same depth.
  std::stringstream text;
  text << tree;
  VesselTreeHandle back;
  text >> back;
  ASSERT_TRUE(back);
  EXPECT_EQ(ids(back->postorderIterator()), postorder);
  // Releasing both handles here makes destroying the deep trees part of the test.
  tree = nullptr;
  back = nullptr;
}
} // namespace
} // namespace vemo
