/*
 * Holds the named state machine patterns in one map, built on first use from the built-in XML text
 * and extended by LoadPatterns. ReadPatterns checks the document and its root element, then hands
 * each <stateMachine> to ReadPattern. ReadPattern builds the State objects and their transitions
 * with action ids, then links every transition to its next state by id. Each parse fills a
 * separate map that is merged only after the whole text has passed, so a refused text adds
 * nothing. The public queries only look names up in that map.
 */
#include "vemoStateMachineFactory.h"

#include <map>
#include <set>
#include <sstream>

#include <tinyxml.h>

#include "vemoXmlAttributes.h"

namespace vemo
{
namespace
{
/** The patterns the framework's interactors name. */
const char * const BuiltInPatterns = R"(
<patterns>
  <stateMachine name="vesselselection">
    <state id="1" name="Ready" start="true">
      <transition name="press" event="1" next="2"> <action id="30"/> </transition>
      <transition name="shift press" event="3" next="3"> <action id="30"/> </transition>
    </state>
    <state id="2" name="CheckSelect">
      <transition name="vessel hit" event="1004" next="1"> <action id="65"/> </transition>
      <transition name="nothing hit" event="1003" next="1"> <action id="75"/> </transition>
    </state>
    <state id="3" name="CheckMultipleSelect">
      <transition name="vessel hit" event="1004" next="1"> <action id="61"/> </transition>
      <transition name="nothing hit" event="1003" next="1"/>
    </state>
  </stateMachine>
  <stateMachine name="PressMoveReleaseAndPointSetting">
    <state id="1" name="Ready" start="true">
      <transition name="press" event="1" next="2"> <action id="1100"/> </transition>
      <transition name="shift press" event="3" next="1"> <action id="1103"/> </transition>
      <transition name="key" event="1000" next="1"> <action id="1104"/> </transition>
    </state>
    <state id="2" name="Pressed">
      <transition name="drag" event="530" next="2"> <action id="1101"/> </transition>
      <transition name="release" event="505" next="1"> <action id="1102"/> </transition>
      <transition name="press again" event="1" next="2"> <action id="1100"/> </transition>
      <transition name="shift press" event="3" next="1"> <action id="1103"/> </transition>
    </state>
  </stateMachine>
  <stateMachine name="dummy">
    <state id="1" name="Idle" start="true"/>
  </stateMachine>
</patterns>
)";

// One parsed pattern: states owns the State objects, while start and every transition's nextState
// are raw pointers into them, valid as long as the Pattern stays in the map.
struct Pattern
{
  std::vector<State::Pointer> states;
  const State * start = nullptr;
};

using PatternMap = std::map<std::string, Pattern>;

// Throws with a message that names the pattern when one is given. For pattern "dummy" and reason
// "no start state" the text reads: state machine patterns, pattern "dummy": no start state. An
// empty pattern drops the middle part.
[[noreturn]] void
Refuse(const std::string & pattern, const std::string & reason)
{
  std::ostringstream text;
  text << "state machine patterns";
  if (!pattern.empty())
  {
    text << ", pattern \"" << pattern << "\"";
  }
  text << ": " << reason;
  vemoGenericExceptionMacro(<< text.str());
}

// Returns the attribute as an int, or refuses, naming the element, its line and the attribute,
// when GetIntAttribute reports failure; a missing or non-integer id therefore never silently
// becomes 0.
int
RequiredInt(const TiXmlElement & element, const char * name, const std::string & pattern)
{
  int value = 0;
  if (!GetIntAttribute(element, name, value))
  {
    Refuse(pattern,
           "<" + element.ValueStr() + "> at line " + std::to_string(element.Row()) + " needs an integer attribute \"" +
             name + "\"");
  }
  return value;
}

Pattern
ReadPattern(const TiXmlElement & machine, const std::string & name)
{
  Pattern pattern;
  std::map<int, State *> byId;
  for (const TiXmlElement * stateElement = machine.FirstChildElement(); stateElement != nullptr;
       stateElement = stateElement->NextSiblingElement())
  {
    if (stateElement->ValueStr() != "state")
    {
      Refuse(name, "unexpected <" + stateElement->ValueStr() + "> at line " + std::to_string(stateElement->Row()));
    }
    auto state = State::New();
    state->SetId(RequiredInt(*stateElement, "id", name));
    const char * stateName = stateElement->Attribute("name");
    state->SetStateName(stateName != nullptr ? stateName : "");
    // byId maps ids to states for the linking pass below; a false second from emplace means the id
    // was already taken.
    if (!byId.emplace(state->GetId(), state.GetPointer()).second)
    {
      Refuse(name, "state id " + std::to_string(state->GetId()) + " is used twice");
    }
    const char * start = stateElement->Attribute("start");
    // Only the exact text "true" marks a start state; any other value, like an absent attribute,
    // leaves the state an ordinary one.
    if (start != nullptr && std::string(start) == "true")
    {
      if (pattern.start != nullptr)
      {
        Refuse(name, "more than one start state");
      }
      pattern.start = state;
    }
    for (const TiXmlElement * transitionElement = stateElement->FirstChildElement(); transitionElement != nullptr;
         transitionElement = transitionElement->NextSiblingElement())
    {
      if (transitionElement->ValueStr() != "transition")
      {
        Refuse(name,
               "unexpected <" + transitionElement->ValueStr() + "> at line " +
                 std::to_string(transitionElement->Row()));
      }
      State::Transition transition;
      const char * transitionName = transitionElement->Attribute("name");
      transition.name = transitionName != nullptr ? transitionName : "";
      transition.eventId = RequiredInt(*transitionElement, "event", name);
      transition.nextStateId = RequiredInt(*transitionElement, "next", name);
      for (const TiXmlElement * actionElement = transitionElement->FirstChildElement(); actionElement != nullptr;
           actionElement = actionElement->NextSiblingElement())
      {
        if (actionElement->ValueStr() != "action")
        {
          Refuse(name,
                 "unexpected <" + actionElement->ValueStr() + "> at line " + std::to_string(actionElement->Row()));
        }
        // Actions keep their document order; a transition without <action> children gets an empty
        // list, as for nothing hit in CheckMultipleSelect.
        transition.actionIds.push_back(RequiredInt(*actionElement, "id", name));
      }
      // A false return from AddTransition is reported as two transitions of this state on the same
      // event.
      if (!state->AddTransition(transition))
      {
        Refuse(name,
               "state " + std::to_string(state->GetId()) + " has two transitions on event " +
                 std::to_string(transition.eventId));
      }
    }
    pattern.states.push_back(state);
  }
  if (pattern.start == nullptr)
  {
    Refuse(name, "no start state");
  }
  // Linking waits until every state is read because transitions may point forward: in
  // vesselselection, state 1 leads to states 2 and 3 before either is read.
  for (const auto & state : pattern.states)
  {
    for (const auto & entry : state->GetTransitions())
    {
      const auto next = byId.find(entry.second.nextStateId);
      if (next == byId.end())
      {
        Refuse(name,
               "state " + std::to_string(state->GetId()) + " leads to state " +
                 std::to_string(entry.second.nextStateId) + ", which the pattern does not have");
      }
      // The loop reads the transitions without changing them, so the stored transition is fetched
      // through GetTransition under the same key to set its nextState.
      state->GetTransition(entry.first)->nextState = next->second;
    }
  }
  return pattern;
}

/** Parses every pattern of the text; throws without touching `existing`. */
PatternMap
ReadPatterns(const std::string & xmlText, const PatternMap & existing)
{
  // The depth is checked on the raw text before TinyXML parses it, so overly nested input is
  // refused before any tree is built.
  if (XmlNestingDepth(xmlText) > 16)
  {
    Refuse("", "elements nested too deeply");
  }
  TiXmlDocument document;
  document.Parse(xmlText.c_str());
  if (document.Error())
  {
    Refuse("",
           std::string("malformed XML (") + document.ErrorDesc() + " at line " + std::to_string(document.ErrorRow()) +
             ")");
  }
  const TiXmlElement * root = document.RootElement();
  if (root == nullptr || root->ValueStr() != "patterns")
  {
    Refuse("", "the root element must be <patterns>");
  }
  if (root->NextSiblingElement() != nullptr)
  {
    Refuse("", "more than one root element");
  }
  PatternMap added;
  for (const TiXmlElement * machine = root->FirstChildElement(); machine != nullptr;
       machine = machine->NextSiblingElement())
  {
    if (machine->ValueStr() != "stateMachine")
    {
      Refuse("", "unexpected <" + machine->ValueStr() + "> at line " + std::to_string(machine->Row()));
    }
    const char * nameText = machine->Attribute("name");
    const std::string name = nameText != nullptr ? nameText : "";
    if (name.empty())
    {
      Refuse("", "a <stateMachine> at line " + std::to_string(machine->Row()) + " has no name");
    }
    // Names must be new both to the stored patterns and within this text, so a stored pattern is
    // never replaced.
    if (existing.count(name) != 0 || added.count(name) != 0)
    {
      Refuse(name, "a pattern of that name exists already");
    }
    added.emplace(name, ReadPattern(*machine, name));
  }
  return added;
}

PatternMap &
Patterns()
{
  // Built on the first call from the built-in text, checked against an empty map; the static keeps
  // it, and every pattern added later, for the life of the process.
  static PatternMap patterns = ReadPatterns(BuiltInPatterns, PatternMap());
  return patterns;
}
} // namespace

const State *
StateMachineFactory::GetStartState(const std::string & patternName)
{
  const auto it = Patterns().find(patternName);
  // An unknown name gives null rather than throwing.
  return it == Patterns().end() ? nullptr : it->second.start;
}

bool
StateMachineFactory::HasPattern(const std::string & patternName)
{
  return Patterns().count(patternName) != 0;
}

std::vector<std::string>
StateMachineFactory::GetPatternNames()
{
  std::vector<std::string> names;
  for (const auto & entry : Patterns())
  {
    names.push_back(entry.first);
  }
  return names;
}

void
StateMachineFactory::LoadPatterns(const std::string & xmlText)
{
  // All checks run against the stored names before anything changes. merge then splices the new
  // nodes into the store without copying their Pattern objects, and since no name clashes remain,
  // every added pattern moves over.
  PatternMap added = ReadPatterns(xmlText, Patterns());
  Patterns().merge(added);
}
} // namespace vemo
