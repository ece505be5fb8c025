/*
 * Unit tests for the state machine, the pattern factory, the event mapper, GlobalInteraction
 * dispatch, UndoController grouping and undo inside interactors. A private test pattern, together
 * with a recording interactor that logs each action as "name:action@event", lets the order of
 * actions be compared as strings. Counter and AddEvent build paired do and undo operations whose
 * signed amounts show the order of undo and redo in a running sum. The factory is process-wide, so
 * each test loads the test pattern through a guard, and the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vemoDataNode.h"
#include "vemoDisplayPositionEvent.h"
#include "vemoEventMapper.h"
#include "vemoGlobalInteraction.h"
#include "vemoInteractionConst.h"
#include "vemoInteractor.h"
#include "vemoLogCapture.h"
#include "vemoStateMachineFactory.h"

namespace vemo
{
namespace
{
/** A pattern of its own for the tests: 1 --event 1--> 2 (actions 7, 8);
 * 2 --event 2--> 1 (action 9); 2 --event 3--> 2 (no action). */
const char * TestPattern = "interaction.test";

void
LoadTestPattern()
{
  // A second load under the same name is refused, so the guard makes repeated calls harmless.
  if (!StateMachineFactory::HasPattern(TestPattern))
  {
    StateMachineFactory::LoadPatterns(R"(<patterns>
      <stateMachine name="interaction.test">
        <state id="1" name="Idle" start="true">
          <transition name="go" event="1" next="2"> <action id="7"/> <action id="8"/> </transition>
        </state>
        <state id="2" name="Busy">
          <transition name="back" event="2" next="1"> <action id="9"/> </transition>
          <transition name="stay" event="3" next="2"/>
        </state>
      </stateMachine></patterns>)");
  }
}

/** An interactor that answers a fixed CanHandleEvent and logs its actions. */
class RecordingInteractor : public Interactor
{
public:
  vemoClassMacro(RecordingInteractor, Interactor);
  static Pointer
  New(const std::string & pattern, float answer, std::vector<std::string> * log, std::string name)
  {
    // Drops the creation reference so that the returned Pointer alone owns the interactor.
    Pointer interactor = new RecordingInteractor(pattern, answer, log, std::move(name));
    interactor->UnRegister();
    return interactor;
  }
  float
  CanHandleEvent(const StateEvent *) const override
  {
    return m_Answer;
  }

protected:
  RecordingInteractor(const std::string & pattern, float answer, std::vector<std::string> * log, std::string name)
    : Interactor(pattern, nullptr)
    , m_Answer(answer)
  {
    // Actions 7, 8 and 9 are all the actions in the test pattern, so every transition with actions
    // leaves a trace in the log.
    for (const int id : { 7, 8, 9 })
    {
      this->AddActionFunction(id,
                              [log, name, id](Action * action, const StateEvent * event)
                              {
                                // An entry such as "m:8@1" means interactor m ran action 8 on
                                // state event 1.
                                log->push_back(name + ":" + std::to_string(action->GetActionId()) + "@" +
                                               std::to_string(event->GetId()));
                                return id != 8 || true;
                              });
    }
  }

private:
  float m_Answer;
};

/** The actions run by a machine of the vessel selection pattern. */
std::vector<int>
RunSelection(int pressEvent, int answer)
{
  // Builds a bare vessel-selection machine, records the actions it runs, and answers CheckElement
  // by feeding the given Yes or No event back in.
  auto machine = StateMachine::New(VesselSelectionPattern);
  std::vector<int> actions;
  for (const int id : { ActionIds::Select, ActionIds::MultipleSelect, ActionIds::Deselect })
  {
    machine->AddActionFunction(id,
                               [&actions](Action * action, const StateEvent *)
                               {
                                 actions.push_back(action->GetActionId());
                                 return true;
                               });
  }
  // The machine is captured by reference because the reply re-enters HandleEvent while the press
  // is still being handled.
  machine->AddActionFunction(ActionIds::CheckElement,
                             [&actions, &machine, answer](Action * action, const StateEvent * e)
                             {
                               actions.push_back(action->GetActionId());
                               // The reply keeps the press's raw event, so later actions see the
                               // same position and sender.
                               const StateEvent reply(answer, e->GetEvent());
                               return machine->HandleEvent(&reply);
                             });
  const StateEvent press(pressEvent);
  EXPECT_TRUE(machine->HandleEvent(&press));
  // Each case must end in the start state, or the next press would be judged from the wrong state.
  EXPECT_EQ(machine->GetCurrentState(), StateMachineFactory::GetStartState(VesselSelectionPattern))
    << "back in the start state after the answer";
  return actions;
}

TEST(StateMachine, VesselSelectionPatternLeadsFromPressToTheSelectionActions)
{
  struct Case
  {
    int press;
    int answer;
    std::vector<int> actions;
  };
  // A shift-click answered No runs only CheckElement, so nothing is deselected, unlike a plain
  // click answered No.
  const Case cases[] = {
    { EventIds::LeftMousePress, EventIds::Yes, { ActionIds::CheckElement, ActionIds::Select } },
    { EventIds::LeftMousePress, EventIds::No, { ActionIds::CheckElement, ActionIds::Deselect } },
    { EventIds::ShiftLeftMousePress, EventIds::Yes, { ActionIds::CheckElement, ActionIds::MultipleSelect } },
    { EventIds::ShiftLeftMousePress, EventIds::No, { ActionIds::CheckElement } },
  };
  for (const Case & c : cases)
  {
    EXPECT_EQ(RunSelection(c.press, c.answer), c.actions) << "press " << c.press << ", answer " << c.answer;
  }
}

TEST(StateMachine, TransitionsRunTheirActionsInOrderAndUnknownEventsChangeNothing)
{
  LoadTestPattern();
  std::vector<std::string> log;
  auto machine = RecordingInteractor::New(TestPattern, 1.0f, &log, "m");
  const State * idle = machine->GetCurrentState();
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(idle->GetStateName(), "Idle");

  // 42 has no transition anywhere; together with null and event 2 from Idle, none of these may
  // change the state or log an action.
  const StateEvent unknown(42);
  EXPECT_FALSE(machine->HandleEvent(&unknown));
  EXPECT_FALSE(machine->HandleEvent(nullptr));
  const StateEvent back(2);
  EXPECT_FALSE(machine->HandleEvent(&back)) << "no transition on 2 from the start state";
  EXPECT_EQ(machine->GetCurrentState(), idle);
  EXPECT_TRUE(log.empty());

  const StateEvent go(1);
  EXPECT_TRUE(machine->HandleEvent(&go));
  EXPECT_EQ(machine->GetCurrentState()->GetStateName(), "Busy");
  const StateEvent stay(3);
  // A transition without actions still counts as handled.
  EXPECT_TRUE(machine->HandleEvent(&stay)) << "a transition without actions is handled";
  // HasTransition asks only the current state, Busy, which has transitions on 2 and 3 but not on
  // 1.
  EXPECT_TRUE(machine->HasTransition(2));
  EXPECT_FALSE(machine->HasTransition(1));
  EXPECT_TRUE(machine->HandleEvent(&back));
  EXPECT_EQ(machine->GetCurrentState(), idle);
  // Actions 7 and 8 run in their order in the pattern, then 9 on the way back.
  EXPECT_EQ(log, (std::vector<std::string>{ "m:7@1", "m:8@1", "m:9@2" }));

  EXPECT_TRUE(machine->HandleEvent(&go));
  // Resets from Busy, where the second go left the machine, back to Idle.
  machine->ResetToStartState();
  EXPECT_EQ(machine->GetCurrentState(), idle);
}

TEST(StateMachine, MissingActionFunctionsAndUnknownPatternsWarn)
{
  LoadTestPattern();
  LogCapture capture;
  // A plain StateMachine has no action functions: the go event reports false and warns, yet the
  // state still moves to Busy.
  auto machine = StateMachine::New(TestPattern);
  const StateEvent go(1);
  EXPECT_FALSE(machine->HandleEvent(&go)) << "actions 7 and 8 have no function";
  EXPECT_TRUE(capture.HasWarning("no function for action 7 in pattern \"interaction.test\""));
  EXPECT_EQ(machine->GetCurrentState()->GetStateName(), "Busy") << "the transition is taken all the same";

  // An unknown pattern leaves the machine with no current state, so every event is refused.
  auto unknown = StateMachine::New("no such pattern");
  EXPECT_TRUE(capture.HasWarning("unknown state machine pattern \"no such pattern\""));
  EXPECT_EQ(unknown->GetCurrentState(), nullptr);
  EXPECT_FALSE(unknown->HandleEvent(&go));
}

TEST(StateMachineFactory, RefusesMalformedPatternsWholly)
{
  // The helpers build one stateMachine element and wrap it in patterns, so each case varies a
  // single fault.
  const auto machine = [](const std::string & name, const std::string & states)
  { return "<stateMachine name=\"" + name + "\">" + states + "</stateMachine>"; };
  const auto wrap = [&machine](const std::string & name, const std::string & states)
  { return "<patterns>" + machine(name, states) + "</patterns>"; };
  const std::string fine = R"(<state id="1" start="true"><transition event="1" next="1"/></state>)";
  struct Case
  {
    std::string xml;
    std::string message;
  };
  // Each case pairs bad XML with a substring of its error. The vessel selection name is refused
  // because that pattern is already loaded, 99999999999 does not fit an int, and 1.5 is not an
  // integer.
  const Case cases[] = {
    { "<patterns><stateMachine name=\"x\">", "malformed XML" },
    { "<other/>", "the root element must be <patterns>" },
    { "<patterns><stateMachine>" + fine + "</stateMachine></patterns>", "has no name" },
    { wrap(VesselSelectionPattern, fine), "a pattern of that name exists already" },
    { "<patterns>" + machine("bad.a", fine) + machine("bad.a", fine) + "</patterns>",
      "a pattern of that name exists already" },
    { wrap("bad.l", fine) + wrap("bad.m", fine), "more than one root element" },
    { wrap("bad.b", R"(<state id="1"/>)"), "no start state" },
    { wrap("bad.c", R"(<state id="1" start="true"/><state id="2" start="true"/>)"), "more than one start state" },
    { wrap("bad.d", R"(<state id="1" start="true"/><state id="1"/>)"), "state id 1 is used twice" },
    { wrap("bad.e", R"(<state id="1" start="true"><transition event="1" next="5"/></state>)"),
      "leads to state 5, which the pattern does not have" },
    { wrap("bad.f",
           R"(<state id="1" start="true"><transition event="1" next="1"/><transition event="1" next="1"/></state>)"),
      "state 1 has two transitions on event 1" },
    { wrap("bad.g", R"(<state id="x" start="true"/>)"), "needs an integer attribute \"id\"" },
    { wrap("bad.h",
           R"(<state id="1" start="true"><transition event="1" next="1"><action id="1.5"/></transition></state>)"),
      "needs an integer attribute \"id\"" },
    { wrap("bad.i", R"(<state id="1" start="true"><transition event="99999999999" next="1"/></state>)"),
      "needs an integer attribute \"event\"" },
    { wrap("bad.j", R"(<state id="1" start="true"><other/></state>)"), "unexpected <other>" },
    { "<patterns>" + std::string(40, ' ') + std::string(40, '<') + "</patterns>", "" },
  };
  for (const Case & c : cases)
  {
    // The names before and after each load must match, so a refused text adds nothing, not even
    // its valid parts.
    const auto before = StateMachineFactory::GetPatternNames();
    try
    {
      StateMachineFactory::LoadPatterns(c.xml);
      // Reaching this line means LoadPatterns accepted a text it should have refused.
      ADD_FAILURE() << "accepted: " << c.xml;
    }
    catch (const itk::ExceptionObject & e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find(c.message), std::string::npos)
        << e.GetDescription() << "\nexpected: " << c.message;
    }
    EXPECT_EQ(StateMachineFactory::GetPatternNames(), before) << "nothing added for " << c.xml;
  }
  // A good pattern after a bad one in the same text: neither is added.
  EXPECT_THROW(
    StateMachineFactory::LoadPatterns("<patterns>" + machine("good.k", fine) + machine("bad.k", "") + "</patterns>"),
    itk::ExceptionObject);
  EXPECT_FALSE(StateMachineFactory::HasPattern("good.k"));
}

TEST(EventMapper, GivesEachRawEventItsId)
{
  struct Case
  {
    Event::Type type;
    int button;
    int state;
    int id;
  };
  const int left = Event::LeftButton;
  // Shift wins over Ctrl when both are held and Alt is ignored. A move with the left button in the
  // state maps to LeftMouseMove, and a press without a button or an event without a type maps to
  // None.
  const Case cases[] = {
    { Event::MouseButtonPress, left, left, EventIds::LeftMousePress },
    { Event::MouseButtonPress, left, left | Event::ShiftButton, EventIds::ShiftLeftMousePress },
    { Event::MouseButtonPress, left, left | Event::ShiftButton | Event::ControlButton, EventIds::ShiftLeftMousePress },
    { Event::MouseButtonPress, left, left | Event::ControlButton, EventIds::CtrlLeftMousePress },
    { Event::MouseButtonPress, left, left | Event::AltButton, EventIds::LeftMousePress },
    { Event::MouseButtonPress, Event::RightButton, Event::RightButton, EventIds::RightMousePress },
    { Event::MouseButtonPress, Event::MiddleButton, Event::MiddleButton, EventIds::MiddleMousePress },
    { Event::MouseButtonRelease, left, left, EventIds::LeftMouseRelease },
    { Event::MouseButtonRelease, Event::RightButton, 0, EventIds::RightMouseRelease },
    { Event::MouseButtonRelease, Event::MiddleButton, 0, EventIds::MiddleMouseRelease },
    { Event::MouseMove, Event::NoButton, 0, EventIds::MouseMove },
    { Event::MouseMove, Event::NoButton, left | Event::ShiftButton, EventIds::LeftMouseMove },
    { Event::KeyPress, Event::NoButton, 0, EventIds::KeyPress },
    { Event::MouseButtonPress, Event::NoButton, 0, EventIds::None },
    { Event::NoType, left, left, EventIds::None },
  };
  for (const Case & c : cases)
  {
    // The arguments are sender (none here), type, the button that changed, and the button and
    // modifier state.
    EXPECT_EQ(EventMapper::MapEvent(Event(nullptr, c.type, c.button, c.state)), c.id)
      << "type " << c.type << ", button " << c.button << ", state " << c.state;
  }
}

TEST(GlobalInteraction, HandsEventsToTheBestInteractorThatHandlesThemAndToEveryListener)
{
  LoadTestPattern();
  std::vector<std::string> log;
  auto dispatcher = GlobalInteraction::New();
  auto low = RecordingInteractor::New(TestPattern, 0.3f, &log, "low");
  auto high = RecordingInteractor::New(TestPattern, 0.9f, &log, "high");
  auto never = RecordingInteractor::New(TestPattern, 0.0f, &log, "never");
  auto listener = RecordingInteractor::New(TestPattern, 0.0f, &log, "listener");
  // high is added twice and nullptr once, yet only three interactors are registered: duplicates
  // and null are dropped.
  dispatcher->AddInteractor(low);
  dispatcher->AddInteractor(high);
  dispatcher->AddInteractor(never);
  dispatcher->AddInteractor(high);
  dispatcher->AddInteractor(nullptr);
  dispatcher->AddListener(listener);
  EXPECT_EQ(dispatcher->GetInteractors().size(), 3u);

  const Event press(nullptr, Event::MouseButtonPress, Event::LeftButton, Event::LeftButton);
  EXPECT_TRUE(dispatcher->HandleEvent(press));
  // The listener runs its actions despite answering 0 and appears first; of the interactors, only
  // high, with the best answer, handles the press.
  EXPECT_EQ(log, (std::vector<std::string>{ "listener:7@1", "listener:8@1", "high:7@1", "high:8@1" }));

  // "high" is busy now and has no transition on event 1: the next one down takes it.
  log.clear();
  // high is now in Busy, which has no transition on event 1, so low, the next best, takes the
  // press.
  EXPECT_TRUE(dispatcher->HandleEvent(press));
  EXPECT_EQ(log, (std::vector<std::string>{ "low:7@1", "low:8@1" }));

  // Nobody has a transition on a release; an event without id reaches nobody.
  log.clear();
  EXPECT_FALSE(dispatcher->HandleEvent(Event(nullptr, Event::MouseButtonRelease, Event::LeftButton, 0)));
  // The release maps to LeftMouseRelease, which no state of the test pattern has a transition on;
  // a NoType event maps to None.
  EXPECT_FALSE(dispatcher->HandleEvent(Event(nullptr, Event::NoType, 0, 0)));
  EXPECT_TRUE(log.empty());

  dispatcher->RemoveInteractor(high);
  dispatcher->RemoveListener(listener);
  EXPECT_FALSE(dispatcher->InteractorRegistered(high));
  EXPECT_FALSE(dispatcher->ListenerRegistered(listener));
  const StateEvent back(2);
  // HandleStateEvent skips the mapping and hands state event 2 straight on; only low, still in
  // Busy, takes it and runs action 9, and the removed listener logs nothing.
  EXPECT_TRUE(dispatcher->HandleStateEvent(back));
  EXPECT_EQ(log, (std::vector<std::string>{ "low:9@2" }));
}

TEST(GlobalInteraction, EqualAnswersGoInTheOrderOfRegistration)
{
  LoadTestPattern();
  std::vector<std::string> log;
  auto dispatcher = GlobalInteraction::New();
  // All three answer 0.5; a takes the first press and turns Busy, so b takes the second and c the
  // third.
  for (const char * name : { "a", "b", "c" })
  {
    dispatcher->AddInteractor(RecordingInteractor::New(TestPattern, 0.5f, &log, name));
  }
  const Event press(nullptr, Event::MouseButtonPress, Event::LeftButton, Event::LeftButton);
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_TRUE(dispatcher->HandleEvent(press));
  }
  EXPECT_EQ(log, (std::vector<std::string>{ "a:7@1", "a:8@1", "b:7@1", "b:8@1", "c:7@1", "c:8@1" }));
}

/** An operation actor that keeps a value and the order of the operations it ran. */
class Counter
  : public itk::Object
  , public OperationActor
{
public:
  vemoClassMacro(Counter, itk::Object);
  vemoNewMacro(Self);
  // A running sum of operation types; undo operations have the negative type, so a do and its undo
  // cancel out.
  int value = 0;
  std::vector<int> applied;
  void
  ExecuteOperation(Operation * operation) override
  {
    value += operation->GetOperationType();
    applied.push_back(operation->GetOperationType());
  }
};

// The do operation adds amount and the undo operation subtracts it.
std::unique_ptr<OperationEvent>
AddEvent(Counter * counter, int amount, const std::string & description = "")
{
  return std::make_unique<OperationEvent>(
    counter, std::make_unique<Operation>(amount), std::make_unique<Operation>(-amount), description);
}

TEST(UndoController, GroupsAreUndoneInReverseAndRedoneInOrderAsOneStep)
{
  auto controller = UndoController::New();
  auto counter = Counter::New();
  controller->ExecuteOperationEvent(AddEvent(counter, 1, "one"));
  {
    UndoController::ScopedGroup group(controller, "click");
    controller->ExecuteOperationEvent(AddEvent(counter, 10, "ten"));
    // A nested BeginGroup makes no step of its own: its events join the outer group, which stays
    // open after the matching EndGroup.
    controller->BeginGroup("inner names nothing");
    controller->ExecuteOperationEvent(AddEvent(counter, 100));
    controller->EndGroup();
    EXPECT_TRUE(controller->IsGroupOpen());
    controller->ExecuteOperationEvent(AddEvent(counter, 1000));
  }
  EXPECT_FALSE(controller->IsGroupOpen());
  controller->ExecuteOperationEvent(AddEvent(counter, 5, "five"));
  // 1 + 10 + 100 + 1000 + 5 = 1116, kept in three steps: "one", the "click" group and "five".
  EXPECT_EQ(counter->value, 1116);
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 3u);

  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(controller->GetUndoDescription(), "click");
  counter->applied.clear();
  // The first Undo took back "five" (1116 to 1111); this one reverses the group last-in-first,
  // leaving 1111 - 1110 = 1.
  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(counter->applied, (std::vector<int>{ -1000, -100, -10 }));
  EXPECT_EQ(counter->value, 1);
  EXPECT_EQ(controller->GetUndoDescription(), "one");
  EXPECT_EQ(controller->GetRedoDescription(), "click");

  counter->applied.clear();
  // Redo replays the group in its first order, giving back 1 + 1110 = 1111.
  EXPECT_TRUE(controller->Redo());
  EXPECT_EQ(counter->applied, (std::vector<int>{ 10, 100, 1000 }));
  EXPECT_EQ(counter->value, 1111);
  EXPECT_EQ(controller->GetRedoDescription(), "five");

  // A group without a description is named after its first event.
  controller->BeginGroup();
  controller->ExecuteOperationEvent(AddEvent(counter, 2, "two"));
  controller->ExecuteOperationEvent(AddEvent(counter, 3, "three"));
  controller->EndGroup();
  controller->EndGroup(); // unmatched: ignored
  EXPECT_FALSE(controller->CanRedo()) << "a new step forgets what could be redone";
  EXPECT_EQ(controller->GetUndoDescription(), "two");
  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(counter->value, 1111);
}

TEST(UndoController, EventsAfterAnUndoInAnOpenGroupStartANewStep)
{
  auto controller = UndoController::New();
  auto counter = Counter::New();
  controller->BeginGroup("drag");
  controller->ExecuteOperationEvent(AddEvent(counter, 1));
  // The undo takes back the +1 while the group is still open; the next events then start a new
  // step instead of joining the undone one.
  EXPECT_TRUE(controller->Undo());
  controller->ExecuteOperationEvent(AddEvent(counter, 2));
  controller->ExecuteOperationEvent(AddEvent(counter, 4));
  controller->EndGroup();
  // The one step holds 2 and 4; undoing it returns the counter to 0, and nothing is left to undo.
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 1u);
  EXPECT_FALSE(controller->CanRedo());
  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(counter->value, 0);
  EXPECT_FALSE(controller->Undo());
}

/** An interactor whose single action sends two operations. */
class TwoStepInteractor : public Interactor
{
public:
  vemoClassMacro(TwoStepInteractor, Interactor);
  static Pointer
  New(Counter * counter)
  {
    Pointer interactor = new TwoStepInteractor(counter);
    interactor->UnRegister();
    return interactor;
  }

protected:
  explicit TwoStepInteractor(Counter * counter)
    : Interactor(VesselSelectionPattern, nullptr)
  {
    // CheckElement sends +1 and then feeds Yes back in, whose Select sends +10, so one press runs
    // both operations.
    this->AddActionFunction(ActionIds::CheckElement,
                            [this, counter](Action *, const StateEvent * e)
                            {
                              this->ExecuteOperation(
                                counter, std::make_unique<Operation>(1), std::make_unique<Operation>(-1), "first");
                              const StateEvent yes(EventIds::Yes, e->GetEvent());
                              return this->HandleEvent(&yes);
                            });
    this->AddActionFunction(ActionIds::Select,
                            [this, counter](Action *, const StateEvent *)
                            {
                              this->ExecuteOperation(
                                counter, std::make_unique<Operation>(10), std::make_unique<Operation>(-10), "second");
                              return true;
                            });
  }
};

TEST(Interactor, OneHandledEventIsOneUndoStep)
{
  auto counter = Counter::New();
  auto controller = UndoController::New();
  auto interactor = TwoStepInteractor::New(counter);
  // Without SetUndoController the interactor uses the shared UndoController instance.
  EXPECT_EQ(interactor->GetUndoController(), UndoController::GetInstance());
  interactor->SetUndoController(controller);
  EXPECT_TRUE(interactor->GetUndoEnabled());

  const StateEvent press(EventIds::LeftMousePress);
  // The base answer is 0.5 for the press, which the start state has a transition on, and 0 for the
  // release, which it has none on.
  EXPECT_FLOAT_EQ(interactor->CanHandleEvent(&press), 0.5f);
  const StateEvent release(EventIds::LeftMouseRelease);
  EXPECT_FLOAT_EQ(interactor->CanHandleEvent(&release), 0.0f);

  EXPECT_TRUE(interactor->HandleEvent(&press));
  // Each press adds 11 as one undo step, so two presses give 22 in two steps, and one Undo leaves
  // 11.
  EXPECT_TRUE(interactor->HandleEvent(&press));
  EXPECT_EQ(counter->value, 22);
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 2u);
  EXPECT_TRUE(controller->Undo());
  EXPECT_EQ(counter->value, 11);

  // With undo off the operations still run (11 + 11 = 22), but no step is recorded.
  interactor->UndoEnabledOff();
  EXPECT_TRUE(interactor->HandleEvent(&press));
  EXPECT_EQ(counter->value, 22);
  EXPECT_EQ(controller->GetNumberOfUndoSteps(), 1u) << "without undo nothing is recorded";
}
} // namespace
} // namespace vemo
