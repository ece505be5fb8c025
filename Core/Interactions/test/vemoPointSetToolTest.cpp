/*
 * Tests the point-set tool by sending window-style events through a global interaction dispatcher,
 * then tests the PointSetEditing helpers and the tool manager's notifications on their own. The
 * fixture puts a point set in a data node and makes that node the working data of a tool manager
 * tied to the dispatcher. It registers and activates a tool built with 3 and turns undo off. Tests
 * that count undo steps attach a controller and turn undo back on. Mouse helpers differ only in
 * event type, changed button and held-button state, and all of them carry a zero display position,
 * so the world point decides what is hit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include <itkCommand.h>

#include <vtkCamera.h>
#include <vtkRenderer.h>

#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoPointSetEditing.h"
#include "vemoPointSetTool.h"
#include "vemoToolManager.h"
#include "vemoUndoController.h"
#include "vemoVtkPropRenderer.h"

namespace vemo
{
namespace
{
// Builds a Point3D from three coordinates so that tests can write positions as literals.
Point3D
P(double x, double y, double z)
{
  Point3D p;
  p[0] = x;
  p[1] = y;
  p[2] = z;
  return p;
}

/** A tool manager with its own event dispatcher, a working point set node and
 * an active point-set tool; events are sent as a window would send them. */
class PointSetToolRun : public testing::Test
{
protected:
  // The node holds the point set and sits in the storage before the manager sees either. The
  // ASSERT stops the test here if activation fails, so no test runs without an active tool.
  void
  SetUp() override
  {
    node->SetData(points);
    storage->Add(node);
    manager->SetDataStorage(storage);
    manager->SetGlobalInteraction(dispatcher);
    manager->SetWorkingData(node);
    toolId = manager->RegisterTool(tool);
    ASSERT_TRUE(manager->ActivateTool(toolId));
    tool->SetUndoEnabled(false);
  }

  // The display position is always zero; only the world point and the sender vary. The sender
  // defaults to the fixture renderer. The result is whether the dispatcher reports the event as
  // handled.
  bool
  Send(Event::Type type, int button, int state, const Point3D & world, BaseRenderer * sender = nullptr)
  {
    Point2D display;
    display.Fill(0.0);
    return dispatcher->HandleEvent(
      DisplayPositionEvent(sender != nullptr ? sender : renderer.GetPointer(), type, button, state, display, world));
  }
  // A plain left press: the changed button and the held state are both LeftButton. The tests
  // expect it to pick a point within 7 mm, not to add one.
  bool
  Press(const Point3D & world, BaseRenderer * sender = nullptr)
  {
    return Send(Event::MouseButtonPress, Event::LeftButton, Event::LeftButton, world, sender);
  }
  // The same press with Shift also held, which the tests treat as adding a point at the world
  // position.
  bool
  Add(const Point3D & world)
  {
    return Send(Event::MouseButtonPress, Event::LeftButton, Event::LeftButton | Event::ShiftButton, world);
  }
  // A move with no button changing while the left button is held; during a drag the picked point
  // follows this world point.
  bool
  Drag(const Point3D & world, BaseRenderer * sender = nullptr)
  {
    return Send(Event::MouseMove, Event::NoButton, Event::LeftButton, world, sender);
  }
  // The left button changes and nothing stays held, which ends a drag.
  bool
  Release(const Point3D & world, BaseRenderer * sender = nullptr)
  {
    return Send(Event::MouseButtonRelease, Event::LeftButton, Event::NoButton, world, sender);
  }
  // A key press with no buttons that carries the key name as text; the tests expect only "Delete"
  // and "BackSpace" to remove the selected point.
  bool
  Key(const std::string & key)
  {
    return dispatcher->HandleEvent(Event(renderer, Event::KeyPress, Event::NoButton, Event::NoButton, key));
  }

  // Returns the point ids of time step 0 in the order the point map yields them; gaps left by
  // removed points show up as missing numbers.
  std::vector<int>
  Indices() const
  {
    std::vector<int> indices;
    for (const auto & entry : points->GetPointMap(0))
    {
      indices.push_back(entry.first);
    }
    return indices;
  }

  DataStorage::Pointer storage = DataStorage::New();
  DataNode::Pointer node = DataNode::New();
  PointSet::Pointer points = PointSet::New();
  GlobalInteraction::Pointer dispatcher = GlobalInteraction::New();
  ToolManager::Pointer manager = ToolManager::New();
  // The 3 here is the cap that the first test checks: a fourth add is refused.
  PointSetTool::Pointer tool = PointSetTool::New(3);
  VtkPropRenderer::Pointer renderer = VtkPropRenderer::New("pointsettool.test");
  // Stays -1 until SetUp registers the tool; OnlyTheActiveToolReceivesEvents reactivates the tool
  // through it.
  int toolId = -1;
};

TEST_F(PointSetToolRun, ShiftPressesAddPointsUpToTheMaximumEachSelectedInTurn)
{
  const Point3D positions[] = { P(0, 0, 0), P(20, 0, 0), P(0, 20, 0), P(0, 0, 20) };
  for (const Point3D & p : positions)
  {
    Add(p);
  }
  ASSERT_EQ(Indices(), (std::vector<int>{ 0, 1, 2 })) << "the fourth point exceeds the maximum of 3";
  for (int i = 0; i < 3; ++i)
  {
    // Ids 0, 1 and 2 match the first three positions in the order they were added.
    EXPECT_EQ(points->GetPoint(i), positions[i]);
  }
  EXPECT_EQ(points->SearchSelectedPoint(), 2) << "the last added point is the selected one";
  EXPECT_EQ(points->GetNumberOfSelected(), 1);
}

TEST_F(PointSetToolRun, AfterRemovingAMiddlePointTheNextAddedPointTakesItsIndex)
{
  Add(P(0, 0, 0));
  Add(P(20, 0, 0));
  Add(P(40, 0, 0));
  // (21, 1, 0) is about 1.4 mm from point 1 at (20, 0, 0) and about 21 mm from the others, so this
  // press selects point 1.
  Press(P(21, 1, 0));
  Release(P(21, 1, 0));
  EXPECT_EQ(points->SearchSelectedPoint(), 1);
  EXPECT_FALSE(Key("a")) << "only Delete and BackSpace remove";
  EXPECT_EQ(Indices(), (std::vector<int>{ 0, 1, 2 }));
  EXPECT_TRUE(Key("Delete"));
  EXPECT_EQ(Indices(), (std::vector<int>{ 0, 2 }));
  EXPECT_FALSE(Key("Delete")) << "nothing is selected any more";

  // After the removal ids 0 and 2 remain, and the new point fills the free id 1 instead of taking
  // 3.
  Add(P(5, 5, 5));
  EXPECT_EQ(Indices(), (std::vector<int>{ 0, 1, 2 }));
  EXPECT_EQ(points->GetPoint(1), P(5, 5, 5));
}

TEST_F(PointSetToolRun, APressWithinSevenMillimetresDragsTheNearestPointUntilRelease)
{
  Add(P(0, 0, 0));
  Add(P(10, 0, 0));
  // 6.5 mm from point 1 and 10.1 mm from point 0.
  Press(P(10, 6.5, 0));
  EXPECT_EQ(tool->GetSelectedPointIndex(), 1);
  EXPECT_EQ(points->SearchSelectedPoint(), 1);
  Drag(P(12, 3, 4));
  Drag(P(15, 5, 5));
  // The point ends at the last move position itself, (15, 5, 5), rather than being shifted by the
  // 6.5 mm offset between the press and the point.
  EXPECT_EQ(points->GetPoint(1), P(15, 5, 5));
  EXPECT_EQ(points->GetPoint(0), P(0, 0, 0));
  Release(P(15, 5, 5));
  // Releasing clears the tool's dragged index, so the later move has nothing to carry.
  EXPECT_EQ(tool->GetSelectedPointIndex(), -1);
  Drag(P(30, 30, 30));
  EXPECT_EQ(points->GetPoint(1), P(15, 5, 5)) << "a move after the release drags nothing";
}

TEST_F(PointSetToolRun, APressFartherThanSevenMillimetresIsLeftToTheViewAndChangesNothing)
{
  auto undo = UndoController::New();
  tool->SetUndoController(undo);
  tool->SetUndoEnabled(true);
  Add(P(0, 0, 0));
  Add(P(10, 0, 0));
  ASSERT_EQ(points->SearchSelectedPoint(), 1);
  const auto steps = undo->GetNumberOfUndoSteps();
  // At 7.5 mm the press is past the 7 mm pick distance, so the tool does not handle it and the
  // dispatcher reports false.
  EXPECT_FALSE(Press(P(10, 7.5, 0))) << "the view turns its camera with this press";
  EXPECT_EQ(tool->GetSelectedPointIndex(), -1);
  EXPECT_EQ(points->SearchSelectedPoint(), 1) << "the selection stays";
  EXPECT_FALSE(Drag(P(10, 2, 0)));
  Release(P(10, 2, 0));
  EXPECT_EQ(points->GetPoint(0), P(0, 0, 0));
  EXPECT_EQ(points->GetPoint(1), P(10, 0, 0));
  // Neither a selection change nor a move is recorded, so the undo count matches the count before
  // the press.
  EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps) << "nothing is recorded";
}

TEST_F(PointSetToolRun, ADragOfManyMovesIsOneUndoStepEvenWhenItsReleaseIsLost)
{
  auto undo = UndoController::New();
  tool->SetUndoController(undo);
  tool->SetUndoEnabled(true);
  Add(P(0, 0, 0));
  Add(P(40, 0, 0));
  // The body runs twice: once ending the drag with a release, once with a press far from every
  // point.
  for (const bool released : { true, false })
  {
    const Point3D start = points->GetPoint(0);
    const auto steps = undo->GetNumberOfUndoSteps();
    ASSERT_TRUE(Press(start));
    for (int step = 1; step <= 5; ++step)
    {
      // Subtracting the origin turns a point into a vector that can be added to start. Step k
      // moves the point to start + (2k, k, 0), so step 5 reaches start + (10, 5, 0).
      Drag(start + (P(2.0 * step, 1.0 * step, 0) - P(0, 0, 0)));
    }
    const Point3D end = start + (P(10, 5, 0) - P(0, 0, 0));
    ASSERT_EQ(points->GetPoint(0), end);
    if (released)
    {
      Release(end);
    }
    else
    {
      // The release went to another window; the next press ends the drag.
      Press(P(100, 100, 100));
    }
    // The first press selected the point (one step); the drag is one more.
    EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps + (released ? 2 : 1)) << (released ? "released" : "release lost");
    EXPECT_EQ(undo->GetUndoDescription(), "Move point");
    // The drag's many moves form one undo step, so a single Undo goes back to start and a single
    // Redo returns to end.
    ASSERT_TRUE(undo->Undo());
    EXPECT_EQ(points->GetPoint(0), start) << "one undo takes the whole drag back";
    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(points->GetPoint(0), end);
  }
}

TEST_F(PointSetToolRun, ADragOffTheDrawnSurfacesKeepsThePointsDepthOnTheScreen)
{
  // A camera on the z axis 100 mm from the origin, looking down at it with a
  // 30 degree view angle, in a 200 x 200 window (no drawing needed).
  renderer->SetSize(200, 200);
  // Camera at z = 100 looking at the origin. The point added below at z = 20 is therefore 80 mm
  // from the eye.
  vtkCamera * camera = renderer->GetVtkRenderer()->GetActiveCamera();
  camera->SetPosition(0, 0, 100);
  camera->SetFocalPoint(0, 0, 0);
  camera->SetViewUp(0, 1, 0);
  camera->SetViewAngle(30.0);
  // Sets near and far planes from these bounds so that display-to-world conversion works without
  // rendering first.
  renderer->GetVtkRenderer()->ResetCameraClippingRange(-50, 50, -50, 50, -50, 50);
  Add(P(0, 0, 20));
  ASSERT_TRUE(Press(P(0, 0, 20)));
  // The mouse at display (150, 100), over nothing drawn: the event's world
  // point lies on the focal plane, 20 mm behind the point.
  Point2D display;
  display[0] = 150.0;
  display[1] = 100.0;
  // The world point (10, 0, 0) is on the focal plane at z = 0. If the tool used it as given, z
  // would drop from 20 to 0; the test expects z to stay 20.
  dispatcher->HandleEvent(
    DisplayPositionEvent(renderer, Event::MouseMove, Event::NoButton, Event::LeftButton, display, P(10, 0, 0), false));
  // The point stays 80 mm in front of the eye, under the mouse: half the
  // window's half-width to the right, where the half-width is 80 tan(15 deg).
  const Point3D moved = points->GetPoint(0);
  EXPECT_NEAR(moved[2], 20.0, 1e-6);
  // 80 tan(15 deg) is about 21.44 mm, so display x 150, halfway from the centre 100 to the edge
  // 200, expects x of about 10.72 mm. The 0.15 mm tolerance allows for pixel rounding.
  EXPECT_NEAR(moved[0], 0.5 * 80.0 * std::tan(15.0 * M_PI / 180.0), 0.15);
  EXPECT_NEAR(moved[1], 0.0, 0.15);
}

TEST_F(PointSetToolRun, MovesFromAnotherRendererOrMapperSlotDragNothing)
{
  Add(P(0, 0, 0));
  auto other = VtkPropRenderer::New("pointsettool.other");
  // A press 1 mm from the only point starts a drag held by the fixture renderer.
  Press(P(1, 0, 0));
  Drag(P(5, 5, 5), other);
  EXPECT_EQ(points->GetPoint(0), P(0, 0, 0));
  // The same renderer switched to the 2D mapper slot no longer counts as the renderer that started
  // the drag. Switching back to Standard3D lets the held drag continue.
  renderer->SetMapperID(DataNode::Standard2D);
  Drag(P(5, 5, 5));
  EXPECT_EQ(points->GetPoint(0), P(0, 0, 0)) << "the renderer now draws with another mapper slot";
  renderer->SetMapperID(DataNode::Standard3D);
  Drag(P(5, 5, 5));
  EXPECT_EQ(points->GetPoint(0), P(5, 5, 5));
}

TEST_F(PointSetToolRun, PointsOfTheRenderersTimeStepAreEdited)
{
  // Edits go to the renderer's time step: the add lands in time step 1 and time step 0 stays
  // empty.
  renderer->SetTimeStep(1);
  Add(P(1, 2, 3));
  EXPECT_EQ(points->GetSize(0), 0);
  ASSERT_EQ(points->GetSize(1), 1);
  EXPECT_EQ(points->GetPoint(0, 1), P(1, 2, 3));
}

TEST_F(PointSetToolRun, GoingToTheNextAndPreviousPointSelectsThemInIndexOrder)
{
  Add(P(0, 0, 0));
  Add(P(30, 0, 0));
  Add(P(60, 0, 0));
  Press(P(0, 0, 0));
  Release(P(0, 0, 0));
  ASSERT_EQ(points->SearchSelectedPoint(), 0);
  // GotoNextPoint and GotoPreviousPoint step through ids in ascending order, keep exactly one
  // point selected, and return false past the last id.
  EXPECT_TRUE(tool->GotoNextPoint(renderer));
  EXPECT_EQ(points->SearchSelectedPoint(), 1);
  EXPECT_TRUE(tool->GotoNextPoint(renderer));
  EXPECT_EQ(points->SearchSelectedPoint(), 2);
  EXPECT_FALSE(tool->GotoNextPoint(renderer)) << "no point after the last";
  EXPECT_TRUE(tool->GotoPreviousPoint(renderer));
  EXPECT_EQ(points->SearchSelectedPoint(), 1);
  EXPECT_EQ(points->GetNumberOfSelected(), 1);
  EXPECT_EQ(tool->GetSelectedPointIndex(), -1) << "the synthetic press was released";
}

TEST_F(PointSetToolRun, OnlyTheActiveToolReceivesEvents)
{
  EXPECT_EQ(manager->GetActiveTool(), tool.GetPointer());
  EXPECT_TRUE(dispatcher->InteractorRegistered(tool));
  // Activating id -1 deactivates the current tool and takes it off the dispatcher, so the shift
  // press after it adds nothing.
  EXPECT_TRUE(manager->ActivateTool(-1));
  EXPECT_FALSE(dispatcher->InteractorRegistered(tool));
  Add(P(1, 1, 1));
  EXPECT_EQ(points->GetSize(), 0);
  // Asking for an unknown id fails, and the test then expects no tool to be active rather than the
  // earlier one.
  EXPECT_FALSE(manager->ActivateTool(7)) << "no tool has id 7";
  EXPECT_EQ(manager->GetActiveToolID(), -1);
  EXPECT_TRUE(manager->ActivateTool(toolId));
  Add(P(1, 1, 1));
  EXPECT_EQ(points->GetSize(), 1);
}

TEST_F(PointSetToolRun, WithoutAWorkingPointSetNothingHappens)
{
  auto imageNode = DataNode::New();
  // A node with no point set as its data leaves the manager without a working point set. Events
  // and navigation then return false, and the tool's preference accepts only the point-set node.
  manager->SetWorkingData(imageNode);
  EXPECT_EQ(manager->GetWorkingPointSet(), nullptr);
  EXPECT_FALSE(Add(P(1, 1, 1)));
  EXPECT_FALSE(Press(P(1, 1, 1)));
  EXPECT_FALSE(tool->GotoNextPoint(renderer));
  EXPECT_EQ(points->GetSize(), 0);
  EXPECT_FALSE(tool->GetWorkingDataPreference()->CheckNode(imageNode));
  EXPECT_TRUE(tool->GetWorkingDataPreference()->CheckNode(node));
}

TEST_F(PointSetToolRun, EachEditIsOneUndoStep)
{
  auto undo = UndoController::New();
  tool->SetUndoController(undo);
  tool->SetUndoEnabled(true);
  Add(P(0, 0, 0));
  Press(P(1, 0, 0));
  Drag(P(9, 0, 0));
  Release(P(9, 0, 0));
  ASSERT_EQ(points->GetPoint(0), P(9, 0, 0));
  // Undo steps come back in reverse order: the drag first, then the add.
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(points->GetPoint(0), P(0, 0, 0)) << "the drag is undone";
  ASSERT_TRUE(undo->Undo());
  EXPECT_EQ(points->GetSize(), 0) << "the addition is undone";
}

TEST(PointSetEditing, SelectsOnePointMovesAndRemovesAsUndoableStepsAndRefusesBadInput)
{
  auto points = PointSet::New();
  const Point3D positions[] = { P(0, 0, 0), P(10, 0, 0), P(0, 10, 0) };
  for (int i = 0; i < 3; ++i)
  {
    // Ids 0, 2 and 4 leave gaps at 1 and 3, so the test can ask for a missing id in between.
    points->InsertPoint(2 * i, positions[i]); // indices 0, 2, 4
  }
  auto undo = UndoController::New();

  EXPECT_TRUE(PointSetEditing::Select(points, 2));
  EXPECT_EQ(points->SearchSelectedPoint(), 2);
  EXPECT_TRUE(PointSetEditing::Select(points, 4));
  EXPECT_EQ(points->SearchSelectedPoint(), 4);
  EXPECT_EQ(points->GetNumberOfSelected(), 1) << "one point selected at a time";
  // Select returns true only when the selection changes; selecting the point already selected, or
  // a missing id, returns false and leaves id 4 selected.
  EXPECT_FALSE(PointSetEditing::Select(points, 4)) << "already selected";
  EXPECT_FALSE(PointSetEditing::Select(points, 3)) << "no point 3";
  EXPECT_EQ(points->SearchSelectedPoint(), 4);
  EXPECT_EQ(undo->GetNumberOfUndoSteps(), 0u) << "selecting is not recorded";

  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  const struct
  {
    int id;
    Point3D position;
    bool accepted;
  } moves[] = { { 2, P(11, 1, 2), true },
                { 3, P(1, 1, 1), false },
                { 2, P(nan, 0, 0), false },
                { 2, P(0, inf, 0), false },
                { 2, P(11, 1, 2), false } /* no change */ };
  for (const auto & m : moves)
  {
    const Point3D before = points->GetPoint(2);
    const auto steps = undo->GetNumberOfUndoSteps();
    EXPECT_EQ(PointSetEditing::Move(points, m.id, m.position, undo), m.accepted) << m.id << " " << m.position;
    EXPECT_EQ(points->GetPoint(2), m.accepted ? m.position : before);
    EXPECT_EQ(undo->GetNumberOfUndoSteps(), steps + (m.accepted ? 1 : 0));
  }
  ASSERT_TRUE(undo->Undo());
  // Undoing the accepted move puts id 2 back at positions[1], its starting position (10, 0, 0).
  EXPECT_EQ(points->GetPoint(2), positions[1]);

  EXPECT_TRUE(PointSetEditing::Remove(points, 4, undo));
  EXPECT_FALSE(points->IndexExists(4));
  EXPECT_FALSE(PointSetEditing::Remove(points, 4, undo)) << "gone already";
  EXPECT_EQ(undo->GetUndoDescription(), "Remove point");
  // Id 4 was still selected from the Select calls above; undoing its removal brings back both its
  // position and that selection.
  ASSERT_TRUE(undo->Undo());
  ASSERT_TRUE(points->IndexExists(4)) << "the point comes back under its index";
  EXPECT_EQ(points->GetPoint(4), positions[2]);
  EXPECT_TRUE(points->GetSelectInfo(4)) << "and with its selection";

  // Selecting -1 clears the selection and counts as a change, so it returns true.
  EXPECT_TRUE(PointSetEditing::Select(points, -1));
  EXPECT_EQ(points->GetNumberOfSelected(), 0);
  EXPECT_FALSE(PointSetEditing::Select(nullptr, 0));
  EXPECT_FALSE(PointSetEditing::Move(nullptr, 0, P(0, 0, 0), undo));
  EXPECT_FALSE(PointSetEditing::Remove(nullptr, 0, undo));
}

TEST(ToolManager, SendsDataChangesAndTellsItsToolsWhenItGoesAway)
{
  auto manager = ToolManager::New();
  int working = 0;
  int reference = 0;
  auto onWorking = itk::CStyleCommand::New();
  // A lambda without captures converts to the plain function pointer CStyleCommand expects; the
  // client data is the counter it increments.
  onWorking->SetCallback([](itk::Object *, const itk::EventObject &, void * count) { ++*static_cast<int *>(count); });
  onWorking->SetClientData(&working);
  manager->AddObserver(ToolManagerWorkingDataChanged(), onWorking);
  auto onReference = itk::CStyleCommand::New();
  onReference->SetCallback([](itk::Object *, const itk::EventObject &, void * count) { ++*static_cast<int *>(count); });
  onReference->SetClientData(&reference);
  manager->AddObserver(ToolManagerReferenceDataChanged(), onReference);

  auto node = DataNode::New();
  // Setting the same node a second time sends no second event, so working counts 1. Index 1
  // returns null because only one working node was set.
  manager->SetWorkingData(node);
  manager->SetWorkingData(node);
  manager->SetReferenceData(node);
  EXPECT_EQ(working, 1) << "setting the same node again changes nothing";
  EXPECT_EQ(reference, 1);
  EXPECT_EQ(manager->GetWorkingData(0), node.GetPointer());
  EXPECT_EQ(manager->GetWorkingData(1), nullptr);

  auto tool = PointSetTool::New(5);
  EXPECT_EQ(manager->RegisterTool(tool), 0);
  // Registering the same tool again returns its existing id 0 instead of adding a second entry.
  EXPECT_EQ(manager->RegisterTool(tool), 0) << "a tool is registered once";
  EXPECT_EQ(tool->GetToolManager(), manager.GetPointer());
  // This drops the test's manager pointer. The next expectation requires the manager to be
  // destroyed and the tool's back pointer to be cleared.
  manager = nullptr;
  EXPECT_EQ(tool->GetToolManager(), nullptr);
}
} // namespace
} // namespace vemo
