/*
 * Tests vessel selection by clicks in an off-screen window showing a five-vessel tree in the
 * anterior view, with a selection interactor tied to one data node and an undo controller. Click
 * projects a point on the chosen vessel, or between vessels 1 and 2, to display coordinates, fires
 * press and release on the window's interactor, and then flushes pending render requests. One test
 * checks which vessels become active after plain and Shift clicks. The other, run for four
 * activation modes, checks that each click adds one undo step and that undo and redo restore each
 * captured state. TearDown clears the static active vessel tree and unregisters the mapper
 * creator.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include <vtkCommand.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>

#include "vemoCameraController.h"
#include "vemoInteractionConst.h"
#include "vemoMapperFactory.h"
#include "vemoRenderWindowInteractorAdapter.h"
#include "vemoRenderingManager.h"
#include "vemoSelectionState.h"
#include "vemoVesselTreeLookupTableProperty.h"
#include "vemoVesselTreeTestTrees.h"
#include "vemoVtkPropRenderer.h"
#include "vemoYetAnotherVesselTreeInteractor.h"
#include "vemoYetAnotherVesselTreeMapper3D.h"

// Selecting vessels with synthetic mouse events in a real (off-screen) render
// window: the events go through the window's interactor, the adapter, the
// dispatcher and the selection interactor, which picks on the drawn tubes.
// Needs an X display (xvfb-run); skips without one.
namespace vemo
{
namespace
{
using testselection::Capture;
using testselection::SelectionState;

/** R 1 (A 2 (A1 3, A2 4), B 5): straight vessels along x at their own height
 * z = 10 * id in the plane y = 0, which the anterior view shows face on;
 * each with its own segment and resection status. */
VesselTreeHandle
MakeTree()
{
  const auto vessel = [](int id, int parent)
  {
    // Each vessel gets 31 samples from x = 0 to 30 with diameter 3. The two per-vessel values are
    // id + 1 and id % 3 + 1, so vessel 4, for example, gets 5 and 2.
    testtrees::VesselDescription description{ id, parent, VesselClassification::VT_PortalVein, id + 1, id % 3 + 1 };
    for (int x = 0; x <= 30; ++x)
    {
      description.elements.push_back({ static_cast<float>(x), 0.0f, 10.0f * id, 3.0f });
    }
    return description;
  };
  // Parents are list positions: vessels 3 and 4 hang from vessel 2 at position 1, and vessels 2
  // and 5 hang from the root.
  return testtrees::MakeTree({ vessel(1, -1), vessel(2, 0), vessel(3, 1), vessel(4, 1), vessel(5, 0) });
}

/** A click between vessels 1 and 2, where nothing is drawn. */
constexpr int Empty = 0;

class VesselTreeSelectionWindowTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    m_Creator = YetAnotherVesselTreeMapper3D::RegisterWithMapperFactory();
    data = VesselTreeData::New();
    data->SetVesselTreeData(MakeTree(), 0);
    node = DataNode::New();
    node->SetData(data);
    node->SetProperty("VesselTreeLookupTable", VesselTreeLookupTableProperty::New(VesselTreeLookupTable::New()));
    storage = DataStorage::New();
    storage->Add(node);
    renderer = VtkPropRenderer::New("vessel.selection.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    renderer->SetSize(300, 300);
    // Setup stops if the anterior view cannot be set. The render that follows gives the first
    // click drawn tubes to pick on.
    ASSERT_TRUE(renderer->GetCameraController()->SetStandardView(CameraController::Anterior));
    renderer->Render();

    controller = UndoController::New();
    interactor = YetAnotherVesselTreeInteractor::New(VesselSelectionPattern, node);
    interactor->SetUndoController(controller);
    node->SetInteractor(interactor);
    dispatcher = GlobalInteraction::New();
    dispatcher->AddInteractor(interactor);
    // The active vessel tree is static state, so TearDown resets it to nullptr to keep it from
    // reaching later tests.
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(node);
    adapter = RenderWindowInteractorAdapter::New();
    adapter->SetGlobalInteraction(dispatcher);
    adapter->SetRenderer(renderer);
  }

  void
  TearDown() override
  {
    YetAnotherVesselTreeInteractor::SetActiveVesselTree(nullptr);
    if (m_Creator != 0)
    {
      MapperFactory::UnregisterCreator(m_Creator);
    }
  }

  /** Presses and releases the left button over the vessel (Empty: over
   * nothing), with Shift when asked, and draws what the click asked for. */
  void
  Click(int id, bool shift = false)
  {
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    // x = 15 is the middle of each vessel. The empty click at z = 15 lies between vessel 1 (z
    // 8.5..11.5) and vessel 2 (z 18.5..21.5).
    vtk->SetWorldPoint(15.0, 0.0, id == Empty ? 15.0 : 10.0 * id, 1.0);
    vtk->WorldToDisplay();
    const double * display = vtk->GetDisplayPoint();
    vtkRenderWindowInteractor * window = adapter->GetInteractor();
    // The display position is rounded to whole pixels. The last two arguments are the Control and
    // Shift flags.
    window->SetEventInformation(
      static_cast<int>(std::lround(display[0])), static_cast<int>(std::lround(display[1])), 0, shift ? 1 : 0);
    window->InvokeEvent(vtkCommand::LeftButtonPressEvent);
    window->InvokeEvent(vtkCommand::LeftButtonReleaseEvent);
    // Flushes the renders the click requested, so the next click picks on up-to-date geometry.
    RenderingManager::GetInstance()->ExecutePendingRequests();
  }

  std::set<int>
  Active() const
  {
    return testtrees::ActiveIds(data->GetVesselTreeData(0));
  }

  MapperFactory::CreatorId m_Creator = 0;
  VesselTreeData::Pointer data;
  DataNode::Pointer node;
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
  UndoController::Pointer controller;
  YetAnotherVesselTreeInteractor::Pointer interactor;
  GlobalInteraction::Pointer dispatcher;
  RenderWindowInteractorAdapter::Pointer adapter;
};

class VesselTreeSelectionRenderingTest
  : public VesselTreeSelectionWindowTest
  , public ::testing::WithParamInterface<VesselTreeData::ActivationMode>
{
};

TEST_P(VesselTreeSelectionRenderingTest, UndoAndRedoOfSelectAddRemoveAndClearRestoreEachSelectionExactly)
{
  data->SetActivationMode(GetParam(), 0);
  // states[0] holds the selection before any click, and states[k] the selection after click k.
  std::vector<SelectionState> states{ Capture(data) };
  const struct
  {
    int id;
    bool shift;
    const char * what;
  } clicks[] = { { 3, false, "select" }, { 5, true, "add" },     { 3, true, "remove" },
                 { 2, true, "add" },     { 4, false, "select" }, { Empty, false, "clear" } };
  for (const auto & click : clicks)
  {
    Click(click.id, click.shift);
    states.push_back(Capture(data));
    // Each click must change the selection. Otherwise its undo step would prove nothing.
    EXPECT_NE(states.back(), states[states.size() - 2]) << click.what << " " << click.id << " changed nothing";
    EXPECT_EQ(data->GetPickedVesselId(0), click.id == Empty ? VesselTreeData::ErrorId : click.id) << click.what;
  }
  ASSERT_EQ(controller->GetNumberOfUndoSteps(), std::size(clicks)) << "one step per click";

  // Undoing from the last click backwards must restore states[k - 1] after undoing click k.
  for (std::size_t k = std::size(clicks); k > 0; --k)
  {
    ASSERT_TRUE(controller->Undo());
    EXPECT_EQ(Capture(data), states[k - 1]) << "undo of " << clicks[k - 1].what << " " << clicks[k - 1].id;
  }
  EXPECT_FALSE(controller->CanUndo());
  for (std::size_t k = 1; k <= std::size(clicks); ++k)
  {
    ASSERT_TRUE(controller->Redo());
    EXPECT_EQ(Capture(data), states[k]) << "redo of " << clicks[k - 1].what << " " << clicks[k - 1].id;
  }
  // Undo half way and click again: the rest can no longer be redone.
  controller->Undo();
  controller->Undo();
  Click(1);
  EXPECT_FALSE(controller->CanRedo());
  EXPECT_EQ(data->GetPickedVesselId(0), 1);
}

TEST_F(VesselTreeSelectionWindowTest, ClicksSelectWhatTheWindowShows)
{
  Click(3);
  EXPECT_EQ(Active(), (std::set<int>{ 3 }));
  Click(5, true);
  EXPECT_EQ(Active(), (std::set<int>{ 3, 5 }));
  Click(3, true);
  EXPECT_EQ(Active(), (std::set<int>{ 5 }));
  Click(Empty);
  EXPECT_TRUE(Active().empty());
  for (int id = 1; id <= 5; ++id)
  {
    Click(id);
    EXPECT_EQ(Active(), (std::set<int>{ id })) << "vessel " << id;
  }
}

std::string
ModeName(const ::testing::TestParamInfo<VesselTreeData::ActivationMode> & info)
{
  // The mode's numeric value indexes this list. The suite below instantiates every mode except
  // None.
  static const char * const names[] = { "None", "Single", "Multiple", "PathToRoot", "SubTree" };
  return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Modes,
                         VesselTreeSelectionRenderingTest,
                         ::testing::Values(VesselTreeData::AM_Single,
                                           VesselTreeData::AM_Multiple,
                                           VesselTreeData::AM_PathToRoot,
                                           VesselTreeData::AM_SubTree),
                         ModeName);
} // namespace
} // namespace vemo
