/*
 * Tests for LinkedVesselTree and its LinkedNode nodes. Most are built on the SmallTree fixture
 * R(A(A1 A2) B) from the test helpers and checked through shapeOf, walk and the arBase::counter
 * registry. They cover queries, equality, listeners, views from getSubTree, re-rooting, swapping
 * subtrees, and the node operations that place, remove and replace children by index. A final
 * randomised test keeps a plain vector of the root's children in step with 400 edits. After each
 * edit it compares the child positions and three walk orders with that vector.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vemoVesselTreeTestHelpers.h"

namespace vemo
{
namespace
{
using namespace treetest;
using NodeType = Node<VesselHandle>;
using LinkedNodeType = LinkedNode<VesselHandle>;

TEST(LinkedTree, QueriesOnTheSmallTree)
{
  SmallTree t;
  VesselHandle stranger(new Vessel(2));
  EXPECT_EQ(t.tree->count(), 5);
  EXPECT_TRUE(t.tree->contains(t.A2));
  EXPECT_FALSE(t.tree->contains(stranger)) << "contains compares identity, not content";
  EXPECT_TRUE(t.tree->isRoot(t.R));
  EXPECT_FALSE(t.tree->isRoot(t.A));
  EXPECT_TRUE(t.tree->isLeaf(t.A1));
  EXPECT_FALSE(t.tree->isLeaf(t.A));
  EXPECT_FALSE(t.tree->isLeaf(stranger));
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2) B)");
}

TEST(LinkedTree, EmptyAndSingleNodeTrees)
{
  LinkedVesselTree empty;
  VesselHandle v(new Vessel(1));
  EXPECT_EQ(empty.count(), 0);
  EXPECT_FALSE(empty.isRoot(v));
  EXPECT_FALSE(empty.isLeaf(v));
  EXPECT_FALSE(empty.contains(VesselHandle()));

  LinkedVesselTree single;
  EXPECT_TRUE(single.setRoot(v));
  EXPECT_FALSE(single.setRoot(VesselHandle(new Vessel(2)))) << "a tree has one root";
  EXPECT_TRUE(single.isLeaf(VesselHandle(new Vessel(9)))) << "a single node is a leaf whatever the value";
  EXPECT_EQ(single.count(), 1);
}

TEST(LinkedTree, EqualityWalksBothTreesInStep)
{
  SmallTree t;
  VesselTreeHandle same(new LinkedVesselTree());
  VesselTreeIteratorHandle it(same->preorderIterator());
  // Adding a whole tree through an iterator on the empty tree grafts it, so same holds the very
  // vessel handles of t.tree.
  it->add(*t.tree);
  EXPECT_TRUE(*same == *t.tree) << "a graft shares the vessels, so the values are identical";

  SmallTree other;
  EXPECT_FALSE(*other.tree == *t.tree) << "same shape and ids, but other vessels";

  VesselTreeIteratorHandle leaf(t.at(t.B));
  // Giving B a child makes t.tree one node longer than same, which compared equal above.
  leaf->add(VesselHandle(new Vessel(6)));
  EXPECT_FALSE(*same == *t.tree) << "one walk ends earlier";
  LinkedVesselTree empty1, empty2;
  EXPECT_TRUE(empty1 == empty2);
}

TEST(LinkedTree, SetRootNotifiesClearDoesNot)
{
  LinkedVesselTree tree;
  RecordingListener listener;
  EXPECT_TRUE(tree.addTreeChangeListener(&listener));
  EXPECT_FALSE(tree.addTreeChangeListener(&listener)) << "a listener is registered once";
  // The registry size is taken after the listener is added, so that setRoot can be seen to add
  // only the new vessel. The iterator passed to the listener must be released again.
  const auto registered = arBase::counter.size();
  tree.setRoot(VesselHandle(new Vessel(1)));
  EXPECT_EQ(listener.places, std::vector<std::string>{ "R" });
  EXPECT_EQ(arBase::counter.size(), registered + 1) << "the notification's iterator is released, the vessel kept";
  // clear changes the tree without telling the listener, whose record keeps its single entry.
  tree.clear();
  EXPECT_EQ(tree.count(), 0);
  EXPECT_EQ(listener.places.size(), 1u);
  EXPECT_EQ(arBase::counter.size(), registered) << "clear deleted the vessel with its node";
  EXPECT_TRUE(tree.removeTreeChangeListener(&listener));
  EXPECT_FALSE(tree.removeTreeChangeListener(&listener));
  // Once removed, the listener is not told: setRoot on the cleared tree succeeds but adds no
  // entry.
  tree.setRoot(VesselHandle(new Vessel(1)));
  EXPECT_EQ(listener.places.size(), 1u);
}

TEST(LinkedTree, ListenersAreToldInRegistrationOrder)
{
  struct Ordered : VesselTree::TreeChangeListener
  {
    Ordered(std::string name, std::string & log)
      : name(std::move(name))
      , log(log)
    {
    }
    void
    treeChanged(VesselTreeIterator &) override
    {
      log += name;
    }
    std::string name;
    std::string & log;
  };
  std::string log;
  Ordered first("1", log), second("2", log), third("3", log);
  LinkedVesselTree tree;
  tree.addTreeChangeListener(&first);
  tree.addTreeChangeListener(&second);
  tree.addTreeChangeListener(&third);
  // Removing second and registering it again moves it to the end, so the log reads 1, 3, 2 rather
  // than the first registration order.
  tree.removeTreeChangeListener(&second);
  tree.addTreeChangeListener(&second);
  tree.setRoot(VesselHandle(new Vessel(1)));
  EXPECT_EQ(log, "132");
}

TEST(LinkedTree, DeletingATreeReleasesEveryVessel)
{
  // Counts registry entries, not handles: a tree that released every vessel its nodes held leaves
  // the registry as large as before.
  const auto before = arBase::counter.size();
  {
    SmallTree t;
  }
  EXPECT_EQ(arBase::counter.size(), before);
}

TEST(LinkedTree, DeletingASubtreeViewKeepsTheTree)
{
  SmallTree t;
  {
    VesselTreeIteratorHandle a(t.at(t.A));
    // A view over A's subtree. Its destruction at the end of this block must not delete the nodes
    // it viewed.
    VesselTreeHandle view(a->getSubTree());
    EXPECT_EQ(view->count(), 3);
    EXPECT_TRUE(view->isRoot(t.A));
  }
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2) B)");
}

TEST(LinkedTree, ClearOnAViewDeletesTheViewedSubtree)
{
  SmallTree t;
  VesselTreeIteratorHandle a(t.at(t.A));
  VesselTreeHandle view(a->getSubTree());
  // Unlike destroying the view, clear on it removes A and its children from the underlying tree.
  view->clear();
  EXPECT_EQ(view->count(), 0);
  EXPECT_EQ(shapeOf(*t.tree), "R(B)");
}

TEST(LinkedTree, ReRootingTurnsThePathRound)
{
  // Chain R - A - A1 re-rooted at A1 gives A1 - A - R.
  SmallTree t;
  VesselTreeIteratorHandle a1(t.at(t.A1));
  // setRoot from an iterator on A1 reverses the path R-A-A1. Each former parent becomes the last
  // child of its former child, so R, with its remaining child B, ends up under A after A2.
  EXPECT_TRUE(t.tree->setRoot(*a1));
  EXPECT_EQ(shapeOf(*t.tree), "A1(A(A2 R(B)))") << "former ancestors become the last child";
  EXPECT_TRUE(t.tree->isRoot(t.A1));
  EXPECT_EQ(t.tree->count(), 5);
  VesselTreeIteratorHandle r(t.at(t.R));
  // parents() walks from R upward to the new root: first A, then A1.
  EXPECT_EQ(walk(r->parents()), "A A1");
}

TEST(LinkedTree, ReRootingRefusals)
{
  SmallTree t;
  VesselTreeIteratorHandle root(t.tree->preorderIterator());
  EXPECT_FALSE(t.tree->setRoot(*root)) << "already the root";
  VesselTreeIteratorHandle invalid(t.at(t.B));
  // The iterator on the removed B is refused as a new root, and B stays gone, as the final shape
  // shows.
  invalid->remove();
  EXPECT_FALSE(t.tree->setRoot(*invalid));
  VesselTreeIteratorHandle a(t.at(t.A));
  VesselTreeHandle view(a->getSubTree());
  VesselTreeIteratorHandle a1(t.at(t.A1));
  EXPECT_FALSE(view->setRoot(*a1)) << "a view is never re-rooted";
  SmallTree other;
  VesselTreeIteratorHandle foreign(other.at(other.A1));
  EXPECT_FALSE(t.tree->setRoot(*foreign)) << "a node of another tree";
  // None of the refusals changed either tree. Only B's removal shows in t.tree.
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2))");
  EXPECT_EQ(shapeOf(*other.tree), "R(A(A1 A2) B)");
}

// One swap: the names of the two nodes handed to swap, and the expected shape afterwards.
struct SwapCase
{
  const char * first;
  const char * second;
  const char * shape;
};

class LinkedTreeSwap : public ::testing::TestWithParam<SwapCase>
{
};

TEST_P(LinkedTreeSwap, ExchangesTwoSubtrees)
{
  SmallTree t;
  // Maps the case's names to the fixture's vessels, so that iterators can be placed on them with
  // at().
  const std::map<std::string, VesselHandle> byName{
    { "R", t.R }, { "A", t.A }, { "A1", t.A1 }, { "A2", t.A2 }, { "B", t.B }
  };
  VesselTreeIteratorHandle a(t.at(byName.at(GetParam().first)));
  VesselTreeIteratorHandle b(t.at(byName.at(GetParam().second)));
  EXPECT_TRUE(t.tree->swap(*a, *b));
  EXPECT_EQ(shapeOf(*t.tree), GetParam().shape);
  EXPECT_EQ(t.tree->count(), 5);
  // Parent pointers follow the exchange: every node's parent lists it.
  VesselTreeIteratorHandle all(t.tree->preorderIterator());
  // A stale parent pointer left by the exchange would make childPosition return -1 for that node.
  while (all->hasNext())
  {
    all->next();
    if (all->node()->getParent())
    {
      EXPECT_GE(all->node()->getParent()->childPosition(all->node()), 0);
    }
  }
}

// Swapping siblings, under the root or under A, gives the same shape in either argument order. A1
// with B exchanges subtrees at different depths, so B moves under A and A1 under R.
INSTANTIATE_TEST_SUITE_P(Cases,
                         LinkedTreeSwap,
                         ::testing::Values(SwapCase{ "A", "B", "R(B A(A1 A2))" },
                                           SwapCase{ "B", "A", "R(B A(A1 A2))" },
                                           SwapCase{ "A1", "A2", "R(A(A2 A1) B)" },
                                           SwapCase{ "A1", "B", "R(A(B A2) A1)" }));

TEST(LinkedTree, SwapRefusals)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  VesselTreeIteratorHandle a(t.at(t.A));
  VesselTreeIteratorHandle a1(t.at(t.A1));
  EXPECT_FALSE(t.tree->swap(*r, *a)) << "the root is an ancestor of every node";
  EXPECT_FALSE(t.tree->swap(*a1, *a)) << "a node and its ancestor would make a cycle";
  EXPECT_FALSE(t.tree->swap(*r, *r)) << "both parentless";
  VesselTreeIteratorHandle gone(t.at(t.B));
  gone->remove();
  // An iterator on a removed node is refused as well.
  EXPECT_FALSE(t.tree->swap(*gone, *a));
  EXPECT_EQ(shapeOf(*t.tree), "R(A(A1 A2))");
}

TEST(LinkedNode, PlacingAChildAtAnIndex)
{
  SmallTree t;
  VesselTreeIteratorHandle r(t.tree->preorderIterator());
  NodeType * root = r->node();
  VesselTreeIteratorHandle b(t.at(t.B));
  NodeType * nodeB = b->node();

  // R holds A at slot 0 and B at slot 1. Index 4 pads slots 2 and 3 with null, and countChildren
  // counts all five slots, the empty ones included.
  root->addChild(4, new LinkedNodeType(VesselHandle(new Vessel(40)), root));
  EXPECT_EQ(shapeOf(root), "R(A(A1 A2) B _ _ 40)") << "slots up to the index are padded empty";
  EXPECT_EQ(root->getChild(2), nullptr);
  EXPECT_EQ(root->countChildren(), 5);
  root->addChild(5, new LinkedNodeType(VesselHandle(new Vessel(50)), root));
  EXPECT_EQ(shapeOf(root), "R(A(A1 A2) B _ _ 40 50)") << "at the end it appends";
  // Slot 0 is occupied by A, so A and its subtree go. B stays at index 1, which getChild confirms
  // below.
  root->addChild(0, new LinkedNodeType(VesselHandle(new Vessel(10)), root));
  EXPECT_EQ(shapeOf(root), "R(10 B _ _ 40 50)") << "the old child is deleted, the others keep their slots";
  EXPECT_EQ(t.A.useCount(), 1) << "the deleted nodes released their vessels";
  EXPECT_EQ(t.A2.useCount(), 1);
  EXPECT_EQ(root->getChild(1), nodeB);
  // Indices out of range, negative or past the slots, give null rather than failing.
  EXPECT_EQ(root->getChild(-1), nullptr);
  EXPECT_EQ(root->getChild(99), nullptr);
  EXPECT_EQ(walk(t.tree->preorderIterator()), "R 10 B 40 50") << "walks step over empty slots";
}

TEST(LinkedNode, RemoveReplaceAndPositions)
{
  // A parent on the stack. Its children are made with a parent pointer but become children only
  // through addChild.
  LinkedNodeType parent(VesselHandle(new Vessel(1)), nullptr);
  auto * a = new LinkedNodeType(VesselHandle(new Vessel(2)), &parent);
  auto * b = new LinkedNodeType(VesselHandle(new Vessel(5)), &parent);
  parent.addChild(a);
  parent.addChild(b);
  EXPECT_EQ(parent.childPosition(b), 1);
  EXPECT_EQ(parent.childPosition(b->get()), 1);
  // Lookup by vessel compares handles by identity, so a new vessel that also has id 5 is not
  // found.
  EXPECT_EQ(parent.childPosition(VesselHandle(new Vessel(5))), -1);
  EXPECT_TRUE(parent.remove(a));
  EXPECT_FALSE(parent.remove(a));
  EXPECT_EQ(parent.childPosition(b), 0) << "later children move forward";
  EXPECT_EQ(a->getParent(), &parent) << "remove does not touch the parent pointer";
  // a takes b's slot. The second call fails because b is no longer a child.
  EXPECT_TRUE(parent.replaceChild(b, a));
  EXPECT_FALSE(parent.replaceChild(b, a));
  EXPECT_EQ(parent.getChild(0), a);
  // replaceChild left b's parent pointer set, as remove did for a. Both are cleared before b is
  // deleted.
  a->setParent(nullptr);
  b->setParent(nullptr);
  delete b;
  // set returns the handle it replaced, so the old vessel with id 2 stays reachable through old.
  const VesselHandle old = a->set(VesselHandle(new Vessel(9)));
  EXPECT_EQ(old->getId(), 2);
  EXPECT_EQ(a->get()->getId(), 9);
}

TEST(LinkedNode, DeletingANodeDetachesItsSubtree)
{
  SmallTree t;
  VesselTreeIteratorHandle a(t.at(t.A));
  // Deleting through the raw node pointer removes A, with A1 and A2, from R and releases their
  // vessels.
  delete a->node();
  EXPECT_EQ(shapeOf(*t.tree), "R(B)");
  EXPECT_EQ(t.A.useCount(), 1) << "only the fixture's handle is left";
}
/** A wide node edited at random through every operation that moves children
 * (removal, appending, placing at an index, replacing, swapping, removal
 * through an iterator): child positions and every walk agree with a plain list
 * of the children after each step. */
TEST(LinkedNode, PositionsAndWalksFollowEveryEditOfAWideNode)
{
  VesselTreeHandle tree(new LinkedVesselTree());
  VesselTreeIteratorHandle top(tree->preorderIterator());
  top->add(VesselHandle(new Vessel(0)));
  // After add, the iterator stands on the new root, so node() gives the root that all later edits
  // work on.
  NodeType * root = top->node();
  std::vector<NodeType *> model;
  int nextId = 1;
  // Each new child takes the next id, so names stay unique and the expected walks can be spelled
  // out from the model.
  const auto newChild = [&] { return new LinkedNodeType(VesselHandle(new Vessel(nextId++)), root); };
  for (int i = 0; i < 300; ++i)
  {
    model.push_back(newChild());
    root->addChild(model.back());
  }
  // A fixed seed makes the 400 steps the same on every run.
  std::mt19937 random(14);
  // Each call builds a distribution over the current model size. The model cannot run empty: every
  // six steps remove two children and add one, about 67 net from the starting 300 over the run.
  const auto pick = [&] { return std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random); };
  for (int step = 0; step < 400; ++step)
  {
    // The six edits cycle in a fixed order. Cases 2, 3 and 4 keep the child count, case 1 adds a
    // child, and case 0 and the default remove one.
    switch (step % 6)
    {
      case 0:
      { // take a child out and delete it
        NodeType * gone = model[pick()];
        ASSERT_TRUE(root->remove(gone));
        model.erase(std::find(model.begin(), model.end(), gone));
        // remove leaves the parent pointer set, so it is cleared before the delete.
        gone->setParent(nullptr);
        delete gone;
        break;
      }
      case 1:
        model.push_back(newChild());
        root->addChild(model.back());
        break;
      case 2:
      { // a new child in an occupied slot deletes the old one
        const std::size_t i = pick();
        model[i] = newChild();
        // addChild at an occupied index deletes the child already there, so the old model entry is
        // not deleted here.
        root->addChild(static_cast<int>(i), model[i]);
        break;
      }
      case 3:
      { // a fresh node replaces a child, which is deleted
        const std::size_t i = pick();
        NodeType * old = model[i];
        model[i] = newChild();
        ASSERT_TRUE(root->replaceChild(old, model[i]));
        old->setParent(nullptr);
        delete old;
        break;
      }
      case 4:
      { // two siblings change places
        const std::size_t i = pick();
        const std::size_t j = pick();
        // Two preorder iterators are advanced until they stand on the chosen children. i may equal
        // j, and swap must still succeed then.
        VesselTreeIteratorHandle a(tree->preorderIterator()), b(tree->preorderIterator());
        while (a->node() != model[i] && a->hasNext())
        {
          a->next();
        }
        while (b->node() != model[j] && b->hasNext())
        {
          b->next();
        }
        ASSERT_TRUE(tree->swap(*a, *b));
        std::swap(model[i], model[j]);
        break;
      }
      default:
      { // removal through an iterator standing on the child
        const std::size_t i = pick();
        VesselTreeIteratorHandle it(tree->preorderIterator());
        // There is no hasNext guard: the chosen child is always in the tree, so the walk reaches
        // it.
        while (it->node() != model[i])
        {
          it->next();
        }
        ASSERT_TRUE(it->remove());
        // Only the model entry is erased here. The test itself does not delete the node.
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
    ASSERT_EQ(root->countChildren(), static_cast<int>(model.size()));
    // The expected preorder is the root 0, then each child in model order. Postorder puts the
    // children first and the root last.
    std::string expected = "0";
    std::string expectedPostorder;
    for (std::size_t i = 0; i < model.size(); ++i)
    {
      ASSERT_EQ(root->childPosition(model[i]), static_cast<int>(i)) << "step " << step;
      expected += " " + nameOf(model[i]->get());
      expectedPostorder += nameOf(model[i]->get()) + " ";
    }
    ASSERT_EQ(walk(tree->preorderIterator()), expected) << "step " << step;
    ASSERT_EQ(walk(tree->postorderIterator()), expectedPostorder + "0") << "step " << step;
    // For this one-level tree, the level-order walk with argument 1 must give the same sequence as
    // preorder.
    ASSERT_EQ(walk(tree->levelorderIterator(1)), expected) << "step " << step;
  }
}
} // namespace
} // namespace vemo
