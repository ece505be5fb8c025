#ifndef vemoWalkthroughScript_h
#define vemoWalkthroughScript_h

#include <stdexcept>
#include <string>
#include <vector>

#include "vemoMacros.h"

namespace vemo
{
/** A walkthrough: the user actions that the workbench's script player
 * (QvemoScriptPlayer) replays through the window, one action a line.
 *
 * Takes the script's text (or file). A line holds one action: a verb and its
 * words, separated by blanks. A word is either a run of non-blank characters
 * or a text in double quotes, in which \" stands for a quote and \\ for a
 * backslash. A word starting with '#' outside quotes starts a comment that
 * runs to the end of the line; blank lines and comment lines hold no action.
 * Lines end in LF or CRLF.
 *
 * The actions (VIEW is axial, sagittal, coronal or 3d; X Y Z are world
 * millimetres):
 *   view NAME                      open a view of the Views menu
 *   page TITLE                     show a page of a view (with or without its number)
 *   choose LABEL ITEM              pick an item of the list field of that label
 *   set LABEL TEXT                 type the text into the field of that label
 *   press BUTTON [LABEL]           press a button (the one in the row of LABEL)
 *   tick BOX on|off                tick or untick a check box (or a list entry's)
 *   click VIEW X Y Z [shift]       click at a world point (Shift held)
 *   drag VIEW X1 Y1 Z1 X2 Y2 Z2    drag from one world point to another
 *   key VIEW KEY                   a key in a view: A-Z, 0-9, F1-F12, Up, Down,
 *                                  Left, Right, PageUp, PageDown, Home, End,
 *                                  Space, Return, Enter, Escape, Tab,
 *                                  Backspace, Delete, Plus, Minus, with
 *                                  Shift+, Ctrl+ or Alt+ before it
 *   menu MENU ITEM [ITEM...]       choose an item of the menu bar
 *   answer PATH                    the path the next file dialog gets
 *   confirm yes|no                 the answer to the next question asked
 *   wait [SECONDS]                 until the running step ends (default 600 s)
 *   shot FILE.png                  save a picture of the whole window
 *   expect-message TEXT            some visible text of the window holds TEXT
 *
 * Refuses, with an Error naming the line, an unknown verb, a wrong number of
 * words, an empty word, a number that is not finite, an unknown view or key,
 * a quote left open, a quote glued to other characters, a shot whose file
 * does not end in .png, and texts beyond MaximumSize. */
class WalkthroughScript : public itk::Object
{
public:
  vemoClassMacro(WalkthroughScript, itk::Object);
  vemoNewMacro(Self);

  enum class Verb
  {
    View,
    Page,
    Choose,
    Set,
    Press,
    Tick,
    Click,
    Drag,
    Key,
    Menu,
    Answer,
    Confirm,
    Wait,
    Shot,
    ExpectMessage
  };

  enum class ViewName
  {
    None,
    Axial,
    Sagittal,
    Coronal,
    ThreeD
  };

  /** Modifier bits of a key or a click. */
  enum Modifier
  {
    NoModifier = 0,
    Shift = 1,
    Control = 2,
    Alt = 4
  };

  struct Action
  {
    Verb verb = Verb::Wait;
    /** Line number, from 1. */
    int line = 0;
    /** The line as written, without its comment and the blanks around it. */
    std::string text;
    /** The texts of the action (names, labels, items, paths, key name). */
    std::vector<std::string> words;
    /** The view of click, drag and key. */
    ViewName view = ViewName::None;
    /** World points of click (3) and drag (6), the seconds of wait (1, or none). */
    std::vector<double> numbers;
    /** tick: on; confirm: yes. */
    bool on = false;
    /** Modifier bits of click and key. */
    int modifiers = NoModifier;
  };

  /** A line of the script that cannot be read. */
  class Error : public std::runtime_error
  {
  public:
    Error(int line, const std::string & message)
      : std::runtime_error("line " + std::to_string(line) + ": " + message)
      , m_Line(line)
    {
    }
    int
    GetLine() const
    {
      return m_Line;
    }

  private:
    int m_Line;
  };

  /** Replaces the actions by those of the text; throws Error (the actions
   * are then empty). */
  void
  Parse(const std::string & text);
  /** Reads and parses a file; throws Error (line 0 when the file cannot be read). */
  void
  ReadFile(const std::string & fileName);

  const std::vector<Action> &
  GetActions() const
  {
    return m_Actions;
  }

  /** The script word of a verb ("expect-message" for ExpectMessage). */
  static std::string
  GetVerbName(Verb verb);

  static constexpr std::size_t MaximumSize = 1024 * 1024;
  /** wait without a number waits this long for the step to end. */
  static constexpr double DefaultWaitSeconds = 600.0;

protected:
  WalkthroughScript() = default;
  ~WalkthroughScript() override = default;

private:
  std::vector<Action> m_Actions;
};
} // namespace vemo

#endif
