#ifndef vemoInteractionConst_h
#define vemoInteractionConst_h

namespace vemo
{
/** Event ids: the event mapper gives each raw event one of these, state
 * machine patterns name them in their transitions, and actions hand the
 * answers (Yes, No) back to their machine. */
namespace EventIds
{
/** A raw event that no pattern reacts to. */
constexpr int None = 0;
constexpr int LeftMousePress = 1;
constexpr int RightMousePress = 2;
constexpr int ShiftLeftMousePress = 3;
constexpr int MiddleMousePress = 4;
constexpr int CtrlLeftMousePress = 5;
constexpr int LeftMouseRelease = 505;
constexpr int RightMouseRelease = 507;
constexpr int MiddleMouseRelease = 506;
constexpr int MouseMove = 520;
constexpr int LeftMouseMove = 530;
constexpr int KeyPress = 1000;
/** Answers that actions give back to their own machine. */
constexpr int No = 1003;
constexpr int Yes = 1004;
} // namespace EventIds

/** Action ids: the actions that a pattern's transitions run; interactors
 * register a function for each id they implement. */
namespace ActionIds
{
constexpr int DoNothing = 0;
/** Tests the element under the mouse and answers Yes or No. */
constexpr int CheckElement = 30;
/** Adds an element to, or removes it from, a multiple selection. */
constexpr int MultipleSelect = 61;
constexpr int Select = 65;
constexpr int Deselect = 75;
/** The actions of point-set editing tools: a plain press (pick a point to
 * drag), a move with the button held, the release, a press with Shift (add a
 * point) and a key press (delete the selected point on Delete or
 * BackSpace). */
constexpr int PrimaryButtonPressed = 1100;
constexpr int MouseMove = 1101;
constexpr int PrimaryButtonReleased = 1102;
constexpr int ShiftPrimaryButtonPressed = 1103;
constexpr int DeletePoint = 1104;
} // namespace ActionIds

/** The state machine pattern of the vessel selection: a press (with Shift:
 * a multiple selection) runs CheckElement; its Yes selects (adds or removes),
 * its No deselects (after a Shift press: nothing). */
constexpr const char * VesselSelectionPattern = "vesselselection";
/** The pattern of point-set editing tools: press, drag and release a point;
 * Shift press adds one; a key deletes. Every event it reacts to runs one of
 * the point-set actions above. */
constexpr const char * PressMoveReleaseAndPointSettingPattern = "PressMoveReleaseAndPointSetting";
/** A pattern that reacts to nothing, for tools that only run commands. */
constexpr const char * DummyPattern = "dummy";
} // namespace vemo

#endif
