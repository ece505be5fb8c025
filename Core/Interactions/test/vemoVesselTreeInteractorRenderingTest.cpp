/*
 * Runs the vessel tree interactors against several vessel tree mappers in an off-screen render
 * window, and skips when no display is available. The fixture draws a five-vessel tree whose
 * vessels lie at heights z = 10 * id. Draw gives the node a mapper and renders the anterior view,
 * and Display turns a world position into rounded display pixels in that view. Tests click either
 * through dispatched press events or by handing a display-coordinate operation straight to an
 * interactor. They then check the picked id, the set of active vessels, the mapper's lookup-table
 * colours and the captured log output. The last test calls the interactor's helpers with no
 * window.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <set>

#include <vtkAppendPolyData.h>
#include <vtkCubeSource.h>
#include <vtkLookupTable.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include "vemoCameraController.h"
#include "vemoDisplayCoordinateOperation.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoInteractionConst.h"
#include "vemoLogCapture.h"
#include "vemoRenderingManager.h"
#include "vemoSurface.h"
#include "vemoSurfaceBasedVesselTreeMapper3D.h"
#include "vemoVesselTreeDataVtkMapper3D.h"
#include "vemoVesselTreeInteractor.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"
#include "vemoYetAnotherVesselTreeInteractor.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

// The interactors over the other vessel tree mappers, in a real (off-screen)
// render window. Needs an X display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
/** R 1 (A 2 (A1 3, A2 4), B 5): straight vessels from x = 0 to 30 at height
 * z = 10 * id in the plane y = 0, diameter 3 mm. */
VesselTreeHandle
MakeTree()
{
  // Each vessel has 11 elements, at x = 0, 3, ..., 30, with z = 10 * id and 3 mm as its fourth
  // value. The second argument is a position in the list passed to MakeTree, not an id: vessel(3,
  // 1) hangs under list entry 1, which is vessel 2.
  const auto vessel = [](int id, int parent)
  {
    testtrees::VesselDescription description{ id, parent, VesselClassification::VT_PortalVein, 1, 1 };
    for (int x = 0; x <= 30; x += 3)
    {
      description.elements.push_back({ static_cast<float>(x), 0.0f, 10.0f * id, 3.0f });
    }
    return description;
  };
  return testtrees::MakeTree({ vessel(1, -1), vessel(2, 0), vessel(3, 1), vessel(4, 1), vessel(5, 0) });
}

/** A box of 30 x 4 x 4 mm around each vessel: the vessel surface that a
 * surface-based mapper shows. */
Surface::Pointer
VesselSurface()
{
  // Box k is centred at (15, 0, 10k) and spans x 0..30, y -2..2 and z 10k-2..10k+2, so
  // neighbouring boxes are 6 mm apart in z.
  vtkNew<vtkAppendPolyData> append;
  for (int id = 1; id <= 5; ++id)
  {
    vtkNew<vtkCubeSource> cube;
    cube->SetCenter(15, 0, 10 * id);
    cube->SetXLength(30);
    cube->SetYLength(4);
    cube->SetZLength(4);
    cube->Update();
    append->AddInputData(cube->GetOutput());
  }
  append->Update();
  auto polyData = vtkSmartPointer<vtkPolyData>::New();
  // Deep-copies the appended output so that the surface owns its geometry apart from the append
  // filter.
  polyData->DeepCopy(append->GetOutput());
  auto surface = Surface::New();
  surface->SetVtkPolyData(polyData);
  return surface;
}

Point3D
World(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

class InteractorMapperTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // GTEST_SKIP only leaves this SetUp; derived fixtures check IsSkipped before building on it.
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    data = VesselTreeData::New();
    data->SetVesselTreeData(MakeTree(), 0);
    node = DataNode::New();
    node->SetData(data);
    node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(VesselTreeLookupTable::New()));
    storage = DataStorage::New();
    storage->Add(node);
    renderer = VtkPropRenderer::New("interactor.mapper.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    renderer->SetSize(300, 300);
  }

  void
  TearDown() override
  {
    // The active vessel tree is static, so it is cleared here to keep one test's node out of the
    // next test.
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(nullptr);
  }

  /** Gives the node the mapper and draws the anterior view. */
  void
  Draw(VtkMapper * mapper)
  {
    node->SetMapper(DataNode::Standard3D, mapper);
    mapper->SetDataNode(node);
    // This ASSERT returns only from Draw, not from the calling test.
    ASSERT_TRUE(renderer->GetCameraController()->SetStandardView(CameraController::Anterior));
    renderer->Render();
  }

  Point2D
  Display(double x, double y, double z)
  {
    // Projects a homogeneous world point (w = 1) through the current camera and rounds it to whole
    // pixels, as a mouse position would be.
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    Point2D p;
    p[0] = std::round(vtk->GetDisplayPoint()[0]);
    p[1] = std::round(vtk->GetDisplayPoint()[1]);
    return p;
  }

  std::set<int>
  Active() const
  {
    return testtrees::ActiveIds(data->GetVesselTreeData(0));
  }

  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
};

TEST_F(InteractorMapperTest, SelectionPicksCellsOfASurfaceBasedMapperInA3DWindowAndWorldPositionsOtherwise)
{
  auto surfaceBased = SurfaceBasedVesselTreeMapper3D::New();
  surfaceBased->SetInputSurface(VesselSurface());
  auto tubes = YetAnotherVesselTreeMapper3D::New();
  auto window2D = VtkPropRenderer::New("interactor.mapper.test.2d", DataNode::Standard2D);
  struct Case
  {
    const char * name;
    VtkMapper * mapper;
    BaseRenderer * sender;
    int picked;
  };
  // The mouse is over vessel 3 while the world position lies on vessel 5:
  // cell picking follows the mouse, the world position search the position.
  const Case cases[] = {
    { "surface-based mapper in a 3D window", surfaceBased, renderer, 3 },
    { "tube mapper in a 3D window", tubes, renderer, 5 },
    { "surface-based mapper in a 2D window", surfaceBased, window2D, 5 },
  };
  for (const Case & c : cases)
  {
    Draw(c.mapper);
    // Each case gets a new interactor and dispatcher, and the picked id is reset to ErrorId, so a
    // pick left over from an earlier case cannot satisfy the check.
    auto interactor = YetAnotherVesselTreeInteractor::New(VesselSelectionPattern, node);
    interactor->UndoEnabledOff();
    auto dispatcher = GlobalInteraction::New();
    dispatcher->AddInteractor(interactor);
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(node);
    data->SetPickedVesselId(VesselTreeData::ErrorId, 0);
    const DisplayPositionEvent press(
      c.sender, Event::MouseButtonPress, Event::LeftButton, Event::LeftButton, Display(15, 0, 30), World(15, -1, 50));
    EXPECT_TRUE(dispatcher->HandleEvent(press)) << c.name;
    EXPECT_EQ(data->GetPickedVesselId(0), c.picked) << c.name;
  }
}

class VesselTreeInteractorTest : public InteractorMapperTest
{
protected:
  void
  SetUp() override
  {
    InteractorMapperTest::SetUp();
    // When the base SetUp skipped, there is no renderer to draw with, so the mapper is not built.
    if (IsSkipped())
    {
      return;
    }
    mapper = VesselTreeDataVtkMapper3D::New();
    Draw(mapper);
    interactor = VesselTreeInteractor::New();
  }

  // Bypasses the event path: the operation carries the display pixel and the sender, and its world
  // point is left at the origin.
  void
  ClickAt(const Point2D & display, BaseRenderer * sender = nullptr)
  {
    DisplayCoordinateOperation operation(DisplayCoordinateOperation::OpDisplayCoordinate,
                                         sender != nullptr ? sender : renderer.GetPointer(),
                                         display,
                                         World(0, 0, 0));
    interactor->ExecuteOperation(&operation);
  }

  // Reads the RGBA entry at index id of the mapper's lookup table, which these tests treat as the
  // colour of vessel id.
  std::array<double, 4>
  Entry(int id) const
  {
    std::array<double, 4> rgba;
    mapper->GetLookupTable()->GetTableValue(id, rgba.data());
    return rgba;
  }

  VesselTreeDataVtkMapper3D::Pointer mapper;
  VesselTreeInteractor::Pointer interactor;
};

TEST_F(VesselTreeInteractorTest, AClickActivatesTheVesselAndItsPathToTheRootAndRecolours)
{
  const std::array<double, 4> green{ 0, 1, 0, 1 };
  ASSERT_NE(Entry(3), green);
  data->SetActivationMode(VesselTreeData::AM_Multiple, 0);
  data->SetPickedVesselId(5, 0);
  // Flushes pending render requests first, so the pending-update check below can only come from
  // the click.
  RenderingManager::GetInstance()->ExecutePendingRequests();

  LogCapture capture;
  ClickAt(Display(15, 0, 30));
  // Clicking vessel 3 activates it and its ancestors 2 and 1. The second click, on vessel 4, gives
  // {1, 2, 4}: vessel 3 is no longer active even in AM_Multiple.
  EXPECT_EQ(Active(), (std::set<int>{ 1, 2, 3 }));
  EXPECT_EQ(Entry(3), green) << "the tree told the mapper, which recoloured";
  EXPECT_EQ(Entry(2), green);
  EXPECT_NE(Entry(5), green);
  EXPECT_TRUE(capture.HasLog("Corresponding data object found!"));
  EXPECT_TRUE(RenderingManager::GetInstance()->IsUpdatePending(renderer->GetRenderWindow()));
  EXPECT_TRUE(capture.Warnings().empty());

  ClickAt(Display(15, 0, 40));
  EXPECT_EQ(Active(), (std::set<int>{ 1, 2, 4 }));
}

TEST_F(VesselTreeInteractorTest, ClicksOnNothingOtherOperationsAndOtherWindowsChangeNothing)
{
  ClickAt(Display(15, 0, 30));
  const std::set<int> before = Active();
  ASSERT_EQ(before, (std::set<int>{ 1, 2, 3 }));

  LogCapture capture;
  // z = 35 lies between vessels 3 (z 30) and 4 (z 40), so the click hits neither, and the one log
  // record counted below comes from it.
  ClickAt(Display(15, 0, 35));
  EXPECT_TRUE(capture.HasLog("Too unspecific!Please zoom in a little!"));

  // None of these changes the active set or adds a log record: an operation of another type, an
  // operation that is not a display-coordinate operation, a null operation, and one with no
  // renderer.
  DisplayCoordinateOperation otherType(705, renderer, Display(15, 0, 50), World(0, 0, 0));
  interactor->ExecuteOperation(&otherType);
  Operation plain(DisplayCoordinateOperation::OpDisplayCoordinate);
  interactor->ExecuteOperation(&plain);
  interactor->ExecuteOperation(nullptr);
  DisplayCoordinateOperation noRenderer(
    DisplayCoordinateOperation::OpDisplayCoordinate, nullptr, Display(15, 0, 50), World(0, 0, 0));
  interactor->ExecuteOperation(&noRenderer);
  EXPECT_EQ(Active(), before);
  EXPECT_EQ(capture.LogRecords().size(), 1u);
  EXPECT_TRUE(capture.Warnings().empty());
}

TEST_F(InteractorMapperTest, GeometryOfOtherMappersIsNotAVesselTreeOfTheOperation)
{
  auto interactor = VesselTreeInteractor::New();
  // The tube mapper's geometry carries vessel ids but no node draws it with the older mapper.
  Draw(YetAnotherVesselTreeMapper3D::New());
  {
    LogCapture capture;
    DisplayCoordinateOperation click(
      DisplayCoordinateOperation::OpDisplayCoordinate, renderer, Display(15, 0, 30), World(0, 0, 0));
    interactor->ExecuteOperation(&click);
    // The tube mapper draws the node, so the older interactor finds no matching mapper and no
    // tree; the test expects the log line and two warnings and no activation.
    EXPECT_TRUE(capture.HasLog("myMapper.IsNull() "));
    EXPECT_TRUE(capture.HasWarning("No vessel tree was found for this poly data mapper! Returning NULL."));
    EXPECT_TRUE(capture.HasWarning("No vessel graph found corresponding to the picked object!"));
    EXPECT_TRUE(Active().empty());
  }

  // A surface without vessel ids in front of everything.
  vtkNew<vtkSphereSource> sphere;
  // The sphere sits at y = -20, in front of the vessels in this view, and its geometry has no
  // vessel ids, so the pick lands on it and nothing is activated.
  sphere->SetCenter(15, -20, 30);
  sphere->SetRadius(4);
  sphere->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());
  auto sphereNode = DataNode::New();
  sphereNode->SetData(surface);
  storage->Add(sphereNode);
  renderer->Render();
  LogCapture capture;
  DisplayCoordinateOperation click(
    DisplayCoordinateOperation::OpDisplayCoordinate, renderer, Display(15, -20, 30), World(0, 0, 0));
  interactor->ExecuteOperation(&click);
  EXPECT_TRUE(capture.HasLog("No vessel tree picked!"));
  EXPECT_TRUE(Active().empty());
}

TEST(VesselTreeInteractorHelpers, DeactivateAllColoursTheTableRangeAndTheTreeFlagsFollowTheirCalls)
{
  auto interactor = VesselTreeInteractor::New();
  vtkNew<vtkLookupTable> table;
  table->SetNumberOfTableValues(8);
  for (int i = 0; i < 8; ++i)
  {
    table->SetTableValue(i, 0, 0, 0, 0);
  }
  table->SetTableRange(2, 5);
  interactor->DeactivateAll(table);
  for (int i = 0; i < 8; ++i)
  {
    double rgba[4];
    table->GetTableValue(i, rgba);
    const bool inRange = i >= 2 && i <= 5;
    // DeactivateAll sets only the entries inside the table range, 2..5, to a red of about 0.898
    // with alpha 1, and leaves the rest black and transparent. The tolerance of half of 1/255
    // allows for 8-bit storage.
    EXPECT_NEAR(rgba[0], inRange ? 0.898039 : 0.0, 0.5 / 255) << "8-bit entries"
                                                              << "entry " << i;
    EXPECT_EQ(rgba[3], inRange ? 1.0 : 0.0) << "entry " << i;
  }
  // A range beyond the table colours the entries the table has.
  table->SetTableRange(-3, 20);
  // A range of -3..20 reaches past the 8 entries, so all of them are coloured, and the later call
  // with null changes nothing.
  interactor->DeactivateAll(table);
  interactor->DeactivateAll(nullptr);
  for (int i = 0; i < 8; ++i)
  {
    double rgba[4];
    table->GetTableValue(i, rgba);
    EXPECT_EQ(rgba[3], 1.0) << "entry " << i;
  }

  auto data = VesselTreeData::New();
  data->SetVesselTreeData(MakeTree(), 0);
  // Passing true activates all five vessels and false deactivates them all; a null data object is
  // ignored.
  interactor->SetActiveOnVesselTree(data, true);
  EXPECT_EQ(testtrees::ActiveIds(data->GetVesselTreeData(0)), (std::set<int>{ 1, 2, 3, 4, 5 }));
  interactor->SetActiveOnVesselTree(data, false);
  interactor->SetActiveOnVesselTree(nullptr, true);
  EXPECT_TRUE(testtrees::ActiveIds(data->GetVesselTreeData(0)).empty());

  VesselTreeIteratorHandle it(data->GetVesselTreeData(0)->preorderIterator());
  // The empty loop calls next() until it has returned vessel 4 or the iterator runs out.
  while (it->hasNext() && it->next()->getId() != 4)
  {
  }
  interactor->ActivatePathToRoot(*it);
  // Only the ancestors 1 and 2 become active, not vessel 4 itself.
  EXPECT_EQ(testtrees::ActiveIds(data->GetVesselTreeData(0)), (std::set<int>{ 1, 2 })) << "the ancestors only";
}
} // namespace
} // namespace vemo
