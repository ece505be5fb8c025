/*
 * Tests drive the vessel selection interactor through the global dispatcher with display position
 * events that carry a world point, so picking works from the world position alone. The fixture
 * builds a five-vessel tree and wraps it in a node. It attaches the interactor with an undo
 * controller and registers that node as the static active vessel tree, which TearDown clears again
 * so no test sees another's setting. The tests cover plain and Shift selection, deselection, undo
 * and redo, the gating by the active tree, and the warnings from CanHandleEvent and from each
 * action. A last test covers the vessel-center-picked event and the command that logs it.
 */
#include <gtest/gtest.h>

#include <set>

#include "vemoDisplayPositionEvent.h"
#include "vemoGlobalInteraction.h"
#include "vemoInteractionConst.h"
#include "vemoLogCapture.h"
#include "vemoRenderingManager.h"
#include "vemoSelectionState.h"
#include "vemoStatusBar.h"
#include "vemoSurface.h"
#include "vemoVesselCenterPickedCommand.h"
#include "vemoVesselCenterPickedEvent.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"
#include "vemoYetAnotherVesselTreeInteractor.h"

// The selection interactor driven by position events without a window: the
// world position search of the picker needs no renderer.
namespace vemo
{
namespace
{
using testselection::Capture;
using testselection::SelectionState;

/** R 1 (A 2 (A1 3, A2 4), B 5): each vessel a straight line of samples 1 mm
 * apart, diameter 2 mm, at its own height z = 10 * id, from x = 0 to 20. */
VesselTreeHandle
MakeTree()
{
  // The parent is the position of the parent's entry in the list handed to MakeTree, not its id,
  // and -1 marks the root: vessel(3, 1) hangs below the second entry, vessel 2. Each vessel gets
  // 21 samples, x = 0, 1, ..., 20, at y = 0 and z = 10 * id.
  const auto vessel = [](int id, int parent)
  {
    testtrees::VesselDescription description{ id, parent, VesselClassification::VT_PortalVein, id, id % 3 + 1 };
    for (int x = 0; x <= 20; ++x)
    {
      description.elements.push_back({ static_cast<float>(x), 0.0f, 10.0f * id, 2.0f });
    }
    return description;
  };
  return testtrees::MakeTree({ vessel(1, -1), vessel(2, 0), vessel(3, 1), vessel(4, 1), vessel(5, 0) });
}

// Returns a point at the middle of the vessel's line (x 10 of 0..20) and at its own height, so
// vessels 10 mm apart cannot be confused: id 3 gives (10, 0.5, 30).
Point3D
OnVessel(int id)
{
  Point3D p;
  p[0] = 10.0;
  p[1] = 0.5; // inside the tube of radius 1
  p[2] = 10.0 * id;
  return p;
}

// Every coordinate is -100, far from all samples (x 0..20, y 0, z 10..50), so the pick finds no
// vessel.
Point3D
Nowhere()
{
  Point3D p;
  p.Fill(-100.0);
  return p;
}

class YetAnotherVesselTreeInteractorTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    data = VesselTreeData::New();
    data->SetVesselTreeData(MakeTree(), 0);
    node = DataNode::New();
    node->SetData(data);
    interactor = YetAnotherVesselTreeInteractor::New(VesselSelectionPattern, node);
    controller = UndoController::New();
    interactor->SetUndoController(controller);
    dispatcher = GlobalInteraction::New();
    dispatcher->AddInteractor(interactor);
    // The active vessel tree is static and shared by every interactor; only the interactor whose
    // node matches it reacts, so TearDown must reset it.
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(node);
  }

  void
  TearDown() override
  {
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(nullptr);
  }

  bool
  Click(const Point3D & world, bool shift = false)
  {
    Point2D display;
    display.Fill(0.0);
    const int state = Event::LeftButton | (shift ? Event::ShiftButton : 0);
    return dispatcher->HandleEvent(
      DisplayPositionEvent(nullptr, Event::MouseButtonPress, Event::LeftButton, state, display, world));
  }

  std::set<int>
  Active() const
  {
    // Ids of the active vessels of tree 0, compared as a set so their order does not matter.
    return testtrees::ActiveIds(data->GetVesselTreeData(0));
  }

  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  YetAnotherVesselTreeInteractor::Pointer interactor;
  UndoController::Pointer controller;
  GlobalInteraction::Pointer dispatcher;
};

// Walks one sequence: a plain pick selects 3, Shift adds 5, Shift on 3 again removes it, Shift on
// nothing changes nothing, and a plain miss clears everything.
TEST_F(YetAnotherVesselTreeInteractorTest, SelectAddRemoveAndClearByClicks)
{
  EXPECT_TRUE(Click(OnVessel(3)));
  EXPECT_EQ(data->GetPickedVesselId(0), 3);
  EXPECT_EQ(Active(), (std::set<int>{ 3 }));
  EXPECT_EQ(StatusBar::GetInstance()->GetMessage().text, "Picked vessel: ID 3");
  EXPECT_EQ(controller->GetUndoDescription(), "Select");

  EXPECT_TRUE(Click(OnVessel(5), true));
  EXPECT_EQ(Active(), (std::set<int>{ 3, 5 }));
  EXPECT_EQ(controller->GetUndoDescription(), "MultipleSelect");
  EXPECT_TRUE(Click(OnVessel(3), true));
  EXPECT_EQ(Active(), (std::set<int>{ 5 }));
  EXPECT_TRUE(Click(Nowhere(), true)) << "a Shift click on nothing keeps the selection";
  EXPECT_EQ(Active(), (std::set<int>{ 5 }));
  // Four clicks but three steps (Select and two MultipleSelects): the Shift click on nothing
  // recorded none.
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 3u);

  EXPECT_TRUE(Click(Nowhere()));
  EXPECT_EQ(data->GetPickedVesselId(0), VesselTreeData::ErrorId);
  EXPECT_TRUE(Active().empty());
  EXPECT_EQ(StatusBar::GetInstance()->GetMessage().text, "No vessel hit!");
  EXPECT_EQ(controller->GetUndoDescription(), "Deselect");
  EXPECT_EQ(interactor->GetPickedVesselId(), VesselTreeData::ErrorId);
}

// Each pick is one undo step, so two undos lead back to the state with no pick at all. A third
// undo has nothing left, and redo reapplies the first pick.
TEST_F(YetAnotherVesselTreeInteractorTest, SelectThenUndoRestoresThePreviousPickIncludingNone)
{
  const SelectionState none = Capture(data);
  ASSERT_EQ(none.picked, VesselTreeData::ErrorId);
  Click(OnVessel(2));
  const SelectionState two = Capture(data);
  Click(OnVessel(4));
  EXPECT_EQ(data->GetPickedVesselId(0), 4);

  ASSERT_TRUE(controller->Undo());
  EXPECT_EQ(Capture(data), two);
  ASSERT_TRUE(controller->Undo());
  EXPECT_EQ(Capture(data), none);
  EXPECT_FALSE(controller->Undo());
  ASSERT_TRUE(controller->Redo());
  EXPECT_EQ(Capture(data), two);
}

// Shift on vessel 4 toggles it: the first click adds it and the second removes it, so the set
// equals the one taken before.
TEST_F(YetAnotherVesselTreeInteractorTest, MultipleSelectOfTheSameVesselTwiceLeavesTheSelectionUnchanged)
{
  Click(OnVessel(1));
  const std::set<int> before = Active();
  Click(OnVessel(4), true);
  Click(OnVessel(4), true);
  EXPECT_EQ(Active(), before);
}

// A plain Event carries no world position; the interactor treats it as a miss, so it still counts
// as handled but clears the pick and the active vessels.
TEST_F(YetAnotherVesselTreeInteractorTest, AnEventWithoutPositionLeadsToNoAndDeselects)
{
  Click(OnVessel(2));
  StatusBar::GetInstance()->Clear();
  EXPECT_TRUE(dispatcher->HandleEvent(Event(nullptr, Event::MouseButtonPress, Event::LeftButton, Event::LeftButton)));
  EXPECT_EQ(data->GetPickedVesselId(0), VesselTreeData::ErrorId);
  EXPECT_TRUE(Active().empty());
  EXPECT_EQ(StatusBar::GetInstance()->GetMessage().text, "No vessel hit!");
}

TEST_F(YetAnotherVesselTreeInteractorTest, WithoutUndoNothingIsRecorded)
{
  // The clicks still change the selection (the final plain miss empties it); only the undo
  // recording is switched off.
  interactor->UndoEnabledOff();
  Click(OnVessel(2));
  Click(OnVessel(3), true);
  Click(Nowhere());
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 0u);
  EXPECT_TRUE(Active().empty());
}

// Two interactors on one dispatcher share the controller; the static active tree alone decides
// which one answers a click.
TEST_F(YetAnotherVesselTreeInteractorTest, OnlyTheInteractorOfTheActiveVesselTreeReacts)
{
  auto otherData = VesselTreeData::New();
  otherData->SetVesselTreeData(MakeTree(), 0);
  auto otherNode = DataNode::New();
  otherNode->SetData(otherData);
  auto other = YetAnotherVesselTreeInteractor::New(VesselSelectionPattern, otherNode);
  other->SetUndoController(controller);
  dispatcher->AddInteractor(other);

  Click(OnVessel(3));
  EXPECT_EQ(data->GetPickedVesselId(0), 3);
  EXPECT_EQ(otherData->GetPickedVesselId(0), VesselTreeData::ErrorId);

  YetAnotherVesselTreeInteractor::SetActiveVesselTree(otherNode);
  EXPECT_EQ(YetAnotherVesselTreeInteractor::GetActiveVesselTree(), otherNode.GetPointer());
  Click(OnVessel(5));
  EXPECT_EQ(data->GetPickedVesselId(0), 3);
  EXPECT_EQ(otherData->GetPickedVesselId(0), 5);
}

// CanHandleEvent gives 1 only when the active node's data is the interactor's own data object.
// sameData is a distinct node holding the same data and still gets 1, and a foreign tree gets 0
// without a warning. Each null node or null data gets 0 and its own warning.
TEST_F(YetAnotherVesselTreeInteractorTest, CanHandleEventAnswersOnlyForTheActiveTreeAndWarnsOnMissingData)
{
  const StateEvent press(EventIds::LeftMousePress);
  auto empty = DataNode::New();
  auto foreign = DataNode::New();
  auto foreignData = VesselTreeData::New();
  foreign->SetData(foreignData);
  auto sameData = DataNode::New();
  sameData->SetData(data);
  struct Case
  {
    DataNode * active;
    DataNode * own;
    float answer;
    const char * warning;
  };
  const Case cases[] = {
    { nullptr, node, 0.0f, " m_ActiveVesselTree is NULL!" },
    { empty, node, 0.0f, " m_ActiveVesselTree->GetData() is NULL!" },
    { node, nullptr, 0.0f, " m_DataNode is NULL!" },
    { node, empty, 0.0f, " m_DataNode->GetData() is NULL!" },
    { foreign, node, 0.0f, nullptr },
    { sameData, node, 1.0f, nullptr },
    { node, node, 1.0f, nullptr },
  };
  for (const Case & c : cases)
  {
    // A new capture per case keeps the warnings of one case out of the next.
    LogCapture capture;
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(c.active);
    interactor->SetDataNode(c.own);
    EXPECT_FLOAT_EQ(interactor->CanHandleEvent(&press), c.answer) << (c.warning ? c.warning : "no warning");
    if (c.warning != nullptr)
    {
      EXPECT_TRUE(capture.HasWarning(c.warning)) << c.warning;
    }
    else
    {
      EXPECT_TRUE(capture.Warnings().empty());
    }
  }
}

// A node holding a Surface is not a vessel tree: every action refuses it and warns. With no node
// at all, the actions refuse silently and record no undo step.
TEST_F(YetAnotherVesselTreeInteractorTest, ActionsRefuseANodeWithoutVesselTree)
{
  auto surfaceNode = DataNode::New();
  surfaceNode->SetData(Surface::New());
  interactor->SetDataNode(surfaceNode);
  Point2D display;
  display.Fill(0);
  const DisplayPositionEvent event(nullptr, Event::MouseButtonPress, 1, 1, display, OnVessel(1));
  const StateEvent press(EventIds::LeftMousePress, &event);
  Action action(0);
  LogCapture capture;
  EXPECT_FALSE(interactor->OnCheckElement(&action, &press));
  EXPECT_FALSE(interactor->OnSelect(&action, &press));
  EXPECT_FALSE(interactor->OnMultipleSelect(&action, &press));
  // One warning per action, all with the same text.
  EXPECT_EQ(capture.Warnings().size(), 3u);
  EXPECT_TRUE(capture.HasWarning("Associated vessel tree is null!"));
  capture.Clear();
  EXPECT_FALSE(interactor->OnDeselect(&action, &press));
  // Deselect warns with a lowercase first letter, so it is checked on its own.
  EXPECT_TRUE(capture.HasWarning("associated vessel tree is null!"));

  interactor->SetDataNode(nullptr);
  capture.Clear();
  EXPECT_FALSE(interactor->OnCheckElement(&action, &press));
  EXPECT_FALSE(interactor->OnSelect(&action, &press));
  EXPECT_FALSE(interactor->OnMultipleSelect(&action, &press));
  EXPECT_FALSE(interactor->OnDeselect(&action, &press));
  EXPECT_TRUE(capture.Warnings().empty());
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 0u);
}

TEST(VesselCenterPicked, TheCommandLogsThePointOfItsEventAndAsksForDrawing)
{
  VesselCenterPickedEvent event;
  EXPECT_STREQ(event.GetEventName(), "vemoVesselCenterPickedEvent");
  EXPECT_EQ(event.GetPickedPoint3D(), Point3D(0.0));
  event.SetPickedPoint3D(1.5f, -2.0f, 3.25f);
  EXPECT_EQ(VesselCenterPickedEvent(event).GetPickedPoint3D()[2], 3.25);
  EXPECT_TRUE(event.CheckEvent(&event));
  // A ModifiedEvent is not a VesselCenterPickedEvent; unique_ptr owns the object made by
  // MakeObject.
  EXPECT_FALSE(event.CheckEvent(std::unique_ptr<itk::EventObject>(itk::ModifiedEvent().MakeObject()).get()));
  std::unique_ptr<itk::EventObject> made(event.MakeObject());
  EXPECT_TRUE(event.CheckEvent(made.get()));

  auto renderer = VtkPropRenderer::New("center.picked.test");
  auto command = vemoVesselCenterPickedCommand::New();
  auto subject = itk::Object::New();
  subject->AddObserver(VesselCenterPickedEvent(), command);

  LogCapture capture;
  // The observer is registered for VesselCenterPickedEvent only, so a ModifiedEvent logs nothing
  // and asks for no drawing.
  subject->InvokeEvent(itk::ModifiedEvent());
  EXPECT_TRUE(capture.LogRecords().empty());
  EXPECT_FALSE(RenderingManager::GetInstance()->IsUpdatePending(renderer->GetRenderWindow()));

  subject->InvokeEvent(event);
  ASSERT_EQ(capture.LogRecords().size(), 1u);
  EXPECT_EQ(capture.LogRecords()[0].message, "Point3D: [1.5, -2, 3.25]");
  EXPECT_EQ(capture.LogRecords()[0].level, Logger::Level::Info);
  // Besides the single Info record with the point, the command asks for drawing, seen as a pending
  // update of the renderer's window.
  EXPECT_TRUE(RenderingManager::GetInstance()->IsUpdatePending(renderer->GetRenderWindow()));
  const itk::Object * constSubject = subject;
  // The const Execute overload logs as well, giving a second record.
  command->Execute(constSubject, event);
  EXPECT_EQ(capture.LogRecords().size(), 2u);
}
} // namespace
} // namespace vemo
