/*
 * Drives DeformPlaneTool and CutWithPlaneTool through a ToolManager that owns its own event
 * dispatcher. The data is a box-shaped organ segmentation and four point set landmarks on the flat
 * plane x = 14.3. The tests cover how each tool describes itself and which nodes it prefers. They
 * check that the deformable plane follows landmarks moved by mouse events and by undoable edits,
 * and that visibility and "invert normals" are shared. They also check that a cut labels each
 * organ voxel by its side of the plane and derives one surface per part, and that swapped data
 * makes both tools do nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

#include "vemoCutWithPlaneTool.h"
#include "vemoDeformPlaneTool.h"
#include "vemoPointSetEditing.h"
#include "vemoUndoController.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoProperties.h"
#include "vemoResectionProposalDescriptorProperty.h"
#include "vemoSurface.h"
#include "vemoTestImages.h"
#include "vemoToolManager.h"

namespace vemo
{
namespace
{
using TestImages::At;

Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** The organ: the box of voxels 3..26 x 3..16 x 3..16 in a 30 x 20 x 20 image
 * of 1 mm voxels at the origin. */
bool
InOrgan(int x, int y, int z)
{
  // The organ spans 24 x 14 x 14 voxels: x from 3 to 26, and y and z from 3 to 16.
  return x >= 3 && x <= 26 && y >= 3 && y <= 16 && z >= 3 && z <= 16;
}

/** A data storage with the organ segmentation (reference) and a point set
 * (working data) of four landmarks on the flat plane x = 14.3, and a tool
 * manager with its own dispatcher over them. */
class PlaneTools : public testing::Test
{
protected:
  void
  SetUp() override
  {
    organ = TestImages::Make<unsigned char>(30, 20, 20, [](int x, int y, int z) { return InOrgan(x, y, z) ? 1 : 0; });
    organNode->SetData(organ);
    organNode->SetName("Liver");
    organNode->SetBoolProperty("segmentation", true);
    storage->Add(organNode);
    // The landmarks sit at 1 and 18 on y and z, outside the organ's 3 to 16 range, so the flat
    // plane crosses the whole organ.
    const Point3D landmarks[] = { P(14.3, 1, 1), P(14.3, 18, 1), P(14.3, 1, 18), P(14.3, 18, 18) };
    for (int i = 0; i < 4; ++i)
    {
      points->InsertPoint(i, landmarks[i]);
    }
    pointsNode->SetData(points);
    pointsNode->SetName("Cut points");
    storage->Add(pointsNode);
    manager->SetDataStorage(storage);
    manager->SetGlobalInteraction(dispatcher);
  }

  // The reference data is set before the working data. Tests that only register a tool rely on
  // this selection alone to prepare the plane.
  void
  SelectData()
  {
    manager->SetReferenceData(organNode);
    manager->SetWorkingData(pointsNode);
  }

  // The display position is zeroed, so only the world position carries information for the tool.
  // The return value is whether the dispatcher handled the event.
  bool
  Send(Event::Type type, int button, int state, const Point3D & world)
  {
    Point2D display;
    display.Fill(0.0);
    return dispatcher->HandleEvent(DisplayPositionEvent(nullptr, type, button, state, display, world));
  }

  Image::Pointer organ;
  DataNode::Pointer organNode = DataNode::New();
  PointSet::Pointer points = PointSet::New();
  DataNode::Pointer pointsNode = DataNode::New();
  DataStorage::Pointer storage = DataStorage::New();
  GlobalInteraction::Pointer dispatcher = GlobalInteraction::New();
  ToolManager::Pointer manager = ToolManager::New();
};

TEST_F(PlaneTools, TheDeformPlaneToolDescribesItselfAndPrefersSegmentationsAndPointSets)
{
  auto deform = DeformPlaneTool::New();
  auto cut = CutWithPlaneTool::New();
  struct Case
  {
    Tool * tool;
    const char * name;
    int width;
    int height;
    int colours;
    int charactersPerPixel;
  };
  // Each case gives the XPM header values as numbers: width, height, colour count and characters
  // per pixel.
  for (const Case & c : { Case{ deform, "Deform plane", 17, 15, 4, 1 }, Case{ cut, "Cut with plane", 19, 17, 132, 2 } })
  {
    EXPECT_STREQ(c.tool->GetName(), c.name);
    EXPECT_STREQ(c.tool->GetGroup(), "deformablePlaneEditing");
    const char * const * xpm = c.tool->GetXPM();
    ASSERT_NE(xpm, nullptr);
    int width = 0, height = 0, colours = 0, perPixel = 0;
    ASSERT_EQ(std::sscanf(xpm[0], "%d %d %d %d", &width, &height, &colours, &perPixel), 4);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, c.height);
    EXPECT_EQ(colours, c.colours);
    EXPECT_EQ(perPixel, c.charactersPerPixel);
    for (int row = 0; row < height; ++row)
    {
      // Pixel rows follow the header line and one line per colour, so row r is at index 1 +
      // colours + r. For example, the cut icon has 132 colours, so its rows start at index 133,
      // each 19 x 2 = 38 characters long.
      EXPECT_EQ(std::string(xpm[1 + colours + row]).size(), static_cast<std::size_t>(width * perPixel)) << row;
    }
    // Each tool accepts the point set as working data and the segmentation as reference data, and
    // rejects them the other way round.
    EXPECT_TRUE(c.tool->GetWorkingDataPreference()->CheckNode(pointsNode));
    EXPECT_FALSE(c.tool->GetWorkingDataPreference()->CheckNode(organNode));
    EXPECT_TRUE(c.tool->GetReferenceDataPreference()->CheckNode(organNode));
    EXPECT_FALSE(c.tool->GetReferenceDataPreference()->CheckNode(pointsNode));
  }
  EXPECT_EQ(deform->GetMaximumNumberOfPoints(), std::numeric_limits<int>::max());
  EXPECT_EQ(deform->GetPatternName(), "PressMoveReleaseAndPointSetting");
  EXPECT_EQ(cut->GetPatternName(), "dummy");
}

TEST_F(PlaneTools, ThePlaneFollowsALandmarkDraggedWithTheDeformPlaneTool)
{
  auto tool = DeformPlaneTool::New();
  // Undo is off here; the next test covers undo for edits made outside the tool.
  tool->SetUndoEnabled(false);
  manager->ActivateTool(manager->RegisterTool(tool));
  SelectData();
  DeformablePlane * plane = tool->GetDeformablePlane();
  ASSERT_TRUE(plane->IsGood());
  ASSERT_NE(DeformablePlane::FindDeformablePlaneBelow(storage, pointsNode), nullptr);
  const ThinPlateSplineCurvedGeometry * surface = plane->GetTPSGeometry();

  const Point3D target = P(20.0, 9.0, 9.0);
  EXPECT_NEAR(std::abs(surface->HeightAbove(P(14.3, 9, 9))), 0.0, 1e-6) << "flat through the four landmarks";
  EXPECT_GT(std::abs(surface->HeightAbove(target)), 5.0);

  // Add a fifth landmark in the middle of the plane, then drag it to the target.
  Send(Event::MouseButtonPress, Event::LeftButton, Event::LeftButton | Event::ShiftButton, P(14.3, 9, 9));
  ASSERT_EQ(points->GetSize(), 5);
  // A plain left press at 14.5, next to the new landmark, takes it for dragging. The two moves
  // then carry it to the target.
  Send(Event::MouseButtonPress, Event::LeftButton, Event::LeftButton, P(14.5, 9, 9));
  Send(Event::MouseMove, Event::NoButton, Event::LeftButton, P(17.0, 9, 9));
  Send(Event::MouseMove, Event::NoButton, Event::LeftButton, target);
  EXPECT_NEAR(surface->HeightAbove(target), 0.0, 1e-3) << "the surface passes through the moved landmark";
  for (int i = 0; i < 4; ++i)
  {
    EXPECT_NEAR(surface->HeightAbove(points->GetPoint(i)), 0.0, 1e-3) << "and still through landmark " << i;
  }
  // The release ends the drag, and the landmark stays selected for the Delete key below.
  Send(Event::MouseButtonRelease, Event::LeftButton, Event::NoButton, target);

  // Deleting the selected landmark flattens the surface again.
  dispatcher->HandleEvent(Event(nullptr, Event::KeyPress, Event::NoButton, Event::NoButton, "Delete"));
  EXPECT_EQ(points->GetSize(), 4);
  EXPECT_GT(std::abs(surface->HeightAbove(target)), 5.0);
}

TEST_F(PlaneTools, ThePlaneFollowsLandmarkEditsMadeOutsideTheToolAndTheirUndo)
{
  auto tool = DeformPlaneTool::New();
  manager->ActivateTool(manager->RegisterTool(tool));
  SelectData();
  const ThinPlateSplineCurvedGeometry * surface = tool->GetDeformablePlane()->GetTPSGeometry();
  auto undo = UndoController::New();
  const Point3D middle = P(14.3, 9, 9);
  const Point3D target = P(20.0, 9.0, 9.0);
  ASSERT_GT(std::abs(surface->HeightAbove(target)), 5.0);

  // A fifth landmark inserted and moved by a list, not by the mouse.
  PointOperation insert(OpINSERT, middle, 4);
  points->ExecuteOperation(&insert);
  ASSERT_TRUE(PointSetEditing::Move(points, 4, target, undo));
  EXPECT_NEAR(surface->HeightAbove(target), 0.0, 1e-3) << "the surface passes through the moved landmark";
  ASSERT_TRUE(undo->Undo());
  // Undo puts the landmark back at the middle, and the surface must lose the bulge again.
  EXPECT_EQ(points->GetPoint(4), middle);
  EXPECT_GT(std::abs(surface->HeightAbove(target)), 5.0) << "undo takes the surface back";
  ASSERT_TRUE(undo->Redo());
  EXPECT_NEAR(surface->HeightAbove(target), 0.0, 1e-3);
  ASSERT_TRUE(PointSetEditing::Remove(points, 4, undo));
  EXPECT_GT(std::abs(surface->HeightAbove(target)), 5.0) << "flat through the four again";
}

TEST_F(PlaneTools, PlaneAndPointSetShareVisibilityAndFlippingTurnsTheSharedSideRound)
{
  auto tool = DeformPlaneTool::New();
  // The tool is registered but never activated, and selecting the data is still enough to create
  // the plane node.
  manager->RegisterTool(tool);
  SelectData();
  DataNode * planeNode = DeformablePlane::FindDeformablePlaneBelow(storage, pointsNode);
  ASSERT_NE(planeNode, nullptr);

  pointsNode->SetVisibility(false);
  EXPECT_FALSE(planeNode->IsVisible(nullptr));
  pointsNode->SetVisibility(true);
  EXPECT_TRUE(planeNode->IsVisible(nullptr));

  bool invert = true;
  ASSERT_TRUE(planeNode->GetBoolProperty("invert normals", invert));
  EXPECT_FALSE(invert);
  tool->FlipPlaneSides();
  ASSERT_TRUE(pointsNode->GetBoolProperty("invert normals", invert));
  EXPECT_TRUE(invert);
  ASSERT_TRUE(planeNode->GetBoolProperty("invert normals", invert));
  EXPECT_TRUE(invert) << "the plane node shares the property";
  tool->FlipPlaneSides();
  planeNode->GetBoolProperty("invert normals", invert);
  EXPECT_FALSE(invert);

  // Selecting the data again finds the plane made before.
  manager->SetWorkingData(nullptr);
  SelectData();
  EXPECT_EQ(storage->GetDerivations(pointsNode, nullptr, true)->size(), 1u);
}

/** Voxel counts of the organ strictly on either side of x = 14.3 by more
 * than half a voxel; voxel centres lie at whole millimetres. */
struct Sides
{
  // Each map goes from label value to voxel count on one side.
  std::map<int, int> belowLabels;
  std::map<int, int> aboveLabels;
  int organVoxels = 0;
};

Sides
CountSides(const Image * labels)
{
  Sides sides;
  for (int z = 0; z < 20; ++z)
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 30; ++x)
      {
        const int label = static_cast<int>(At(labels, x, y, z));
        if (!InOrgan(x, y, z))
        {
          // Every voxel outside the organ must stay unlabelled.
          EXPECT_EQ(label, 0) << x << " " << y << " " << z;
          continue;
        }
        ++sides.organVoxels;
        // With integer voxel centres, x < 14.3 means x from 3 to 14 (12 columns) and the rest
        // means 15 to 26 (12 columns). Each side therefore has 12 x 14 x 14 = 2352 voxels.
        ++(x < 14.3 ? sides.belowLabels : sides.aboveLabels)[label];
      }
  return sides;
}

TEST_F(PlaneTools, CuttingLabelsTheSegmentationIntoTheTwoSidesOfThePlane)
{
  auto tool = CutWithPlaneTool::New();
  manager->RegisterTool(tool);
  SelectData();
  tool->CutWithPlane("Cut A");

  // The cut's image node is found by its name among the point set node's derivations.
  auto below = storage->GetDerivations(pointsNode, nullptr, true);
  DataNode::Pointer imageNode;
  for (const auto & node : *below)
  {
    if (node->GetName() == "Cut A")
    {
      imageNode = node;
    }
  }
  ASSERT_TRUE(imageNode);
  const auto * labels = dynamic_cast<Image *>(imageNode->GetData());
  ASSERT_NE(labels, nullptr);
  const auto * descriptor =
    dynamic_cast<ResectionProposalDescriptorProperty *>(imageNode->GetProperty("ResectionProposalDescriptor"));
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->GetResectionProposalName(), "Cut A");
  ASSERT_EQ(descriptor->GetNumberOfLabels(), 2u);
  int layer = 0;
  EXPECT_TRUE(imageNode->GetIntProperty("layer", layer));
  EXPECT_EQ(layer, 500);
  EXPECT_NE(imageNode->GetProperty("LookupTable"), nullptr);
  EXPECT_NE(imageNode->GetProperty("Cut A"), nullptr) << "group tag";

  const Sides sides = CountSides(labels);
  ASSERT_EQ(sides.belowLabels.size(), 1u) << "one label on each side";
  ASSERT_EQ(sides.aboveLabels.size(), 1u);
  const int belowLabel = sides.belowLabels.begin()->first;
  const int aboveLabel = sides.aboveLabels.begin()->first;
  EXPECT_NE(belowLabel, aboveLabel);
  EXPECT_EQ(sides.belowLabels.begin()->second, 12 * 14 * 14);
  EXPECT_EQ(sides.aboveLabels.begin()->second, 12 * 14 * 14);
  const std::string resected = "Resected part";
  // Only one of the two labels needs to be the resected part; which side it is depends on "invert
  // normals".
  EXPECT_TRUE(descriptor->GetLabelName(belowLabel) == resected || descriptor->GetLabelName(aboveLabel) == resected);

  // One surface per part below the image node, named, coloured and with the
  // part's volume; the two volumes add up to the organ's.
  auto surfaces = storage->GetDerivations(imageNode, nullptr, true);
  ASSERT_EQ(surfaces->size(), 2u);
  double volumes = 0.0;
  for (const auto & node : *surfaces)
  {
    ASSERT_NE(dynamic_cast<Surface *>(node->GetData()), nullptr);
    // The label is chosen by matching the node name against the below label's name; otherwise the
    // above label is assumed, and the next line checks that name too.
    const int label = node->GetName() == "Cut A - " + descriptor->GetLabelName(belowLabel) ? belowLabel : aboveLabel;
    EXPECT_EQ(node->GetName(), "Cut A - " + descriptor->GetLabelName(label));
    float volume = 0.0f;
    ASSERT_TRUE(node->GetFloatProperty("volume", volume));
    EXPECT_FLOAT_EQ(volume, static_cast<float>(descriptor->GetVolume(label)));
    volumes += volume;
    float opacity = 0.0f;
    node->GetOpacity(opacity);
    EXPECT_FLOAT_EQ(opacity, 0.3f);
    EXPECT_NE(node->GetProperty("Cut A"), nullptr);
  }
  // The ratio is compared, not an absolute volume, so the check does not depend on how the
  // descriptor turns voxels into volume.
  EXPECT_NEAR(volumes / (descriptor->GetVolume(belowLabel) + descriptor->GetVolume(aboveLabel)), 1.0, 1e-6);
  EXPECT_NEAR(descriptor->GetVolume(belowLabel) / descriptor->GetVolume(aboveLabel), 1.0, 1e-6)
    << "both halves have 12 x 14 x 14 voxels";

  // "invert normals" true resects the other side.
  pointsNode->SetBoolProperty("invert normals", true);
  tool->CutWithPlane("Cut B");
  DataNode::Pointer inverted;
  const auto belowAgain = storage->GetDerivations(pointsNode, nullptr, true);
  for (const auto & node : *belowAgain)
  {
    if (node->GetName() == "Cut B")
    {
      inverted = node;
    }
  }
  ASSERT_TRUE(inverted);
  const auto * invertedDescriptor =
    dynamic_cast<ResectionProposalDescriptorProperty *>(inverted->GetProperty("ResectionProposalDescriptor"));
  const Sides invertedSides = CountSides(dynamic_cast<Image *>(inverted->GetData()));
  ASSERT_EQ(invertedSides.belowLabels.size(), 1u);
  EXPECT_EQ(invertedDescriptor->GetLabelName(invertedSides.belowLabels.begin()->first),
            descriptor->GetLabelName(aboveLabel));
}

TEST_F(PlaneTools, WithoutAnImageOrAPointSetTheToolsDoNothing)
{
  auto deform = DeformPlaneTool::New();
  auto cut = CutWithPlaneTool::New();
  manager->RegisterTool(deform);
  manager->RegisterTool(cut);
  // Reference and working data are swapped: the point set is the reference and the segmentation is
  // the working data. Neither tool accepts this, so the storage must not change.
  manager->SetReferenceData(pointsNode);
  manager->SetWorkingData(organNode);
  const std::size_t before = storage->GetAll()->size();
  cut->CutWithPlane("nothing");
  deform->UpdatePlane();
  EXPECT_FALSE(deform->GetDeformablePlane()->IsGood());
  EXPECT_EQ(storage->GetAll()->size(), before);
}

} // namespace
} // namespace vemo
