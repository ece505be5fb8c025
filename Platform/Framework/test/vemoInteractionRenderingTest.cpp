/*
 * Drives a render-window adapter with synthetic VTK events in an off-screen window showing one
 * sphere, and checks what reaches a recording interactor. SetUp renders the sphere from the
 * anterior standard view, then wires a GlobalInteraction dispatcher holding the recorder to the
 * adapter. The recorder's one-state pattern turns every adapter event id into action 1, which
 * stores a Received snapshot of id, modifiers, key, sender and any display and world positions.
 * The tests cover event ids and positions on and off the sphere, events passing on to the
 * interactor style when nothing handles them, and depth picking.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include <vtkCallbackCommand.h>
#include <vtkCamera.h>
#include <vtkCommand.h>
#include <vtkNew.h>
#include <vtkRenderWindowInteractor.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include "vemoCameraController.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoInteractionConst.h"
#include "vemoRenderWindowInteractorAdapter.h"
#include "vemoStateMachineFactory.h"
#include "vemoSurface.h"
#include "vemoVtkPropRenderer.h"
#include "vemoWorldPointPicker.h"

// Synthetic events in a real (off-screen) render window: they need an X display
// (run under xvfb-run) and skip without one.
namespace vemo
{
namespace
{
const char * AdapterPattern = "adapter.test";

/** One state that records every event id the adapter can give. */
void
LoadAdapterPattern()
{
  // Patterns live in the process-wide factory, and a second load of the same name is refused, so
  // each fixture SetUp after the first must skip the load.
  if (StateMachineFactory::HasPattern(AdapterPattern))
  {
    return;
  }
  std::string transitions;
  // Every id gets a transition from state 1 back to state 1 running action 1, so the machine never
  // leaves its start state and records any sequence of events.
  for (const int id : { EventIds::LeftMousePress,
                        EventIds::ShiftLeftMousePress,
                        EventIds::CtrlLeftMousePress,
                        EventIds::RightMousePress,
                        EventIds::MiddleMousePress,
                        EventIds::LeftMouseRelease,
                        EventIds::MouseMove,
                        EventIds::LeftMouseMove,
                        EventIds::KeyPress })
  {
    transitions += "<transition event=\"" + std::to_string(id) + "\" next=\"1\"><action id=\"1\"/></transition>";
  }
  StateMachineFactory::LoadPatterns("<patterns><stateMachine name=\"adapter.test\"><state id=\"1\" start=\"true\">" +
                                    transitions + "</state></stateMachine></patterns>");
}

// One entry per handled event; the position fields keep their defaults (false and empty points)
// for events that carry no position, such as a key press.
struct Received
{
  int id;
  Event::Type type;
  int buttonState;
  std::string key;
  bool hasPosition;
  Point2D display;
  Point3D world;
  bool onGeometry;
  BaseRenderer * sender;
};

class RecordingInteractor : public Interactor
{
public:
  vemoClassMacro(RecordingInteractor, Interactor);
  static Pointer
  New()
  {
    Pointer interactor = new RecordingInteractor;
    // Drops the reference the object was created with, so the returned Pointer alone keeps it
    // alive.
    interactor->UnRegister();
    return interactor;
  }
  float
  CanHandleEvent(const StateEvent *) const override
  {
    return answer;
  }
  // 1 claims every event; a test sets 0 so that events pass the dispatcher by and go on to the
  // interactor style.
  float answer = 1.0f;
  std::vector<Received> received;

protected:
  RecordingInteractor()
    : Interactor(AdapterPattern, nullptr)
  {
    this->AddActionFunction(
      1,
      [this](Action *, const StateEvent * stateEvent)
      {
        const Event * event = stateEvent->GetEvent();
        Received r{
          stateEvent->GetId(), event->GetType(), event->GetButtonState(), event->GetKey(), false, {}, {}, false,
          event->GetSender()
        };
        // Only display-position events fill display, world and onGeometry; the key press keeps
        // hasPosition false, which the first test checks at index 9.
        if (const auto * position = dynamic_cast<const DisplayPositionEvent *>(event))
        {
          r.hasPosition = true;
          r.display = position->GetDisplayPosition();
          r.world = position->GetWorldPosition();
          r.onGeometry = position->IsOnGeometry();
        }
        received.push_back(r);
        return true;
      });
  }
};

class AdapterTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    if (!BaseRenderer::IsDisplayAvailable())
    {
      GTEST_SKIP() << "no X display; run under xvfb-run";
    }
    LoadAdapterPattern();
    vtkNew<vtkSphereSource> source;
    // A resolution of 64 keeps the faceted surface within the 5% of the radius that the
    // world-position checks allow.
    source->SetCenter(Centre[0], Centre[1], Centre[2]);
    source->SetRadius(Radius);
    source->SetThetaResolution(64);
    source->SetPhiResolution(64);
    source->Update();
    auto surface = Surface::New();
    surface->SetVtkPolyData(source->GetOutput());
    auto node = DataNode::New();
    node->SetData(surface);
    storage = DataStorage::New();
    storage->Add(node);

    renderer = VtkPropRenderer::New("adapter.test");
    renderer->SetOffScreenRendering(true);
    renderer->SetDataStorage(storage);
    renderer->SetSize(Size, Size);
    ASSERT_TRUE(renderer->GetCameraController()->SetStandardView(CameraController::Anterior));
    // The first render draws the sphere and fills the depth buffer that the world positions and
    // WorldPointPicker read later.
    renderer->Render();

    dispatcher = GlobalInteraction::New();
    recorder = RecordingInteractor::New();
    dispatcher->AddInteractor(recorder);
    adapter = RenderWindowInteractorAdapter::New();
    adapter->SetGlobalInteraction(dispatcher);
    adapter->SetRenderer(renderer);
    ASSERT_NE(adapter->GetInteractor(), nullptr);
  }

  /** The display position where a world point is drawn. */
  std::array<int, 2>
  Project(double x, double y, double z)
  {
    vtkRenderer * vtk = renderer->GetVtkRenderer();
    // World to display goes through the renderer's current camera and viewport; lround snaps to
    // the nearest pixel, e.g. 99.6 becomes 100.
    vtk->SetWorldPoint(x, y, z, 1.0);
    vtk->WorldToDisplay();
    const double * display = vtk->GetDisplayPoint();
    return { static_cast<int>(std::lround(display[0])), static_cast<int>(std::lround(display[1])) };
  }

  void
  Send(unsigned long vtkEvent, int x, int y, bool control = false, bool shift = false)
  {
    // InvokeEvent runs the observers at once, so the adapter has handled the event before Send
    // returns.
    adapter->GetInteractor()->SetEventInformation(x, y, control ? 1 : 0, shift ? 1 : 0);
    adapter->GetInteractor()->InvokeEvent(vtkEvent);
  }

  static constexpr int Size = 200;
  static constexpr double Radius = 10.0;
  const double Centre[3] = { 5.0, 20.0, -3.0 };
  DataStorage::Pointer storage;
  VtkPropRenderer::Pointer renderer;
  GlobalInteraction::Pointer dispatcher;
  RecordingInteractor::Pointer recorder;
  RenderWindowInteractorAdapter::Pointer adapter;
};

TEST_F(AdapterTest, MouseEventsCarryDisplayAndWorldPositionsAndModifiers)
{
  const auto centre = Project(Centre[0], Centre[1], Centre[2]);
  Send(vtkCommand::LeftButtonPressEvent, centre[0], centre[1]);
  // The move comes while the left button is held, so it maps to LeftMouseMove; the move at (2, 3)
  // after the release maps to plain MouseMove.
  Send(vtkCommand::MouseMoveEvent, centre[0] + 1, centre[1]);
  Send(vtkCommand::LeftButtonReleaseEvent, centre[0] + 1, centre[1]);
  // (2, 3) lies near the window corner, well off the sphere, so event 3 checks the off-geometry
  // case.
  Send(vtkCommand::MouseMoveEvent, 2, 3);
  Send(vtkCommand::LeftButtonPressEvent, 2, 3, false, true);
  Send(vtkCommand::LeftButtonReleaseEvent, 2, 3);
  Send(vtkCommand::LeftButtonPressEvent, 2, 3, true, false);
  Send(vtkCommand::LeftButtonReleaseEvent, 2, 3);
  Send(vtkCommand::RightButtonPressEvent, 2, 3);
  // The key sym must be set before the key press is invoked so that the event carries "Delete".
  adapter->GetInteractor()->SetKeySym("Delete");
  Send(vtkCommand::KeyPressEvent, 2, 3);

  const auto & r = recorder->received;
  ASSERT_EQ(r.size(), 10u);
  const std::vector<int> ids = { EventIds::LeftMousePress,      EventIds::LeftMouseMove,
                                 EventIds::LeftMouseRelease,    EventIds::MouseMove,
                                 EventIds::ShiftLeftMousePress, EventIds::LeftMouseRelease,
                                 EventIds::CtrlLeftMousePress,  EventIds::LeftMouseRelease,
                                 EventIds::RightMousePress,     EventIds::KeyPress };
  for (std::size_t i = 0; i < r.size(); ++i)
  {
    EXPECT_EQ(r[i].id, ids[i]) << "event " << i;
    EXPECT_EQ(r[i].sender, renderer.GetPointer()) << "event " << i;
    EXPECT_EQ(r[i].hasPosition, i != 9) << "event " << i;
  }
  EXPECT_EQ(r[4].buttonState, Event::LeftButton | Event::ShiftButton);
  EXPECT_EQ(r[6].buttonState, Event::LeftButton | Event::ControlButton);
  EXPECT_EQ(r[9].key, "Delete");
  EXPECT_EQ(r[9].type, Event::KeyPress);

  // On the sphere: the world position lies on its surface, on the side facing the camera (-y).
  EXPECT_EQ(r[0].display[0], centre[0]);
  EXPECT_EQ(r[0].display[1], centre[1]);
  ASSERT_TRUE(r[0].onGeometry);
  // A hit on the front of the sphere is one radius from its centre; e.g. a world point of (5, 10,
  // -3) gives distance 10.
  const double distance = std::hypot(r[0].world[0] - Centre[0], r[0].world[1] - Centre[1], r[0].world[2] - Centre[2]);
  EXPECT_NEAR(distance, Radius, 0.05 * Radius);
  EXPECT_NEAR(r[0].world[1], Centre[1] - Radius, 0.05 * Radius);

  // Beside it: nothing drawn; the point lies on the focal plane.
  EXPECT_FALSE(r[3].onGeometry);
  double focal[3];
  renderer->GetVtkRenderer()->GetActiveCamera()->GetFocalPoint(focal);
  // The tolerance is 1e-6 * 200 = 2e-4 world units.
  EXPECT_NEAR(r[3].world[1], focal[1], 1e-6 * Size);
}

TEST_F(AdapterTest, EventsNoInteractorHandledReachTheInteractorStyle)
{
  int styleSaw = 0;
  vtkNew<vtkCallbackCommand> below;
  below->SetClientData(&styleSaw);
  below->SetCallback([](vtkObject *, unsigned long, void * count, void *) { ++*static_cast<int *>(count); });
  // Priority 0.5 runs this observer after the adapter's; while the recorder handles the press, the
  // adapter stops it, so the count stays 0.
  adapter->GetInteractor()->AddObserver(vtkCommand::LeftButtonPressEvent, below, 0.5f);

  Send(vtkCommand::LeftButtonPressEvent, 10, 10);
  EXPECT_EQ(styleSaw, 0) << "handled: stopped at the adapter";
  // With answer 0 no interactor takes the press, so it goes on to the observer, and the recorder
  // still holds only the first press.
  recorder->answer = 0.0f;
  Send(vtkCommand::LeftButtonPressEvent, 10, 10);
  EXPECT_EQ(styleSaw, 1);
  EXPECT_EQ(recorder->received.size(), 1u);
  // The style rotates the camera until the release and holds the events until then.
  Send(vtkCommand::MouseMoveEvent, 12, 10);
  Send(vtkCommand::LeftButtonReleaseEvent, 12, 10);
  recorder->answer = 1.0f;
  // The adapter's button state was cleared by the style's release, so this move is recorded as
  // plain MouseMove, not LeftMouseMove.
  Send(vtkCommand::MouseMoveEvent, 12, 10);
  ASSERT_EQ(recorder->received.size(), 2u);
  EXPECT_EQ(recorder->received[1].id, EventIds::MouseMove) << "no button is held after the style's drag";

  // Without a renderer the adapter no longer observes the window.
  vtkSmartPointer<vtkRenderWindowInteractor> interactor = adapter->GetInteractor();
  adapter->SetRenderer(nullptr);
  interactor->SetEventInformation(10, 10);
  interactor->InvokeEvent(vtkCommand::LeftButtonPressEvent);
  EXPECT_EQ(recorder->received.size(), 2u);
  // The observer below still sees the press, while the recorder's count does not change.
  EXPECT_EQ(styleSaw, 2);
}

TEST_F(AdapterTest, WorldPointPickerReadsTheDepthOfTheLastDrawing)
{
  Point3D world;
  const auto centre = Project(Centre[0], Centre[1], Centre[2]);
  Point2D display;
  display[0] = centre[0];
  display[1] = centre[1];
  ASSERT_TRUE(WorldPointPicker::Pick(renderer, display, world));
  EXPECT_NEAR(world[1], Centre[1] - Radius, 0.05 * Radius);
  // Points left of and above the window, and the corner where nothing is drawn, must all fail to
  // pick.
  for (const auto & [x, y] : { std::pair{ -1.0, 5.0 }, { 5.0, Size + 1.0 }, { 0.0, 0.0 } })
  {
    display[0] = x;
    display[1] = y;
    EXPECT_FALSE(WorldPointPicker::Pick(renderer, display, world)) << x << ", " << y;
  }
  // A null renderer yields false rather than a point.
  EXPECT_FALSE(WorldPointPicker::Pick(nullptr, display, world));
}
} // namespace
} // namespace vemo
