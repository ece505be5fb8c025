/*
 * Checks DeformablePlane against a point set in a data storage. PreparePlane must create one
 * derived plane node, wire the geometry objects together and set its display properties, some of
 * them shared with the point set node. A second PreparePlane must reuse that node without
 * refitting. UpdatePlane must refit the thin plate spline through the current points, and hide the
 * plane when fewer than three remain. The drawn surface must match the one
 * PlanningSteps::ProposeByPlane cuts with. FlipPlaneSides must toggle "invert normals", and
 * failures must be logged without leaving a node behind.
 */
#include <gtest/gtest.h>

#include <vtkPolyData.h>

#include "vemoDeformablePlane.h"
#include "vemoGeometry2DDataVtkMapper3D.h"
#include "vemoLogCapture.h"
#include "vemoPlanningSteps.h"
#include "vemoProperties.h"
#include "vemoTestImages.h"

namespace vemo
{
namespace
{
Point3D
MakePoint(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** A 40 x 30 x 20 image of 1 mm voxels and a point set of four points across
 * image axis 0, in a storage. */
class DeformablePlaneTest : public ::testing::Test
{
protected:
  // All voxels are 1, and the four points keep x between 18 and 22 while spanning most of axes 1
  // and 2. They lie roughly on one plane across the image, with every coordinate inside its 40 x
  // 30 x 20 extent.
  void
  SetUp() override
  {
    image = TestImages::Make<unsigned char>(40, 30, 20, [](int, int, int) { return 1; });
    storage = DataStorage::New();
    pointSet = PointSet::New();
    pointSet->InsertPoint(0, MakePoint(20, 2, 2));
    pointSet->InsertPoint(1, MakePoint(22, 27, 3));
    pointSet->InsertPoint(2, MakePoint(18, 4, 17));
    pointSet->InsertPoint(3, MakePoint(21, 25, 18));
    pointSetNode = DataNode::New();
    pointSetNode->SetData(pointSet);
    storage->Add(pointSetNode);
  }

  Image::Pointer image;
  DataStorage::Pointer storage;
  PointSet::Pointer pointSet;
  DataNode::Pointer pointSetNode;
};

TEST_F(DeformablePlaneTest, PreparePlaneMakesOnePlaneNodeWithItsProperties)
{
  auto plane = DeformablePlane::New();
  EXPECT_STREQ(plane->GetNameOfClass(), "DeformablePlane");
  EXPECT_FALSE(plane->IsGood());
  plane->PreparePlane(storage, pointSetNode, pointSet, image);
  ASSERT_TRUE(plane->IsGood());
  // Each check below follows one link of a chain: node, geometry data, TPS geometry, landmark
  // projector, projection plane.
  DataNode * node = plane->GetTPSGeometryDataNode();
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(DeformablePlane::FindDeformablePlaneBelow(storage, pointSetNode), node);
  EXPECT_EQ(node->GetData(), plane->GetTPSGeometryData());
  EXPECT_EQ(plane->GetTPSGeometryData()->GetGeometry2D(), plane->GetTPSGeometry());
  EXPECT_EQ(plane->GetTPSGeometry()->GetLandmarkProjector(), plane->GetPlaneLandmarkProjector());
  EXPECT_EQ(plane->GetPlaneLandmarkProjector()->GetProjectionPlane(), plane->GetPlane());
  EXPECT_NE(dynamic_cast<Geometry2DDataVtkMapper3D *>(node->GetMapper(DataNode::Standard3D)), nullptr);

  int resolution = 0;
  EXPECT_TRUE(node->GetIntProperty("xresolution", resolution));
  EXPECT_EQ(resolution, 200);
  EXPECT_TRUE(node->GetIntProperty("yresolution", resolution));
  EXPECT_EQ(resolution, 200);
  EXPECT_EQ(node->GetName(), "Cutting plane");
  struct BoolCase
  {
    const char * name;
    bool value;
    bool shared;
  };
  // shared means the plane node holds the very same property object as the point set node; the
  // check is pointer identity, not equal values.
  const BoolCase bools[] = { { "created by DeformPlaneTool", true, false },
                             { "includeInBoundingBox", false, false },
                             { "visible", true, false },
                             { "color two sides", true, true },
                             { "draw normals 2D", true, true },
                             { "draw normals 3D", false, true },
                             { "invert normals", false, true } };
  for (const BoolCase & c : bools)
  {
    SCOPED_TRACE(c.name);
    // The variable starts at the opposite of the expected value, so a read that does not write it
    // fails the value check.
    bool value = !c.value;
    EXPECT_TRUE(node->GetBoolProperty(c.name, value));
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(node->GetProperty(c.name) == pointSetNode->GetProperty(c.name), c.shared);
  }
  // The colour object is shared, so recolouring the points also recolours the plane.
  EXPECT_EQ(node->GetProperty("color"), pointSetNode->GetProperty("color"));
  float rgb[3];
  ASSERT_TRUE(node->GetColor(rgb, nullptr, "front color"));
  EXPECT_EQ(rgb[2], 1.0f);
  ASSERT_TRUE(node->GetColor(rgb, nullptr, "back color"));
  EXPECT_EQ(rgb[0], 1.0f);
  float length = 0.0f;
  EXPECT_TRUE(node->GetFloatProperty("front normal lenth (px)", length));
  EXPECT_EQ(length, 5.0f);
  EXPECT_TRUE(node->GetFloatProperty("back normal lenth (px)", length));
  EXPECT_EQ(length, 5.0f);
  float opacity = 0.0f;
  EXPECT_TRUE(node->GetFloatProperty("opacity", opacity));
  EXPECT_EQ(opacity, 0.5f) << "half transparent over the organ";

  // Hiding the points hides the plane; showing them shows it again.
  pointSetNode->SetVisibility(false);
  EXPECT_FALSE(node->IsVisible(nullptr));
  pointSetNode->SetVisibility(true);
  EXPECT_TRUE(node->IsVisible(nullptr));

  // A second preparation (another tool's plane object) finds the node and does not refit.
  const auto fitted = plane->GetTPSGeometry()->GetMTime();
  auto other = DeformablePlane::New();
  other->PreparePlane(storage, pointSetNode, pointSet, image);
  EXPECT_TRUE(other->IsGood());
  EXPECT_EQ(other->GetTPSGeometryDataNode(), node);
  EXPECT_EQ(other->GetTPSGeometry(), plane->GetTPSGeometry());
  EXPECT_EQ(plane->GetTPSGeometry()->GetMTime(), fitted);
  // Exactly one derivation shows the second call did not add a second plane node.
  EXPECT_EQ(storage->GetDerivations(pointSetNode)->Size(), 1u);
}

TEST_F(DeformablePlaneTest, PlaneFollowsAMovedLandmark)
{
  auto plane = DeformablePlane::New();
  plane->PreparePlane(storage, pointSetNode, pointSet, image);
  const ThinPlateSplineCurvedGeometry * surface = plane->GetTPSGeometry();
  // A thin plate spline passes through its landmarks, so every point's height above the surface is
  // zero.
  for (const Point3D & p : pointSet->GetPositions())
  {
    EXPECT_NEAR(surface->HeightAbove(p), 0.0, 1e-6);
  }
  const Point3D moved = MakePoint(27, 14, 10);
  EXPECT_GT(std::abs(surface->HeightAbove(moved)), 3.0);
  // The fifth point first goes in on the surface side and is fitted, and only then is it moved.
  // This checks that SetPoint alone triggers a refit on the next UpdatePlane.
  pointSet->InsertPoint(4, MakePoint(20, 14, 10));
  plane->UpdatePlane();
  pointSet->SetPoint(4, moved);
  plane->UpdatePlane();
  EXPECT_NEAR(surface->HeightAbove(moved), 0.0, 1e-6);
  // Five target landmarks confirm the inserted point was added to the fit and did not replace one.
  EXPECT_EQ(surface->GetTargetLandmarks().size(), 5u);

  // With fewer than three points there is no surface: the plane is hidden.
  EXPECT_TRUE(plane->GetTPSGeometryDataNode()->IsVisible(nullptr));
  // Removing points 0 and 1 leaves three, which is still enough for a fit. Removing point 2 below
  // leaves two, and the plane must unfit and hide.
  for (unsigned int id : { 0u, 1u })
    pointSet->RemovePoint(id);
  plane->UpdatePlane();
  EXPECT_TRUE(plane->IsFitted());
  pointSet->RemovePoint(2);
  plane->UpdatePlane();
  EXPECT_FALSE(plane->IsFitted());
  EXPECT_FALSE(plane->GetTPSGeometryDataNode()->IsVisible(nullptr));
}

TEST_F(DeformablePlaneTest, StartsHiddenAndDrawsTheSurfaceThatCuts)
{
  auto empty = PointSet::New();
  auto emptyNode = DataNode::New();
  emptyNode->SetData(empty);
  storage->Add(emptyNode);
  // A curved organ-wide set of points, added one by one as clicks add them.
  const Point3D points[] = {
    MakePoint(20, 2, 2), MakePoint(24, 27, 3), MakePoint(18, 4, 17), MakePoint(23, 26, 18), MakePoint(15, 14, 10)
  };
  auto plane = DeformablePlane::New();
  plane->PreparePlane(storage, emptyNode, empty, image);
  ASSERT_TRUE(plane->IsGood());
  DataNode * node = plane->GetTPSGeometryDataNode();
  EXPECT_FALSE(node->IsVisible(nullptr)) << "no plane before there are points";
  // Visibility appears at i = 2, which is the third point.
  for (unsigned int i = 0; i < 5; ++i)
  {
    empty->InsertPoint(i, points[i]);
    plane->UpdatePlane();
    EXPECT_EQ(node->IsVisible(nullptr), i >= 2) << i + 1 << " points";
  }
  // The drawn surface is the one a cut with the same points uses.
  const std::vector<Point3D> landmarks(std::begin(points), std::end(points));
  // The same five points are passed in the same order as the clicks.
  const auto proposal = PlanningSteps::ProposeByPlane(image, landmarks, false);
  const ThinPlateSplineCurvedGeometry * drawn = plane->GetTPSGeometry();
  // The up vectors may point opposite ways, so only the absolute dot product is compared with 1.
  EXPECT_NEAR(std::abs(drawn->GetUpVector() * proposal.surface->GetUpVector()), 1.0, 1e-9);
  // The grid has 6 x 5 x 4 = 120 samples: x = 0, 7, ..., 35, y = 0, 6, ..., 24 and z = 0, 5, 10,
  // 15.
  for (int x = 0; x < 40; x += 7)
    for (int y = 0; y < 30; y += 6)
      for (int z = 0; z < 20; z += 5)
      {
        const Point3D p = MakePoint(x, y, z);
        EXPECT_NEAR(drawn->HeightAbove(p), proposal.surface->HeightAbove(p), 1e-9) << p;
      }
  // Its mesh is the saved cutting surface's.
  const auto mesh = drawn->CreateSurfaceMesh(20, 20);
  const auto cut = proposal.surface->CreateSurfaceMesh(20, 20);
  ASSERT_EQ(mesh->GetNumberOfPoints(), cut->GetNumberOfPoints());
  // Every 13th mesh point is compared, coordinate by coordinate.
  for (vtkIdType id = 0; id < mesh->GetNumberOfPoints(); id += 13)
  {
    double a[3], b[3];
    mesh->GetPoint(id, a);
    cut->GetPoint(id, b);
    for (int k = 0; k < 3; ++k)
      EXPECT_NEAR(a[k], b[k], 1e-9);
  }
}

TEST_F(DeformablePlaneTest, FlipPlaneSidesTurnsTheSharedInvertNormalsRound)
{
  auto bare = DataNode::New();
  // On a node without the property, the first flip reads back false and the second reads back
  // true.
  DeformablePlane::FlipPlaneSides(bare);
  bool invert = true;
  EXPECT_TRUE(bare->GetBoolProperty("invert normals", invert));
  EXPECT_FALSE(invert);
  DeformablePlane::FlipPlaneSides(bare);
  EXPECT_TRUE(bare->GetBoolProperty("invert normals", invert));
  EXPECT_TRUE(invert);

  auto plane = DeformablePlane::New();
  plane->PreparePlane(storage, pointSetNode, pointSet, image);
  // The flip is applied to the point set node, yet it shows on the plane node because both share
  // one property object.
  DeformablePlane::FlipPlaneSides(pointSetNode);
  EXPECT_TRUE(plane->GetTPSGeometryDataNode()->GetBoolProperty("invert normals", invert));
  EXPECT_TRUE(invert);
}

TEST_F(DeformablePlaneTest, FailuresAreLoggedAndLeaveNothingHalfMade)
{
  {
    LogCapture capture;
    auto plane = DeformablePlane::New();
    // A null image fails before any node is added below the point set.
    plane->PreparePlane(storage, pointSetNode, pointSet, nullptr);
    EXPECT_FALSE(plane->IsGood());
    EXPECT_TRUE(capture.HasLog("Image has no geometry"));
    EXPECT_EQ(storage->GetDerivations(pointSetNode)->Size(), 0u);
  }
  {
    // A node that looks like a plane but holds a flat geometry.
    LogCapture capture;
    // The node carries the plane's marker property, but its data holds a PlaneGeometry where a TPS
    // geometry is expected, so preparation must reject it.
    auto flat = Geometry2DData::New();
    flat->SetGeometry2D(PlaneGeometry::New());
    auto impostor = DataNode::New();
    impostor->SetData(flat);
    impostor->SetBoolProperty("created by DeformPlaneTool", true);
    storage->Add(impostor, pointSetNode);
    auto plane = DeformablePlane::New();
    plane->PreparePlane(storage, pointSetNode, pointSet, image);
    EXPECT_FALSE(plane->IsGood());
    EXPECT_EQ(plane->GetTPSGeometryDataNode(), nullptr);
    EXPECT_TRUE(capture.HasLog("One essential object not found"));

    // Two plane nodes: the first is taken, with a message.
    auto second = DataNode::New();
    second->SetData(Geometry2DData::New());
    second->SetBoolProperty("created by DeformPlaneTool", true);
    storage->Add(second, pointSetNode);
    capture.Clear();
    // With two marked nodes, the one added first is returned, and a message is logged.
    EXPECT_EQ(DeformablePlane::FindDeformablePlaneBelow(storage, pointSetNode), impostor);
    EXPECT_TRUE(capture.HasLog("Two curved planes found"));
    // A null storage returns null.
    EXPECT_EQ(DeformablePlane::FindDeformablePlaneBelow(nullptr, pointSetNode), nullptr);
  }
}
} // namespace
} // namespace vemo
