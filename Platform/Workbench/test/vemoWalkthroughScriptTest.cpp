/*
 * Tests how WalkthroughScript reads scripts through Parse and ReadFile. A table of single lines
 * checks each action's verb, line number, words, view, numbers, on flag, modifiers and message
 * text. A second table checks that each bad script throws an Error naming the right line and
 * reason. Every refused Parse must leave no actions, even after an earlier good Parse on the same
 * object. The last test covers reading from disk: a good file, a missing file, a folder, and a
 * file one block over MaximumSize.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "vemoWalkthroughScript.h"

// Reading walkthrough scripts: each line's action with its words, numbers and
// flags, and the line named by every refusal.
namespace
{
using vemo::WalkthroughScript;
using Verb = WalkthroughScript::Verb;
using ViewName = WalkthroughScript::ViewName;

// The expected action for one script line; the fields line up with the action's fields, so each
// one is compared directly.
struct Line
{
  std::string text;
  Verb verb;
  std::vector<std::string> words;
  ViewName view;
  std::vector<double> numbers;
  bool on;
  int modifiers;
  /** The action's text, when it is not the line without blanks around it. */
  const char * shown = nullptr;
};

const Line Lines[] = {
  { R"(view "Liver Planning")", Verb::View, { "Liver Planning" }, ViewName::None, {}, false, 0 },
  { "page 2", Verb::Page, { "2" }, ViewName::None, {}, false, 0 },
  { R"(page "2. Vessel trees")", Verb::Page, { "2. Vessel trees" }, ViewName::None, {}, false, 0 },
  { R"(choose "Vessel mask" portal_mask)",
    Verb::Choose,
    { "Vessel mask", "portal_mask" },
    ViewName::None,
    {},
    false,
    0 },
  { "set Margin 10", Verb::Set, { "Margin", "10" }, ViewName::None, {}, false, 0 },
  { R"(set Name "Couinaud \"10\" mm")", Verb::Set, { "Name", "Couinaud \"10\" mm" }, ViewName::None, {}, false, 0 },
  { R"(set Name "back\\slash\n")", Verb::Set, { "Name", "back\\slash\\n" }, ViewName::None, {}, false, 0 },
  { R"(press "Build tree")", Verb::Press, { "Build tree" }, ViewName::None, {}, false, 0 },
  { "press Assign segment", Verb::Press, { "Assign", "segment" }, ViewName::None, {}, false, 0 },
  { R"(tick "Whole subtree" on)", Verb::Tick, { "Whole subtree" }, ViewName::None, {}, true, 0 },
  { "tick Flip off", Verb::Tick, { "Flip" }, ViewName::None, {}, false, 0 },
  { "click axial 1.5 -2 3e1", Verb::Click, {}, ViewName::Axial, { 1.5, -2, 30 }, false, 0 },
  { "click 3d 0 0 0 shift", Verb::Click, {}, ViewName::ThreeD, { 0, 0, 0 }, false, WalkthroughScript::Shift },
  { "drag coronal 1 2 3 4 5 6", Verb::Drag, {}, ViewName::Coronal, { 1, 2, 3, 4, 5, 6 }, false, 0 },
  { "key sagittal PageDown", Verb::Key, { "PageDown" }, ViewName::Sagittal, {}, false, 0 },
  { "key 3d Ctrl+Shift+Z",
    Verb::Key,
    { "Z" },
    ViewName::ThreeD,
    {},
    false,
    WalkthroughScript::Control | WalkthroughScript::Shift },
  { "key axial F12", Verb::Key, { "F12" }, ViewName::Axial, {}, false, 0 },
  { R"(menu File "Save scene...")", Verb::Menu, { "File", "Save scene..." }, ViewName::None, {}, false, 0 },
  { "menu A B C", Verb::Menu, { "A", "B", "C" }, ViewName::None, {}, false, 0 },
  { "answer out/case.rs", Verb::Answer, { "out/case.rs" }, ViewName::None, {}, false, 0 },
  { "confirm yes", Verb::Confirm, {}, ViewName::None, {}, true, 0 },
  { "confirm no", Verb::Confirm, {}, ViewName::None, {}, false, 0 },
  { "wait", Verb::Wait, {}, ViewName::None, {}, false, 0 },
  { "wait 2.5", Verb::Wait, {}, ViewName::None, { 2.5 }, false, 0 },
  { "shot shots/01.PNG", Verb::Shot, { "shots/01.PNG" }, ViewName::None, {}, false, 0 },
  { R"(expect-message "Done.")", Verb::ExpectMessage, { "Done." }, ViewName::None, {}, false, 0 },
  { "\t press   Cut   # then the volumes", Verb::Press, { "Cut" }, ViewName::None, {}, false, 0, "press   Cut" },
  { R"(press "a # b")", Verb::Press, { "a # b" }, ViewName::None, {}, false, 0 },
};

// Each line is placed third, after a comment and a blank line, and ends in CRLF. So line must be 3
// and the carriage return must not reach the last word.
TEST(WalkthroughScript, ReadsEveryActionWithItsWordsNumbersAndFlags)
{
  for (const Line & line : Lines)
  {
    SCOPED_TRACE(line.text);
    auto script = WalkthroughScript::New();
    ASSERT_NO_THROW(script->Parse("# a walkthrough\n\n" + line.text + "\r\n"));
    ASSERT_EQ(script->GetActions().size(), 1u);
    const auto & action = script->GetActions().front();
    EXPECT_EQ(action.verb, line.verb);
    EXPECT_EQ(action.line, 3);
    EXPECT_EQ(action.words, line.words);
    EXPECT_EQ(action.view, line.view);
    EXPECT_EQ(action.numbers, line.numbers);
    EXPECT_EQ(action.on, line.on);
    EXPECT_EQ(action.modifiers, line.modifiers);
    // The text for messages: the line without its comment and the blanks around it.
    const auto first = line.text.find_first_not_of(" \t");
    const auto last = line.text.find_last_not_of(" \t");
    // Trimming keeps inner blanks ("press   Cut"). It cannot drop a trailing comment, so the
    // tab-indented Cut entry gives its text in shown.
    EXPECT_EQ(action.text, line.shown != nullptr ? std::string(line.shown) : line.text.substr(first, last - first + 1));
  }
}

// Line numbers count comment, blank and whitespace-only lines, and a last line with no newline is
// still read. Parsing an empty script replaces the earlier actions with none.
TEST(WalkthroughScript, KeepsTheOrderAndLineNumbersOfActionsAmongCommentsAndBlankLines)
{
  auto script = WalkthroughScript::New();
  script->Parse("view \"Liver Planning\"\n# comment\n   \n\t# indented comment\npage Data\nwait");
  ASSERT_EQ(script->GetActions().size(), 3u);
  EXPECT_EQ(script->GetActions()[0].line, 1);
  EXPECT_EQ(script->GetActions()[1].line, 5);
  EXPECT_EQ(script->GetActions()[2].line, 6);
  EXPECT_EQ(script->GetActions()[2].verb, Verb::Wait);
  script->Parse("");
  EXPECT_TRUE(script->GetActions().empty());
}

// A bad script, the 1-based line its Error must report, and a fragment its message must contain.
struct Refusal
{
  std::string script;
  int line;
  std::string says;
};

// Verbs and view names match case-sensitively, so "Press" and "3D" fail. Numbers must be finite
// and fill the whole word, which rules out nan, inf, 1e999 and 3mm. Keys stop at F1 to F12, and
// wait needs a value above zero. shot needs a name before .png, but accepts 01.PNG in the first
// table. The NUL entry is built with an explicit length of 9, so the NUL byte stays in the string.
const Refusal Refusals[] = {
  { "frobnicate", 1, "unknown action" },
  { "page Data\nPress OK", 2, "unknown action \"Press\"" },
  { "view", 1, "wrong number of words" },
  { "view a b", 1, "wrong number of words" },
  { "choose Tree", 1, "wrong number of words" },
  { "press a b c", 1, "wrong number of words" },
  { "menu File", 1, "wrong number of words" },
  { "tick Flip maybe", 1, "on or off" },
  { "confirm ok", 1, "yes or no" },
  { "click axial 1 2", 1, "wrong number of words" },
  { "click front 1 2 3", 1, "unknown view" },
  { "click 3D 1 2 3", 1, "unknown view" },
  { "click axial 1 2 x", 1, "not a number" },
  { "click axial 1 2 3mm", 1, "not a number" },
  { "click axial 1 2 nan", 1, "not a number" },
  { "click axial 1 2 inf", 1, "not a number" },
  { "click axial 1 2 1e999", 1, "not a number" },
  { "click axial 1 2 3 ctrl", 1, "shift" },
  { "drag 3d 1 2 3 4 5", 1, "wrong number of words" },
  { "key axial", 1, "wrong number of words" },
  { "key axial PgDn", 1, "unknown key" },
  { "key axial F13", 1, "unknown key" },
  { "key axial F0", 1, "unknown key" },
  { "key axial z", 1, "unknown key" },
  { "key axial Meta+Z", 1, "unknown key modifier" },
  { "wait 0", 1, "positive" },
  { "wait -1", 1, "positive" },
  { "wait 1 2", 1, "wrong number of words" },
  { "shot picture.jpg", 1, ".png" },
  { "shot .png", 1, ".png" },
  { "\n\npress \"Build tree", 3, "quote is left open" },
  { "press \"Build\"tree", 1, "closing quote" },
  { "press Build\"tree\"", 1, "quote inside a word" },
  { "press \"\"", 1, "empty text" },
  { "answer", 1, "wrong number of words" },
  { "expect-message", 1, "wrong number of words" },
  { std::string("press a\0b", 9), 1, "NUL" },
};

TEST(WalkthroughScript, RefusesBadLinesNamingTheLine)
{
  for (const Refusal & refusal : Refusals)
  {
    SCOPED_TRACE(refusal.script);
    auto script = WalkthroughScript::New();
    // A successful Parse first, so the check at the end shows that a refusal also drops the
    // actions read earlier.
    script->Parse("page Data");
    try
    {
      script->Parse(refusal.script);
      ADD_FAILURE() << "accepted";
    }
    catch (const WalkthroughScript::Error & e)
    {
      EXPECT_EQ(e.GetLine(), refusal.line);
      // The message must carry the "line N: " prefix as well as the line from GetLine.
      EXPECT_NE(std::string(e.what()).find("line " + std::to_string(refusal.line) + ": "), std::string::npos)
        << e.what();
      EXPECT_NE(std::string(e.what()).find(refusal.says), std::string::npos) << e.what();
    }
    EXPECT_TRUE(script->GetActions().empty()) << "a refused script leaves no actions";
  }
}

TEST(WalkthroughScript, ReadsFilesAndRefusesMissingAndOversizedOnes)
{
  // The folder name includes the process id, so separate test processes get separate folders.
  const auto folder = std::filesystem::temp_directory_path() / ("vemo_walkthrough_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string good = (folder / "good.play").string();
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // ReadFile runs.
  std::ofstream(good) << "view \"Liver Planning\"\nshot a.png\n";
  auto script = WalkthroughScript::New();
  script->ReadFile(good);
  ASSERT_EQ(script->GetActions().size(), 2u);
  EXPECT_EQ(script->GetActions()[1].words, std::vector<std::string>{ "a.png" });

  for (const std::string & bad : { (folder / "missing.play").string(), folder.string() })
  {
    try
    {
      script->ReadFile(bad);
      ADD_FAILURE() << bad << " was read";
    }
    catch (const WalkthroughScript::Error & e)
    {
      EXPECT_EQ(e.GetLine(), 0) << e.what();
    }
  }
  const std::string big = (folder / "big.play").string();
  {
    std::ofstream out(big);
    // Each line is 1023 '#' characters plus a newline, so 1024 bytes. The loop writes
    // MaximumSize/1024 + 1 of them, so the file is always larger than MaximumSize; for a limit of
    // 4096 that is 5 lines and 5120 bytes. Every line is a comment, so only the size can cause the
    // refusal.
    const std::string comment(1023, '#');
    for (std::size_t i = 0; i <= WalkthroughScript::MaximumSize / 1024; ++i)
    {
      out << comment << '\n';
    }
  }
  EXPECT_THROW(script->ReadFile(big), WalkthroughScript::Error);
  std::filesystem::remove_all(folder);
}
} // namespace
