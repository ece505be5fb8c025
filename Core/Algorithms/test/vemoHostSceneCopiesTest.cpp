#include <gtest/gtest.h>

#include <vtkLookupTable.h>

#include "vemoHostScene.h"
#include "vemoLookupTableProperty.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"

// The copy of a scene that is saved while the user goes on working, and the
// scene file, keep colour tables of their own: a table the user recolours
// afterwards must not reach the copy (a wrong share), and the copy must hold
// the colours as they were (a wrong copy).
namespace vemo
{
namespace
{
class HostSceneCopies : public TemporaryDirectoryTest
{
};

const VesselTreeLookupTable *
TreeColours(const DataNode * node)
{
  const auto * property =
    dynamic_cast<const VesselTreeLookupTableProperty *>(node->GetProperty("VesselTreeLookupTable"));
  return property != nullptr ? property->GetValue() : nullptr;
}

const LookupTable *
LabelColours(const DataNode * node)
{
  const auto * property = dynamic_cast<const LookupTableProperty *>(node->GetProperty("LookupTable"));
  return property != nullptr ? property->GetLookupTable() : nullptr;
}

TEST_F(HostSceneCopies, SnapshotAndSavedSceneKeepTheColoursOfTheirTime)
{
  auto storage = DataStorage::New();
  auto treeNode = HostScene::AddVesselTree(storage, testtrees::MakeSmallTree(), "portal.ves");
  VesselTreeLookupTable * treeTable = const_cast<VesselTreeLookupTable *>(TreeColours(treeNode));
  ASSERT_NE(treeTable, nullptr);
  VesselTreeLookupTable::ColorType picked;
  picked.Set(0.25, 0.5, 0.75, 1.0);
  treeTable->SetColorForActive(picked);

  auto labels = TestImages::Make<unsigned char>(4, 4, 4, [](int x, int, int) { return x > 1 ? 1 : 0; });
  auto labelNode = HostScene::Add(storage, labels, "areas");
  auto labelTable = LookupTable::New();
  labelTable->GetVtkLookupTable()->SetNumberOfTableValues(2);
  labelTable->GetVtkLookupTable()->Build();
  const double red[4] = { 1, 0, 0, 1 };
  labelTable->SetTableValue(1, red);
  labelNode->SetProperty("LookupTable", LookupTableProperty::New(labelTable));

  const DataStorage::Pointer snapshot = HostScene::Snapshot(storage);
  const DataNode * treeCopy = snapshot->GetNamedNode("portal");
  const DataNode * labelCopy = snapshot->GetNamedNode("areas");
  ASSERT_NE(treeCopy, nullptr);
  ASSERT_NE(labelCopy, nullptr);
  ASSERT_NE(TreeColours(treeCopy), nullptr);
  ASSERT_NE(LabelColours(labelCopy), nullptr);
  EXPECT_NE(TreeColours(treeCopy), treeTable);
  EXPECT_NE(LabelColours(labelCopy), LabelColours(labelNode));
  EXPECT_EQ(TreeColours(treeCopy)->GetColorForActive(), picked);

  // The user recolours both tables in place after the snapshot.
  VesselTreeLookupTable::ColorType other;
  other.Set(1.0, 1.0, 0.0, 1.0);
  treeTable->SetColorForActive(other);
  const double blue[4] = { 0, 0, 1, 1 };
  const_cast<LookupTable *>(LabelColours(labelNode))->SetTableValue(1, blue);
  EXPECT_EQ(TreeColours(treeCopy)->GetColorForActive(), picked);
  double rgba[4];
  LabelColours(labelCopy)->GetVtkLookupTable()->GetTableValue(1, rgba);
  EXPECT_EQ(rgba[0], 1.0);
  EXPECT_EQ(rgba[2], 0.0);

  // Saved and loaded again, the scene holds the snapshot's colours.
  const std::string scene = Path("case.rs");
  HostScene::Save(snapshot, scene);
  auto loaded = DataStorage::New();
  HostScene::Load(loaded, scene);
  const DataNode * treeLoaded = loaded->GetNamedNode("portal");
  ASSERT_NE(treeLoaded, nullptr);
  ASSERT_NE(TreeColours(treeLoaded), nullptr);
  EXPECT_EQ(TreeColours(treeLoaded)->GetColorForActive(), picked);
  const DataNode * labelLoaded = loaded->GetNamedNode("areas");
  ASSERT_NE(labelLoaded, nullptr);
  ASSERT_NE(LabelColours(labelLoaded), nullptr);
  LabelColours(labelLoaded)->GetVtkLookupTable()->GetTableValue(1, rgba);
  EXPECT_EQ(rgba[0], 1.0);
  EXPECT_EQ(rgba[2], 0.0);
}
} // namespace
} // namespace vemo
