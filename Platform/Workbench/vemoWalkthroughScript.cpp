/*
 * Turns walkthrough script text into a list of parsed actions. Parse cuts the text into lines,
 * Split breaks each line into words while honouring quotes and comments, and ParseAction finds the
 * verb in the Verbs table, checks the word count and converts views, numbers, keys and modifiers.
 * ParseAction and GetVerbName share the Verbs table, so a new verb needs a row there and a case in
 * the switch. ReadFile only loads the bytes under the size limit and hands them to Parse.
 */
#include "vemoWalkthroughScript.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace vemo
{
namespace
{
using Verb = WalkthroughScript::Verb;
using Error = WalkthroughScript::Error;

// One row of the verb table: the script word, its enum value and the usage text.
struct VerbForm
{
  const char * name;
  Verb verb;
  /** Shown in errors: the words the verb takes. */
  const char * usage;
};

// Each Verb value has exactly one row; ParseAction and GetVerbName both search this table
// linearly.
const VerbForm Verbs[] = {
  { "view", Verb::View, "view NAME" },
  { "page", Verb::Page, "page TITLE" },
  { "choose", Verb::Choose, "choose LABEL ITEM" },
  { "set", Verb::Set, "set LABEL TEXT" },
  { "press", Verb::Press, "press BUTTON [LABEL]" },
  { "tick", Verb::Tick, "tick BOX on|off" },
  { "click", Verb::Click, "click axial|sagittal|coronal|3d X Y Z [shift]" },
  { "drag", Verb::Drag, "drag axial|sagittal|coronal|3d X1 Y1 Z1 X2 Y2 Z2" },
  { "key", Verb::Key, "key axial|sagittal|coronal|3d KEY" },
  { "menu", Verb::Menu, "menu MENU ITEM [ITEM...]" },
  { "answer", Verb::Answer, "answer PATH" },
  { "confirm", Verb::Confirm, "confirm yes|no" },
  { "wait", Verb::Wait, "wait [SECONDS]" },
  { "shot", Verb::Shot, "shot FILE.png" },
  { "expect-message", Verb::ExpectMessage, "expect-message TEXT" },
};

// Multi-letter key names accepted besides single characters and F1 to F12; matching is
// case-sensitive.
const char * const NamedKeys[] = { "Up",   "Down",      "Left",   "Right",  "PageUp", "PageDown",
                                   "Home", "End",       "Space",  "Return", "Enter",  "Escape",
                                   "Tab",  "Backspace", "Delete", "Plus",   "Minus" };

// A single character must be an uppercase letter or a digit, so "a" is refused. An "F" name needs
// one or two digits with no leading zero and a value from 1 to 12: "F9" and "F12" pass, while
// "F0", "F01" and "F13" fail. std::stoi cannot throw here because at most two digits reach it.
bool
IsKeyName(const std::string & name)
{
  if (name.size() == 1)
  {
    return (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= '0' && name[0] <= '9');
  }
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F')
  {
    const std::string digits = name.substr(1);
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits[0] != '0')
    {
      const int number = std::stoi(digits);
      return number >= 1 && number <= 12;
    }
  }
  for (const char * known : NamedKeys)
  {
    if (name == known)
    {
      return true;
    }
  }
  return false;
}

/** The words of a line; a comment ends it (`end`: where the words end). */
std::vector<std::string>
Split(const std::string & line, int number, std::size_t & end)
{
  // end stays at the line's size unless a comment is found, so Parse can cut the line there.
  end = line.size();
  std::vector<std::string> words;
  std::size_t i = 0;
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (i < line.size())
  {
    if (blank(line[i]))
    {
      ++i;
      continue;
    }
    // '#' starts a comment only where a word would begin; inside an unquoted word, as in a#b, it
    // is an ordinary character.
    if (line[i] == '#')
    {
      end = i;
      break;
    }
    std::string word;
    if (line[i] == '"')
    {
      ++i;
      bool closed = false;
      while (i < line.size())
      {
        const char c = line[i++];
        if (c == '"')
        {
          closed = true;
          break;
        }
        if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\'))
        {
          word += line[i++];
          continue;
        }
        word += c;
      }
      if (!closed)
      {
        throw Error(number, "a quote is left open");
      }
      // A closing quote followed by more text, as in "ab"c, is refused rather than joined.
      if (i < line.size() && !blank(line[i]))
      {
        throw Error(number, "a closing quote must be followed by a blank");
      }
    }
    else
    {
      while (i < line.size() && !blank(line[i]))
      {
        if (line[i] == '"')
        {
          throw Error(number, "a quote inside a word: put the whole word in quotes");
        }
        word += line[i++];
      }
    }
    // Only a quoted "" can reach this, since an unquoted word has at least one character.
    if (word.empty())
    {
      throw Error(number, "an empty text");
    }
    words.push_back(word);
  }
  return words;
}

// strtod must use up the whole word and give a finite, in-range value, so "1.5mm", "inf" and
// "1e999" are all refused.
double
Number(const std::string & word, int line)
{
  const char * begin = word.c_str();
  char * end = nullptr;
  errno = 0;
  const double value = std::strtod(begin, &end);
  if (end == begin || *end != '\0' || errno == ERANGE || !std::isfinite(value))
  {
    throw Error(line, "\"" + word + "\" is not a number");
  }
  return value;
}

// View words must match exactly in lowercase; "Axial" is refused.
WalkthroughScript::ViewName
ViewOf(const std::string & word, int line)
{
  if (word == "axial")
  {
    return WalkthroughScript::ViewName::Axial;
  }
  if (word == "sagittal")
  {
    return WalkthroughScript::ViewName::Sagittal;
  }
  if (word == "coronal")
  {
    return WalkthroughScript::ViewName::Coronal;
  }
  if (word == "3d")
  {
    return WalkthroughScript::ViewName::ThreeD;
  }
  throw Error(line, "unknown view \"" + word + "\" (axial, sagittal, coronal or 3d)");
}

// Needs at least one character before ".png" and compares the ending case-insensitively, so
// "a.PNG" passes and ".png" alone fails.
bool
EndsWithPng(const std::string & name)
{
  if (name.size() < 5)
  {
    return false;
  }
  std::string ending = name.substr(name.size() - 4);
  for (char & c : ending)
  {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return ending == ".png";
}

WalkthroughScript::Action
ParseAction(const std::vector<std::string> & words, int line, const std::string & text)
{
  const VerbForm * form = nullptr;
  // The loop does not stop at a match; the rows have distinct names, so at most one matches.
  for (const VerbForm & candidate : Verbs)
  {
    if (words.front() == candidate.name)
    {
      form = &candidate;
    }
  }
  if (form == nullptr)
  {
    throw Error(line, "unknown action \"" + words.front() + "\"");
  }
  WalkthroughScript::Action action;
  action.verb = form->verb;
  action.line = line;
  action.text = text;
  // args holds the words after the verb; count is checked against what each verb takes.
  const std::vector<std::string> args(words.begin() + 1, words.end());
  const std::size_t count = args.size();
  const auto expect = [&](bool fits)
  {
    if (!fits)
    {
      throw Error(line, std::string("wrong number of words: ") + form->usage);
    }
  };
  switch (form->verb)
  {
    case Verb::View:
    case Verb::Page:
    case Verb::Answer:
    case Verb::ExpectMessage:
      expect(count == 1);
      action.words = args;
      break;
    case Verb::Choose:
    case Verb::Set:
      expect(count == 2);
      action.words = args;
      break;
    case Verb::Press:
      expect(count == 1 || count == 2);
      action.words = args;
      break;
    case Verb::Menu:
      expect(count >= 2);
      action.words = args;
      break;
    case Verb::Tick:
      expect(count == 2);
      if (args[1] != "on" && args[1] != "off")
      {
        throw Error(line, "tick takes on or off, not \"" + args[1] + "\"");
      }
      // For tick, words keeps only the box name, and the on or off choice goes to action.on.
      action.words = { args[0] };
      action.on = args[1] == "on";
      break;
    case Verb::Confirm:
      expect(count == 1);
      if (args[0] != "yes" && args[0] != "no")
      {
        throw Error(line, "confirm takes yes or no, not \"" + args[0] + "\"");
      }
      // confirm stores its answer in on and leaves words empty.
      action.on = args[0] == "yes";
      break;
    case Verb::Click:
      expect(count == 4 || count == 5);
      action.view = ViewOf(args[0], line);
      // Words 1 to 3 are the three coordinates of the point.
      for (std::size_t i = 1; i < 4; ++i)
      {
        action.numbers.push_back(Number(args[i], line));
      }
      if (count == 5)
      {
        if (args[4] != "shift")
        {
          throw Error(line, "a click takes only \"shift\" after its point, not \"" + args[4] + "\"");
        }
        action.modifiers = WalkthroughScript::Shift;
      }
      break;
    case Verb::Drag:
      expect(count == 7);
      action.view = ViewOf(args[0], line);
      for (std::size_t i = 1; i < 7; ++i)
      {
        action.numbers.push_back(Number(args[i], line));
      }
      break;
    case Verb::Key:
    {
      expect(count == 2);
      action.view = ViewOf(args[0], line);
      std::string key = args[1];
      // Peels "Modifier+" prefixes off the front until no '+' is left or the '+' is the last
      // character. Example: "Ctrl+Shift+A" gives Control|Shift and the key "A". "Ctrl++" leaves
      // "+", which is not a key name, so the plus key has to be written Plus.
      for (;;)
      {
        const std::size_t plus = key.find('+');
        if (plus == std::string::npos || plus + 1 == key.size())
        {
          break;
        }
        const std::string modifier = key.substr(0, plus);
        if (modifier == "Shift")
        {
          action.modifiers |= WalkthroughScript::Shift;
        }
        else if (modifier == "Ctrl")
        {
          action.modifiers |= WalkthroughScript::Control;
        }
        else if (modifier == "Alt")
        {
          action.modifiers |= WalkthroughScript::Alt;
        }
        else
        {
          throw Error(line, "unknown key modifier \"" + modifier + "\" (Shift, Ctrl or Alt)");
        }
        key = key.substr(plus + 1);
      }
      if (!IsKeyName(key))
      {
        throw Error(line, "unknown key \"" + key + "\"");
      }
      action.words = { key };
      break;
    }
    case Verb::Wait:
      // Without a number, numbers stays empty; with one, the number must be finite and greater
      // than zero.
      expect(count <= 1);
      if (count == 1)
      {
        const double seconds = Number(args[0], line);
        if (seconds <= 0.0)
        {
          throw Error(line, "wait takes a positive number of seconds");
        }
        action.numbers.push_back(seconds);
      }
      break;
    case Verb::Shot:
      expect(count == 1);
      if (!EndsWithPng(args[0]))
      {
        throw Error(line, "a shot is saved as PNG: its file name ends in .png");
      }
      action.words = args;
      break;
  }
  return action;
}
} // namespace

void
WalkthroughScript::Parse(const std::string & text)
{
  // Cleared first so a thrown Error leaves no actions; new actions are built in a local and moved
  // in only at the end.
  m_Actions.clear();
  if (text.size() > MaximumSize)
  {
    throw Error(0, "the script is longer than " + std::to_string(MaximumSize) + " bytes");
  }
  std::vector<Action> actions;
  std::istringstream lines(text);
  std::string line;
  int number = 0;
  // getline splits on LF only, so the CR of a CRLF ending is removed next; a final line without a
  // newline is still read.
  while (std::getline(lines, line))
  {
    ++number;
    if (!line.empty() && line.back() == '\r')
    {
      line.pop_back();
    }
    if (line.find('\0') != std::string::npos)
    {
      throw Error(number, "a NUL character");
    }
    std::size_t end = 0;
    const std::vector<std::string> words = Split(line, number, end);
    // Blank and comment-only lines give no action but still count toward line numbers.
    if (words.empty())
    {
      continue;
    }
    // text is the line cut before its comment and trimmed of outer blanks. first is never npos
    // here because the line has at least one word. Example: "  click axial 1 2 3  # go" gives
    // "click axial 1 2 3".
    line.resize(end);
    const std::size_t first = line.find_first_not_of(" \t");
    const std::size_t last = line.find_last_not_of(" \t");
    actions.push_back(ParseAction(words, number, line.substr(first, last - first + 1)));
  }
  m_Actions = std::move(actions);
}

void
WalkthroughScript::ReadFile(const std::string & fileName)
{
  m_Actions.clear();
  // Binary mode keeps CR bytes, so Parse treats CRLF files the same way as text from memory.
  std::ifstream file(fileName, std::ios::binary);
  if (!file)
  {
    throw Error(0, "cannot read the script " + fileName);
  }
  std::string text;
  char buffer[4096];
  // read fails on the last partial block, but gcount still reports its bytes, so the body runs
  // once more for them. The next read yields nothing and the loop ends.
  while (file.read(buffer, sizeof(buffer)) || file.gcount() > 0)
  {
    text.append(buffer, static_cast<std::size_t>(file.gcount()));
    // The limit is checked after each block, so an oversized file is refused after at most one
    // block past the limit has been read.
    if (text.size() > MaximumSize)
    {
      throw Error(0, "the script " + fileName + " is longer than " + std::to_string(MaximumSize) + " bytes");
    }
  }
  // bad() signals a read error; the failure flag set by reaching the end of the file is expected.
  if (file.bad())
  {
    throw Error(0, "cannot read the script " + fileName);
  }
  this->Parse(text);
}

// Looks the verb up in the verb table; every value of the enum has a row, so the empty result is
// not reached for them.
std::string
WalkthroughScript::GetVerbName(Verb verb)
{
  for (const VerbForm & form : Verbs)
  {
    if (form.verb == verb)
    {
      return form.name;
    }
  }
  return std::string();
}
} // namespace vemo
