/*
 * Tests the nodes HostScene adds for supply areas and safety margins: their roles, colours,
 * layers, flags, source links and data. Each check runs both on the live storage and on a storage
 * loaded back from a saved scene file. It also tests the list of data files read from a scene
 * file. The fixture builds a storage with a two-vessel portal vein tree and a tumour label image,
 * and each test adds its nodes to that. SavedAndLoaded writes case.rs into the temporary directory
 * and reads it into a fresh storage, so the same loop can check both storages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include <vtkNew.h>
#include <vtkSphereSource.h>

#include "vemoHostScene.h"
#include "vemoLookupTableProperty.h"
#include "vemoPlanningRoles.h"
#include "vemoPlanningSteps.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeTestTrees.h"

// The supply areas and the safety margin that every host adds to a scene:
// the properties each node gets, and that a saved scene keeps them.
namespace vemo
{
namespace
{
using C = VesselClassification;
using Calculator = VascularSupplyAreasCalculator;

// An 8 x 8 x 8 label image holding `value` where x < 4 and 0 elsewhere, so any label number can be
// placed in half the volume.
Image::Pointer
Labels(int value)
{
  return TestImages::Make<unsigned char>(8, 8, 8, [value](int x, int, int) { return x < 4 ? value : 0; });
}

// Linear search that returns the first node with this name, or null if none has it; the names in
// these tests are unique, so the first match is the only one.
DataNode *
Named(DataStorage * storage, const std::string & name)
{
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    if (node->GetName() == name)
    {
      return node;
    }
  }
  return nullptr;
}

// One node a test expects: its name, its planning role and the name of its single source node.
struct Expected
{
  std::string name;
  PlanningRoles::Role role;
  std::string parent;
};

class HostSceneNodesTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    storage = DataStorage::New();
    tree = VesselTreeData::New();
    // The two vessels differ in segment and in resection status, so a status-based supply area
    // colouring has more than one vessel to colour.
    tree->SetVesselTreeData(testtrees::MakeTree({ { 1, -1, C::VT_PortalVein, C::S_II, C::RS_Undefined },
                                                  { 2, 0, C::VT_PortalVein, C::S_V, C::RS_ToBeResected } }),
                            0);
    // "portal vein" and "tumor" are the names later checks expect as the sources of the added
    // nodes.
    treeNode = HostScene::Add(storage, tree, "portal vein");
    tumourNode = HostScene::Add(storage, Labels(1), "tumor");
  }

  /** Saves the storage as a scene and loads it into a new storage. */
  DataStorage::Pointer
  SavedAndLoaded()
  {
    // Every call writes the same file name, so a later call overwrites the earlier scene.
    HostScene::Save(storage, Path("case.rs"));
    auto loaded = DataStorage::New();
    HostScene::Load(loaded, Path("case.rs"));
    return loaded;
  }

  DataStorage::Pointer storage;
  VesselTreeData::Pointer tree;
  DataNode::Pointer treeNode;
  DataNode::Pointer tumourNode;
};

TEST_F(HostSceneNodesTest, SupplyAreasAreALabelOverlayInTheTreesColoursAndASceneKeepsThem)
{
  // The expected colour table is built separately by PlanningSteps from the same tree, node and
  // mode, so the node's table must match the planning step's colours.
  const auto mode = Calculator::ResectionStatusPorta;
  HostScene::AddSupplyAreas(storage, Labels(3), "supply areas (status)", tree, treeNode, mode);
  const LookupTable::Pointer expected = PlanningSteps::SupplyAreaColours(tree, treeNode, mode);

  const auto loaded = this->SavedAndLoaded();
  // The same checks run on the original storage and on the one loaded from the file, so the scene
  // has to keep every property.
  for (DataStorage * s : { storage.GetPointer(), loaded.GetPointer() })
  {
    DataNode * node = Named(s, "supply areas (status)");
    ASSERT_NE(node, nullptr);
    bool label = false;
    int layer = 0;
    EXPECT_TRUE(node->GetBoolProperty("label", label) && label);
    EXPECT_TRUE(node->GetIntProperty("layer", layer));
    EXPECT_EQ(layer, 10);
    EXPECT_EQ(PlanningRoles::Of(node), PlanningRoles::Role::SupplyAreas);
    const auto sources = s->GetSources(node);
    // The supply area node's only source is the vessel tree node it was coloured from.
    ASSERT_EQ(sources->size(), 1u);
    EXPECT_EQ(sources->at(0)->GetName(), "portal vein");
    auto * property = dynamic_cast<LookupTableProperty *>(node->GetProperty("LookupTable"));
    ASSERT_NE(property, nullptr);
    // Values 0 to 4 cover the background, the label 3 used here and values around it; the
    // tolerance lets the table pass after the save and load round trip.
    for (const int value : { 0, 1, 2, 3, 4 })
    {
      double got[4], want[4];
      property->GetLookupTable()->GetTableValue(value, got);
      expected->GetTableValue(value, want);
      for (int c = 0; c < 4; ++c)
      {
        EXPECT_NEAR(got[c], want[c], 1e-6) << "value " << value << " channel " << c;
      }
    }
  }
}

TEST_F(HostSceneNodesTest, DataFilesOfASceneAreThoseItLoadsFrom)
{
  // Adding a margin gives the scene one more node, and so one more data file.
  HostScene::AddMargin(storage, Labels(1), "safety margin (10 mm)", tumourNode);
  HostScene::Save(storage, Path("case.rs"));
  auto loaded = DataStorage::New();
  const auto scene = HostScene::Load(loaded, Path("case.rs"));
  // DataFiles reads only the scene file, yet must list the same files Load reports, one per node
  // in the saved storage.
  const auto files = HostScene::DataFiles(Path("case.rs"));
  EXPECT_EQ(files, scene.dataFiles);
  EXPECT_EQ(files.size(), storage->GetAll()->size());
  // The vessel tree is stored under its node name with the ".ves" extension.
  EXPECT_NE(std::find(files.begin(), files.end(), "portal vein.ves"), files.end());
  // Both a missing file and a file that is not a scene throw std::runtime_error.
  EXPECT_THROW(HostScene::DataFiles(Path("missing.rs")), std::runtime_error);
  {
    // The temporary stream is flushed and closed at the end of this statement, before DataFiles
    // reads the file.
    std::ofstream(Path("text.rs")) << "not a scene";
  }
  EXPECT_THROW(HostScene::DataFiles(Path("text.rs")), std::runtime_error);
}

TEST_F(HostSceneNodesTest, AMarginIsAnOrangeBinarySegmentationWithItsSurfaceBelowIt)
{
  vtkNew<vtkSphereSource> sphere;
  sphere->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());
  const std::size_t before = storage->GetAll()->size();
  HostScene::AddMargin(storage, Labels(1), "safety margin (5 mm)", tumourNode, surface);
  HostScene::AddMargin(storage, Labels(1), "safety margin (10 mm)", tumourNode);
  // The margin with a surface adds two nodes and the one without adds one, 3 in all.
  EXPECT_EQ(storage->GetAll()->size(), before + 3) << "a surface only when one is given";

  const auto loaded = this->SavedAndLoaded();
  for (DataStorage * s : { storage.GetPointer(), loaded.GetPointer() })
  {
    // The surface node is named after its margin with " surface" appended, and its source is that
    // margin node, not the tumour.
    const Expected nodes[] = { { "safety margin (5 mm)", PlanningRoles::Role::Margin, "tumor" },
                               { "safety margin (5 mm) surface", PlanningRoles::Role::Margin, "safety margin (5 mm)" },
                               { "safety margin (10 mm)", PlanningRoles::Role::Margin, "tumor" } };
    for (const Expected & e : nodes)
    {
      DataNode * node = Named(s, e.name);
      ASSERT_NE(node, nullptr) << e.name;
      EXPECT_EQ(PlanningRoles::Of(node), e.role) << e.name;
      float rgb[3] = { 0, 0, 0 };
      EXPECT_TRUE(node->GetColor(rgb));
      // All three margin nodes are orange, with colour (1, 0.5, 0).
      EXPECT_FLOAT_EQ(rgb[0], 1.0f);
      EXPECT_FLOAT_EQ(rgb[1], 0.5f);
      EXPECT_FLOAT_EQ(rgb[2], 0.0f);
      const auto sources = s->GetSources(node);
      ASSERT_EQ(sources->size(), 1u) << e.name;
      EXPECT_EQ(sources->at(0)->GetName(), e.parent);
      const bool isSurface = dynamic_cast<Surface *>(node->GetData()) != nullptr;
      // Only nodes whose name contains "surface" may hold Surface data; the others hold the label
      // images.
      EXPECT_EQ(isSurface, e.name.find("surface") != std::string::npos) << e.name;
      if (isSurface)
      {
        // Surfaces are drawn at half opacity, while margin images must be flagged as binary
        // segmentations.
        float opacity = 1.0f;
        EXPECT_TRUE(node->GetOpacity(opacity));
        EXPECT_FLOAT_EQ(opacity, 0.5f);
      }
      else
      {
        bool binary = false, segmentation = false;
        EXPECT_TRUE(node->GetBoolProperty("binary", binary) && binary) << e.name;
        EXPECT_TRUE(node->GetBoolProperty("segmentation", segmentation) && segmentation) << e.name;
      }
    }
  }
}
} // namespace
} // namespace vemo
