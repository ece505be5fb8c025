#ifndef vemoStateMachineFactory_h
#define vemoStateMachineFactory_h

#include <string>
#include <vector>

#include "vemoState.h"

namespace vemo
{
/** The process-wide store of state machine patterns, by name.
 *
 * A pattern is a set of states with one start state; machines are made with
 * a pattern name and begin in its start state. The patterns that the
 * framework's interactors name are built in; LoadPatterns adds more from XML:
 *
 *     <patterns>
 *       <stateMachine name="NAME">
 *         <state id="1" name="Ready" start="true">
 *           <transition name="press" event="1" next="2"> <action id="30"/> </transition>
 *         </state>
 *         ...
 *       </stateMachine>
 *     </patterns>
 *
 * Event and action ids are those of vemoInteractionConst.h. LoadPatterns
 * refuses (itk::ExceptionObject, nothing added) malformed XML, more than one
 * root element, a pattern without a name or with a name already stored, a pattern without exactly one
 * start state, repeated state ids, a transition to a state that the pattern
 * does not have, two transitions of one state on the same event, and ids
 * that are no integers. Patterns are never replaced or removed, so machines
 * may point at their states for the life of the process. GUI thread only. */
class StateMachineFactory
{
public:
  /** The start state of the pattern of that name, or null. */
  static const State *
  GetStartState(const std::string & patternName);
  static bool
  HasPattern(const std::string & patternName);
  static std::vector<std::string>
  GetPatternNames();
  /** Adds every pattern of the XML text, or none (see the class comment). */
  static void
  LoadPatterns(const std::string & xmlText);
};
} // namespace vemo

#endif
