/*
 * Checks a data storage that keeps nodes in insertion order with source and derivation links
 * between them, together with node predicates and a UID generator. The fixture builds five nodes
 * in which margin has two sources and surface hangs under proposal, so the graph has both direct
 * and transitive links. The tests look nodes up by name, walk sources and derivations directly or
 * transitively with an optional predicate filter, and expect invalid adds to throw while leaving
 * the contents untouched. They also expect removal to drop a node's links but keep its
 * derivations, expect add and remove observers to run at set points, and check how predicates
 * combine. The last test checks the UIDs' prefix and length, their uniqueness across threads, and
 * the errors for an exhausted or empty random part.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "vemoDataStorage.h"
#include "vemoImage.h"
#include "vemoNodePredicateAnd.h"
#include "vemoNodePredicateDataType.h"
#include "vemoNodePredicateNot.h"
#include "vemoNodePredicateOr.h"
#include "vemoNodePredicateProperty.h"
#include "vemoProperties.h"
#include "vemoSurface.h"
#include "vemoUIDGenerator.h"

namespace vemo
{
namespace
{
// The data defaults to null, which gives a node with no data; such nodes serve as outsiders that
// are never added.
DataNode::Pointer
MakeNode(const std::string & name, BaseData * data = nullptr)
{
  auto node = DataNode::New();
  node->SetName(name);
  node->SetData(data);
  return node;
}

// Copies the names in the set's order, so each comparison also checks the order.
std::vector<std::string>
Names(const DataStorage::SetOfObjects * nodes)
{
  std::vector<std::string> names;
  for (const auto & node : *nodes)
  {
    names.push_back(node->GetName());
  }
  return names;
}

/** liver <- tumour <- margin, liver <- proposal <- surface; margin also derived from proposal. */
class DataStorageTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    storage = DataStorage::New();
    liver = MakeNode("liver", Image::New());
    tumour = MakeNode("tumour", Image::New());
    proposal = MakeNode("proposal", Image::New());
    margin = MakeNode("margin", Image::New());
    surface = MakeNode("surface", Surface::New());
    storage->Add(liver);
    storage->Add(tumour, liver);
    storage->Add(proposal, liver);
    // Margin gets both sources in one call; the set lists tumour twice, yet GetSources(margin)
    // yields tumour and proposal once each.
    auto parents = DataStorage::SetOfObjects::New();
    parents->push_back(tumour);
    parents->push_back(proposal);
    parents->push_back(tumour); // repeated parent counts once
    storage->Add(margin, parents);
    storage->Add(surface, proposal);
  }

  DataStorage::Pointer storage;
  DataNode::Pointer liver, tumour, proposal, margin, surface;
};

TEST_F(DataStorageTest, KeepsInsertionOrderAndFindsByName)
{
  EXPECT_EQ(Names(storage->GetAll()), (std::vector<std::string>{ "liver", "tumour", "proposal", "margin", "surface" }));
  // Lookups return raw pointers, and nullptr for an unknown name.
  EXPECT_EQ(storage->GetNamedNode("proposal"), proposal.GetPointer());
  EXPECT_EQ(storage->GetNamedNode("nothing"), nullptr);
  // By default only direct derivations of the given source are searched: surface derives from
  // proposal, so the search from liver finds nothing.
  EXPECT_EQ(storage->GetNamedDerivedNode("surface", proposal), surface.GetPointer());
  EXPECT_EQ(storage->GetNamedDerivedNode("surface", liver), nullptr);
  // With the third argument false the search also covers derivations of derivations and reaches
  // surface through proposal.
  EXPECT_EQ(storage->GetNamedDerivedNode("surface", liver, false), surface.GetPointer());
}

TEST_F(DataStorageTest, SourcesAndDerivationsDirectAndTransitive)
{
  EXPECT_EQ(Names(storage->GetSources(margin)), (std::vector<std::string>{ "tumour", "proposal" }));
  // The transitive walk appends liver after the direct sources, once, although both tumour and
  // proposal lead to it.
  EXPECT_EQ(Names(storage->GetSources(margin, nullptr, false)),
            (std::vector<std::string>{ "tumour", "proposal", "liver" }));
  EXPECT_EQ(Names(storage->GetDerivations(liver)), (std::vector<std::string>{ "tumour", "proposal" }));
  // Direct derivations come first, then margin and surface; margin appears once though it derives
  // from two nodes.
  EXPECT_EQ(Names(storage->GetDerivations(liver, nullptr, false)),
            (std::vector<std::string>{ "tumour", "proposal", "margin", "surface" }));
  auto surfaces = NodePredicateDataType::New("Surface");
  // The predicate filters the transitive result: the other three derivations hold images, so only
  // surface stays.
  EXPECT_EQ(Names(storage->GetDerivations(liver, surfaces, false)), (std::vector<std::string>{ "surface" }));
  // A node that is not in the storage gives an empty set rather than an exception.
  EXPECT_EQ(storage->GetSources(MakeNode("outsider"))->size(), 0u);
}

TEST_F(DataStorageTest, RefusesDuplicatesCyclesAndUnknownParents)
{
  // Snapshot taken so the last check can show that every failed add left the storage unchanged.
  const auto before = Names(storage->GetAll());
  // Each rejected add throws itk::ExceptionObject: a node already present, a null node, a parent
  // not in the storage, and a node as its own parent.
  EXPECT_THROW(storage->Add(liver), itk::ExceptionObject);
  EXPECT_THROW(storage->Add(nullptr), itk::ExceptionObject);
  auto outsider = MakeNode("outsider");
  EXPECT_THROW(storage->Add(MakeNode("child"), outsider), itk::ExceptionObject);
  auto self = MakeNode("self");
  EXPECT_THROW(storage->Add(self, self), itk::ExceptionObject);
  EXPECT_FALSE(storage->Exists(self));
  EXPECT_EQ(Names(storage->GetAll()), before);
}

TEST_F(DataStorageTest, RemoveDropsRelationsButKeepsDerivations)
{
  // Surface loses its only source but stays; margin keeps tumour; liver's direct derivations
  // shrink to tumour.
  storage->Remove(proposal);
  EXPECT_FALSE(storage->Exists(proposal));
  EXPECT_TRUE(storage->Exists(surface));
  EXPECT_EQ(storage->GetSources(surface)->size(), 0u);
  EXPECT_EQ(Names(storage->GetSources(margin)), (std::vector<std::string>{ "tumour" }));
  EXPECT_EQ(Names(storage->GetDerivations(liver)), (std::vector<std::string>{ "tumour" }));
  // A removed node may be added again.
  storage->Add(proposal, liver);
  EXPECT_TRUE(storage->Exists(proposal));
  storage->Remove(MakeNode("outsider")); // ignored
}

TEST_F(DataStorageTest, ObserversSeeAddedNodesAfterAndRemovedNodesBeforeTheChange)
{
  std::vector<std::string> events;
  // Each observer returns an int id that is later passed back to detach it.
  const int added = storage->AddNodeAddedObserver(
    [&](DataNode * node)
    { events.push_back("added " + node->GetName() + (storage->Exists(node) ? " (in)" : " (out)")); });
  const int removed = storage->AddNodeRemovedObserver(
    [&](DataNode * node)
    {
      // "(in) derived 2" shows the remove observer runs while proposal is still stored and still
      // linked to margin and surface.
      events.push_back("removed " + node->GetName() + (storage->Exists(node) ? " (in)" : " (out)") + " derived " +
                       std::to_string(storage->GetDerivations(node)->size()));
    });
  storage->Add(MakeNode("vessels"), liver);
  storage->Remove(proposal);
  // Neither a second removal nor the failed add below produces an event.
  storage->Remove(proposal); // not in the storage: no event
  EXPECT_THROW(storage->Add(liver), itk::ExceptionObject);
  storage->RemoveNodeAddedObserver(added);
  storage->RemoveNodeRemovedObserver(removed);
  storage->Add(MakeNode("unobserved"));
  // After detaching, the add and the removal here leave `events` unchanged.
  storage->Remove(liver);
  EXPECT_EQ(events, (std::vector<std::string>{ "added vessels (in)", "removed proposal (in) derived 2" }));
}

TEST_F(DataStorageTest, Predicates)
{
  // Tumour's value is false and margin's true, so a test for the bare property matches both, while
  // a test with a value matches only margin.
  margin->SetBoolProperty("binary", true);
  tumour->SetBoolProperty("binary", false);
  surface->SetBoolProperty("helper object", true);

  // Without a value the predicate matches any node that has the property.
  auto binary = NodePredicateProperty::New("binary");
  auto binaryTrue = NodePredicateProperty::New("binary", BoolProperty::New(true));
  auto helper = NodePredicateProperty::New("helper object", BoolProperty::New(true));
  auto images = NodePredicateDataType::New("Image");

  EXPECT_EQ(Names(storage->GetSubset(binary)), (std::vector<std::string>{ "tumour", "margin" }));
  EXPECT_EQ(Names(storage->GetSubset(binaryTrue)), (std::vector<std::string>{ "margin" }));
  // Nodes that lack "helper object" fail the inner test, so Not keeps every node but surface.
  EXPECT_EQ(Names(storage->GetSubset(NodePredicateNot::New(helper))),
            (std::vector<std::string>{ "liver", "tumour", "proposal", "margin" }));
  // Image-type nodes without "binary": liver and proposal; surface drops out by type and tumour
  // and margin by the property.
  EXPECT_EQ(Names(storage->GetSubset(NodePredicateAnd::New(images, NodePredicateNot::New(binary)))),
            (std::vector<std::string>{ "liver", "proposal" }));
  EXPECT_EQ(Names(storage->GetSubset(NodePredicateOr::New(binaryTrue, helper))),
            (std::vector<std::string>{ "margin", "surface" }));
  // A value of another class does not match.
  EXPECT_EQ(storage->GetSubset(NodePredicateProperty::New("binary", IntProperty::New(1)))->size(), 0u);
  // An And with no operands matches no node.
  EXPECT_EQ(storage->GetSubset(NodePredicateAnd::New())->size(), 0u);
  // GetNode returns a single match, here margin, the one node with binary true.
  EXPECT_EQ(storage->GetNode(binaryTrue), margin.GetPointer());
  EXPECT_THROW(NodePredicateNot::New(nullptr), itk::ExceptionObject);
  // A null node simply fails the check.
  EXPECT_FALSE(images->CheckNode(nullptr));
}

TEST(UIDGenerator, PrefixLengthAndUniquenessAcrossThreads)
{
  // The prefix has 12 characters and the random part 8, so each UID is 20 long.
  UIDGenerator generator("BinaryImage_", 8);
  const std::string uid = generator.GetUID();
  ASSERT_EQ(uid.size(), 12u + 8u);
  // rfind with position 0 succeeds only at the start, so this checks the prefix.
  EXPECT_EQ(uid.rfind("BinaryImage_", 0), 0u);

  // Short random parts collide quickly unless the generator remembers what it gave out.
  std::vector<std::vector<std::string>> perThread(4);
  std::vector<std::thread> threads;
  for (auto & uids : perThread)
  {
    threads.emplace_back(
      [&uids]()
      {
        // Each thread has its own generator with a 2-character random part; 4 threads x 300 = 1200
        // distinct UIDs means uniqueness holds across generator instances, not only within one.
        UIDGenerator shortGenerator("T_", 2);
        for (int i = 0; i < 300; ++i)
        {
          uids.push_back(shortGenerator.GetUID());
        }
      });
  }
  for (auto & thread : threads)
  {
    thread.join();
  }
  std::set<std::string> all;
  for (const auto & uids : perThread)
  {
    all.insert(uids.begin(), uids.end());
  }
  EXPECT_EQ(all.size(), 1200u);

  // With a 1-character part the first 36 calls succeed and the 37th throws std::runtime_error; a
  // length of 0 is refused at construction with std::invalid_argument.
  UIDGenerator tiny("X", 1);
  for (int i = 0; i < 36; ++i)
  {
    tiny.GetUID();
  }
  EXPECT_THROW(tiny.GetUID(), std::runtime_error);
  EXPECT_THROW(UIDGenerator("Y", 0), std::invalid_argument);
}
} // namespace
} // namespace vemo
