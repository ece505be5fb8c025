/*
 * Tests VesselTreePicker in its three modes: world position, which picks the nearest visible
 * sample within 1 mm of its sphere; viewing ray, which picks the visible vessel nearest the camera
 * along a ray between the clipping planes; and cell picking on geometry drawn by a vessel tree
 * mapper. The helpers build VesselTreeData from vessel descriptions, set up a picker and run the
 * pick through Update. Afterwards GetPickedVesselId holds the result, with ErrorId when nothing
 * was hit, and GetSuccess agrees with it. The cell picking fixture renders two data nodes
 * off-screen first and skips when no display is available.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <vtkCamera.h>
#include <vtkCubeSource.h>
#include <vtkRenderer.h>

#include "vemoLogCapture.h"
#include "vemoScenePngWriter.h"
#include "vemoVesselTreePicker.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoSurfaceBasedVesselTreeMapper3D.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

namespace vemo
{
namespace
{
using testtrees::VesselDescription;

// Builds the tree from the descriptions and stores it in a fresh VesselTreeData, passing 0 as the
// second argument like every other call in these tests.
VesselTreeData::Pointer
DataOf(const std::vector<VesselDescription> & vessels)
{
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(testtrees::MakeTree(vessels), 0);
  return data;
}

/** A vessel of two samples, diameter d, along x through (x0..x1, y, z). */
VesselDescription
Straight(int id, int parent, float y, float z, float d = 2.0f, bool visible = true, float x0 = -40, float x1 = 40)
{
  // Each element is x, y, z and diameter. The parent is a position in the description list, not a
  // vessel id, and -1 marks the root.
  return { id, parent, VesselClassification::VT_PortalVein, 1, 1, visible, { { x0, y, z, d }, { x1, y, z, d } } };
}

VesselDescription
Sample(int id, int parent, float x, float y, float z, float d, bool visible = true)
{
  // A vessel made of one sphere of diameter d centred at (x, y, z).
  return { id, parent, VesselClassification::VT_PortalVein, 1, 1, visible, { { x, y, z, d } } };
}

VesselTreePicker::Pointer
WorldPick(VesselTreeData * data, double x, double y, double z)
{
  // No picking mode is set, so the default WorldPositionMode applies, as StartsWithoutResult
  // checks.
  auto picker = VesselTreePicker::New();
  picker->SetInput(data);
  picker->SetWorldPosition(Point3D(std::array<double, 3>{ x, y, z }.data()));
  // Update runs the pick. The result getters are read only after it.
  picker->Update();
  return picker;
}

TEST(VesselTreePicker, StartsWithoutResult)
{
  auto picker = VesselTreePicker::New();
  EXPECT_STREQ(picker->GetNameOfClass(), "VesselTreePicker");
  EXPECT_FALSE(picker->GetSuccess());
  EXPECT_EQ(picker->GetPickedVesselId(), VesselTreeData::ErrorId);
  EXPECT_EQ(picker->GetPickingMode(), VesselTreePicker::WorldPositionMode);
  EXPECT_EQ(picker->GetPropRenderer(), nullptr);
  EXPECT_EQ(picker->GetVtkRenderer(), nullptr);
  EXPECT_EQ(picker->GetDataNode(), nullptr);
}

TEST(VesselTreePicker, WorldPositionPicksTheNearestSampleWithinOneMillimetreOfItsSphere)
{
  struct Case
  {
    const char * what;
    std::vector<VesselDescription> vessels;
    std::array<double, 3> at;
    int expected;
  };
  // Sample spheres have radius 1. At x = 2.2 the point is 1.2 mm from the surface, beyond the 1 mm
  // margin. At y = 1.9 it is 0.9 mm away and is picked. In "nearest sample" the point lies inside
  // vessel 2's radius-4 sphere but is 1.5 from vessel 1's centre against 2.5 from vessel 2's, so
  // vessel 1 wins. In the last case (40, 0, 1.4) is 1.4 from vessel 1's second sample and 1.6 from
  // vessel 2's, which shows that samples after the first are searched too.
  const Case cases[] = {
    // A sample sphere of diameter 2 mm at the origin.
    { "1.2 mm from the surface", { Sample(1, -1, 0, 0, 0, 2) }, { 2.2, 0, 0 }, VesselTreeData::ErrorId },
    { "0.9 mm from the surface", { Sample(1, -1, 0, 0, 0, 2) }, { 0, 1.9, 0 }, 1 },
    { "inside the sphere", { Sample(1, -1, 0, 0, 0, 2) }, { 0, 0, 0.3 }, 1 },
    // The nearest sample wins, not the nearest surface.
    { "nearest sample", { Sample(1, -1, 0, 0, 0, 2), Sample(2, 0, 4, 0, 0, 8) }, { 1.5, 0, 0 }, 1 },
    { "hidden vessel nearest", { Sample(1, -1, 0, 0, 0, 2), Sample(2, 0, 0.5, 0, 0, 2, false) }, { 0.6, 0, 0 }, 1 },
    { "only a hidden vessel", { Sample(1, -1, 0, 0, 0, 2, false) }, { 0, 0, 0 }, VesselTreeData::ErrorId },
    // Equal distances: the vessel earlier in preorder, wherever it lies.
    { "equal distances",
      { Sample(1, -1, 0, 0, 9, 2), Sample(2, 0, -1, 0, 0, 2), Sample(3, 0, 1, 0, 0, 2) },
      { 0, 0, 0 },
      2 },
    { "equal distances swapped",
      { Sample(1, -1, 0, 0, 9, 2), Sample(2, 0, 1, 0, 0, 2), Sample(3, 0, -1, 0, 0, 2) },
      { 0, 0, 0 },
      2 },
    { "a later sample of the same vessel", { Straight(1, -1, 0, 0), Straight(2, 0, 0, 3) }, { 40, 0, 1.4 }, 1 },
  };
  for (const Case & c : cases)
  {
    auto data = DataOf(c.vessels);
    const auto picker = WorldPick(data, c.at[0], c.at[1], c.at[2]);
    EXPECT_EQ(picker->GetPickedVesselId(), c.expected) << c.what;
    // Success must be true exactly when a vessel id was returned.
    EXPECT_EQ(picker->GetSuccess(), c.expected != VesselTreeData::ErrorId) << c.what;
  }
}

TEST(VesselTreePicker, RefusesMissingInputAndBadModes)
{
  LogCapture log;
  auto picker = VesselTreePicker::New();
  // With no input, Update only warns and leaves the picker without a result.
  picker->Update();
  EXPECT_TRUE(log.HasWarning("Input is NULL!"));
  EXPECT_FALSE(picker->GetSuccess());

  log.Clear();
  // Viewing-ray mode needs a renderer. Input alone is not enough, and none has been set here.
  picker->SetPickingMode(VesselTreePicker::ViewingRayMode);
  picker->SetInput(DataOf({ Sample(1, -1, 0, 0, 0, 2) }));
  picker->Update();
  EXPECT_TRUE(log.HasWarning("vtkRenderer is NULL! Maybe you have forgotten to set it?"));
  EXPECT_FALSE(picker->GetSuccess());
  EXPECT_EQ(picker->GetPickedVesselId(), VesselTreeData::ErrorId);

  log.Clear();
  // Cell picking likewise needs the renderer and fails with the same warning.
  picker->SetPickingMode(VesselTreePicker::CellPickingMode);
  picker->Update();
  EXPECT_TRUE(log.HasWarning("vtkRenderer is NULL! Maybe you have forgotten to set it?"));
  EXPECT_FALSE(picker->GetSuccess());

  log.Clear();
  // 7 is no valid PickingMode. The picker must reject it instead of keeping an earlier result.
  picker->SetPickingMode(static_cast<VesselTreePicker::PickingMode>(7));
  picker->Update();
  EXPECT_TRUE(log.HasWarning("Bad picking mode"));
  EXPECT_FALSE(picker->GetSuccess());
  EXPECT_EQ(picker->GetPickedVesselId(), VesselTreeData::ErrorId);
}

TEST(VesselTreePicker, SettersMarkModifiedOnlyOnChange)
{
  auto picker = VesselTreePicker::New();
  picker->SetWorldPosition(1.0f, 2.0f, 3.0f);
  picker->SetDisplayPosition(4.0f, 5.0f);
  // MTime is taken after the first settings. Setting the same values again, including the mode the
  // picker already has, must leave it unchanged.
  const auto before = picker->GetMTime();
  picker->SetWorldPosition(1.0f, 2.0f, 3.0f);
  picker->SetDisplayPosition(4.0f, 5.0f);
  picker->SetPickingMode(VesselTreePicker::WorldPositionMode);
  EXPECT_EQ(picker->GetMTime(), before);
  // A single changed coordinate must mark the picker modified and be stored.
  picker->SetDisplayPosition(4.0f, 6.0f);
  EXPECT_GT(picker->GetMTime(), before);
  EXPECT_EQ(picker->GetDisplayPosition()[1], 6.0);
}

/** A renderer whose camera looks along +y at the origin from y = -200. */
class ViewingRayTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    renderer = VtkPropRenderer::New("picker.ray.test");
    renderer->SetSize(300, 300);
    vtkCamera * camera = renderer->GetVtkRenderer()->GetActiveCamera();
    camera->SetPosition(0, -200, 0);
    camera->SetFocalPoint(0, 0, 0);
    camera->SetViewUp(0, 0, 1);
    // A distance of 200 to the focal point and a clipping range of 100 to 300 put the near plane
    // at y = -100 and the far plane at y = 100.
    camera->SetClippingRange(100, 300);
  }

  /** Display position of a world point, by VTK's own transformation. */
  Point2D
  DisplayOf(double x, double y, double z)
  {
    // Projects the world point with the renderer's camera. Feeding the result to the picker should
    // give a ray through that point.
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    Point2D display;
    display[0] = vtk->GetDisplayPoint()[0];
    display[1] = vtk->GetDisplayPoint()[1];
    return display;
  }

  VesselTreePicker::Pointer
  RayPick(VesselTreeData * data, const Point2D & at)
  {
    // Uses the prop renderer's camera, so SetUp must have configured it before the pick.
    auto picker = VesselTreePicker::New();
    picker->SetPickingMode(VesselTreePicker::ViewingRayMode);
    picker->SetPropRenderer(renderer);
    picker->SetInput(data);
    picker->SetDisplayPosition(at);
    picker->Update();
    return picker;
  }

  VtkPropRenderer::Pointer renderer;
};

/** Distance of a point from the line through a and b. */
double
DistanceFromLine(const Point3D & p, const Point3D & a, const Point3D & b)
{
  const Vector3D d = b - a;
  const Vector3D w = p - a;
  // |d × w| / |d| is the height of the parallelogram spanned by d and w over the base d. For a =
  // (0,0,0), b = (2,0,0) and p = (1,3,0) this gives 6 / 2 = 3.
  return itk::CrossProduct(d, w).GetNorm() / d.GetNorm();
}

TEST_F(ViewingRayTest, RayRunsThroughThePointUnderTheMouseBetweenTheClippingPlanes)
{
  // The same checks hold for perspective and for parallel projection.
  for (bool parallel : { false, true })
  {
    renderer->GetVtkRenderer()->GetActiveCamera()->SetParallelProjection(parallel);
    const Point3D target(std::array<double, 3>{ 12, 30, -7 }.data());
    const auto picker = RayPick(DataOf({ Sample(1, -1, 0, 0, 0, 2) }), DisplayOf(target[0], target[1], target[2]));
    const Point3D start = picker->GetRayStart();
    const Point3D end = picker->GetRayEnd();
    EXPECT_LT(DistanceFromLine(target, start, end), 1e-6) << "parallel " << parallel;
    // Near plane at y = -100, far plane at y = 100 (depth along the view direction).
    EXPECT_NEAR(start[1], -100.0, 1e-6) << "parallel " << parallel;
    EXPECT_NEAR(end[1], 100.0, 1e-6) << "parallel " << parallel;
  }
}

// The camera sits at y = -200, so a vessel at y = -20 is in front of one at y = 20, whatever their
// order in preorder.
TEST_F(ViewingRayTest, PicksTheVesselNearestToTheCamera)
{
  struct Case
  {
    const char * what;
    std::vector<VesselDescription> vessels;
    int expected;
  };
  // Vessels along x crossing the ray through the origin at different depths.
  const Case cases[] = {
    { "front vessel first in preorder", { Straight(1, -1, -20, 0), Straight(2, 0, 20, 0) }, 1 },
    { "front vessel later in preorder", { Straight(1, -1, 20, 0), Straight(2, 0, -20, 0) }, 2 },
    { "front vessel hidden", { Straight(1, -1, 20, 0), Straight(2, 0, -20, 0, 2, false) }, 1 },
    // 1.5 mm beside the ray: a radius of 1 misses, a radius of 2 hits.
    { "thin vessel beside the ray", { Straight(1, -1, -20, 1.5f, 2), Straight(2, 0, 20, 0) }, 2 },
    { "thick vessel beside the ray", { Straight(1, -1, -20, 1.5f, 4), Straight(2, 0, 20, 0) }, 1 },
    { "no visible vessel",
      { Straight(1, -1, 20, 0, 2, false), Straight(2, 0, -20, 0, 2, false) },
      VesselTreeData::ErrorId },
    { "behind the camera", { Straight(1, -1, -250, 0) }, 1 },
  };
  for (const Case & c : cases)
  {
    // Samples every 2 mm, so that the ray meets a sample sphere.
    std::vector<VesselDescription> vessels = c.vessels;
    // Replaces the two end samples with 41 samples from x = -40 to 40, keeping the first sample's
    // y, z and diameter, so that the ray through x = 0 passes a sample centre.
    for (VesselDescription & v : vessels)
    {
      const auto first = v.elements.front();
      v.elements.clear();
      for (int x = -40; x <= 40; x += 2)
      {
        v.elements.push_back({ static_cast<float>(x), first[1], first[2], first[3] });
      }
    }
    // The display position of the origin gives a ray along +y through x = 0, z = 0.
    const auto picker = RayPick(DataOf(vessels), DisplayOf(0, 0, 0));
    EXPECT_EQ(picker->GetPickedVesselId(), c.expected) << c.what;
    EXPECT_EQ(picker->GetSuccess(), c.expected != VesselTreeData::ErrorId) << c.what;
  }
}

/** Two vessel tree nodes drawn in one window from the anterior view: node A
 * holds vessels 1 (z = 20) and 2 (z = 0, hidden), node B vessel 7 (z = -20). */
class CellPickingTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // Skipping here leaves m_Creator at 0, so TearDown does not unregister anything.
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    // Registers the tube mapper so that the nodes get vessel tree geometry when rendered. The
    // returned id is kept for TearDown.
    m_Creator = YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory();
    dataA = DataOf({ Straight(1, -1, 0, 20, 6), Straight(2, 0, 0, 0, 6, false) });
    dataB = DataOf({ Straight(7, -1, 0, -20, 6) });
    storage = DataStorage::New();
    for (auto [node, data] : { std::pair{ &nodeA, dataA.GetPointer() }, std::pair{ &nodeB, dataB.GetPointer() } })
    {
      *node = DataNode::New();
      (*node)->SetData(data);
      storage->Add(*node);
    }
    renderer = VtkPropRenderer::New("picker.cell.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    ScenePngWriter::Options options;
    options.width = 300;
    options.height = 300;
    // Renders once off-screen at 300 by 300 so that cells exist for the picker to hit before any
    // test picks.
    ScenePngWriter::RenderToImage(renderer, options);
  }

  void
  TearDown() override
  {
    if (m_Creator != 0)
    {
      MapperFactory::UnregisterCreator(m_Creator);
    }
  }

  VesselTreePicker::Pointer
  CellPick(DataNode * node, double x, double y, double z)
  {
    // Projects the world point to a display position with the renderer's current camera, as a
    // mouse at that point would report it.
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    auto picker = VesselTreePicker::New();
    picker->SetPickingMode(VesselTreePicker::CellPickingMode);
    picker->SetPropRenderer(renderer);
    picker->SetDataNode(node);
    // A null node gets no input either, so the picker runs with neither.
    if (node != nullptr)
    {
      picker->SetInput(dynamic_cast<VesselTreeData *>(node->GetData()));
    }
    picker->SetDisplayPosition(vtk->GetDisplayPoint()[0], vtk->GetDisplayPoint()[1]);
    picker->Update();
    return picker;
  }

  VesselTreeData::Pointer dataA;
  VesselTreeData::Pointer dataB;
  DataNode::Pointer nodeA;
  DataNode::Pointer nodeB;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;

private:
  MapperFactory::CreatorId m_Creator = 0;
};

TEST_F(CellPickingTest, PicksTheVesselOfTheDrawnCell)
{
  LogCapture log;
  // Points along vessel 1, which runs at z = 20 from x = -40 to 40 with diameter 6.
  for (double x : { -30.0, 0.0, 25.0 })
  {
    const auto picker = CellPick(nodeA, x, 0, 20);
    EXPECT_TRUE(picker->GetSuccess()) << x;
    EXPECT_EQ(picker->GetPickedVesselId(), 1) << x;
  }
  // The closing sphere at the vessel's end is part of the vessel.
  EXPECT_EQ(CellPick(nodeA, 42, 0, 20)->GetPickedVesselId(), 1);
  EXPECT_EQ(CellPick(nodeB, 0, 0, -20)->GetPickedVesselId(), 7);
  // Background and the hidden vessel (not drawn) give nothing, without a warning.
  for (double z : { 10.0, 0.0 })
  {
    const auto picker = CellPick(nodeA, 0, 0, z);
    EXPECT_FALSE(picker->GetSuccess()) << z;
    EXPECT_EQ(picker->GetPickedVesselId(), VesselTreeData::ErrorId) << z;
  }
  EXPECT_TRUE(log.Warnings().empty()) << log.Warnings().front();
}

TEST_F(CellPickingTest, FollowsTheRedrawnGeometry)
{
  EXPECT_EQ(CellPick(nodeA, 0, 0, 20)->GetPickedVesselId(), 1);
  // The visibility setter acts on the picked vessel, so each vessel is made the picked one first:
  // vessel 1 is hidden and vessel 2 shown.
  dataA->SetPickedVesselId(1, 0);
  dataA->SetVisibilityForActive(false, 0);
  dataA->SetPickedVesselId(2, 0);
  dataA->SetVisibilityForActive(true, 0);
  // Cell picking uses the drawn cells, so the scene must be rendered again before it sees the
  // change.
  renderer->Render();
  EXPECT_FALSE(CellPick(nodeA, 0, 0, 20)->GetSuccess());
  EXPECT_EQ(CellPick(nodeA, 0, 0, 0)->GetPickedVesselId(), 2);
}

TEST_F(CellPickingTest, PicksOnTheSurfaceOfTheSurfaceBasedMapper)
{
  // Node B shows a box around its vessel 7 instead of tubes: the box's
  // triangles carry vessel 7, also where they are far from its centre line.
  vtkNew<vtkCubeSource> box;
  // The box spans x -45..45, y -8..8 and z -28..-12. Picks at y = -8 land on its face, up to 6 mm
  // from vessel 7's centre line and so beyond the tube's radius of 3.
  box->SetCenter(0, 0, -20);
  box->SetXLength(90);
  box->SetYLength(16);
  box->SetZLength(16);
  box->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(box->GetOutput());
  auto mapper = SurfaceBasedVesselTreeMapper3D::New();
  mapper->SetDataNode(nodeB);
  mapper->SetInputSurface(surface);
  nodeB->SetMapper(DataNode::Standard3D, mapper);
  // Renders again so that the box replaces node B's tubes before picking.
  renderer->Render();
  for (double z : { -26.0, -20.0, -14.0 })
  {
    const auto picker = CellPick(nodeB, 30, -8, z);
    EXPECT_TRUE(picker->GetSuccess()) << z;
    EXPECT_EQ(picker->GetPickedVesselId(), 7) << z;
  }
}

TEST_F(CellPickingTest, RefusesGeometryOfAnotherNode)
{
  auto plainNode = DataNode::New();
  plainNode->SetData(dataA);
  struct Case
  {
    const char * what;
    DataNode * node;
    const char * warning;
  };
  // Each case picks over node B's vessel 7 with another node, or none. Validation must fail in
  // every case, and the node-specific warning appears as well when one is given.
  const Case cases[] = {
    { "another node's vessel tree", nodeA, nullptr },
    { "a node without vessel tree mapper", plainNode, "vessel tree has an unsupported 3d mapper associated!" },
    { "no node", nullptr, "DataNode is NULL" },
  };
  for (const Case & c : cases)
  {
    LogCapture log;
    // Vessel 7 of node B lies under the mouse.
    const auto picker = CellPick(c.node, 0, 0, -20);
    EXPECT_FALSE(picker->GetSuccess()) << c.what;
    EXPECT_EQ(picker->GetPickedVesselId(), VesselTreeData::ErrorId) << c.what;
    EXPECT_TRUE(log.HasWarning("Validation of picked vessel tree returned false!")) << c.what;
    if (c.warning != nullptr)
    {
      EXPECT_TRUE(log.HasWarning(c.warning)) << c.what;
    }
  }
}
} // namespace
} // namespace vemo
