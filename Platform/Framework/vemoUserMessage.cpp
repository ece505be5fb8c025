/*
 * Turns exception objects and raw library texts into one readable sentence. FromException picks
 * the text: a fixed sentence for bad_alloc, the ITK description, or what(). It hands that text to
 * FromText, which runs a fixed sequence of regex rewrites, then trims, capitalises and ends the
 * sentence. ReplaceEach and CountedFromOne serve the landmark rewrites, which need a computed
 * replacement that std::regex_replace cannot give.
 */
#include "vemoUserMessage.h"

#include <cctype>
#include <new>
#include <regex>

#include <itkMacro.h>

namespace vemo
{
namespace
{
const char * const OutOfMemory =
  "There is not enough memory for this step. Close other data or programs and try again.";
const char * const Unknown = "The step failed for an unknown reason.";

/** Replaces each match of the pattern by what `replace` makes of it. */
template<typename Replace>
std::string
ReplaceEach(const std::string & text, const std::regex & pattern, Replace replace)
{
  // Copies each stretch between matches unchanged and puts the replacement in place of each match;
  // last marks the end of the previous match, so the tail after the final match is appended at the
  // end.
  std::string result;
  auto last = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
  {
    result.append(last, text.cbegin() + it->position(0));
    result += replace(*it);
    last = text.cbegin() + it->position(0) + it->length(0);
  }
  result.append(last, text.cend());
  return result;
}

/** An index counted from 0 as the number the user sees; digits too long to
 * count stay as they are. */
std::string
CountedFromOne(const std::string & digits)
{
  // Up to nine digits always fit in a long, even a 32-bit one, so stol cannot overflow: "0" gives
  // "1" and "41" gives "42".
  if (digits.size() > 9)
  {
    return digits;
  }
  return std::to_string(std::stol(digits) + 1);
}
} // namespace

std::string
UserMessage::FromException(const std::exception & error)
{
  if (dynamic_cast<const std::bad_alloc *>(&error) != nullptr)
  {
    return OutOfMemory;
  }
  if (const auto * itkError = dynamic_cast<const itk::ExceptionObject *>(&error))
  {
    return FromText(itkError->GetDescription());
  }
  // Any other exception whose text cleans up to nothing gets the Unknown sentence instead of an
  // empty line.
  const std::string text = FromText(error.what());
  return text.empty() ? Unknown : text;
}

std::string
UserMessage::FromException(std::exception_ptr error)
{
  try
  {
    // A null pointer and an exception not derived from std::exception both end at the Unknown
    // sentence.
    if (error)
    {
      std::rethrow_exception(error);
    }
  }
  catch (const std::exception & e)
  {
    return FromException(e);
  }
  catch (...)
  {
  }
  return Unknown;
}

std::string
UserMessage::FromText(const std::string & input)
{
  static const std::regex whitespace(R"(\s+)");
  static const std::regex errorPrefix(R"((?:itk::|ITK )?(?:ERROR|EXCEPTION|WARNING)\s*:\s*)");
  static const std::regex objectPrefix(R"([A-Za-z_][A-Za-z0-9_:<>]*\s*\(\s*0x[0-9A-Fa-f]+\s*\)\s*:?\s*)");
  static const std::regex address(R"(\s*\(?\b0x[0-9A-Fa-f]+\b\)?)");
  static const std::regex sourceLocation(
    R"((?:\bIn\s+)?(?:[A-Za-z]:)?[A-Za-z0-9_./\\-]*\.(?:cpp|cxx|cc|c|h|hxx|hpp|txx|tpp)\b(?:\s*[:,]\s*(?:line\s*)?\d+)?\s*:?)");
  // The framework names its sources by their project path without extension: "Core/IO/vemoX:52:".
  static const std::regex projectLocation(R"((?:[A-Za-z0-9_.-]+/)+[A-Za-z0-9_.-]+:\d+:?)");
  static const std::regex classPrefix(R"(^(?:[A-Z][a-z0-9]+){2,}:\s+)");
  static const std::regex landmarkPair(R"(\blandmarks\s+(\d+)\s+and\s+(\d+))");
  static const std::regex landmarkOne(R"(\blandmark\s+(\d+))");
  static const std::regex spaceBeforePunctuation(R"(\s+([.,;:!?]))");

  // Whitespace runs become single spaces first, so the later patterns only ever meet one space.
  // The object prefix goes before the bare address, or else the address rule would leave the class
  // name behind: "itk::ERROR: ImageFileReader(0x55d0): Could not read" loses
  // "ImageFileReader(0x55d0): ", then "itk::ERROR: ", and gives "Could not read."
  std::string text = std::regex_replace(input, whitespace, " ");
  text = std::regex_replace(text, objectPrefix, "");
  text = std::regex_replace(text, errorPrefix, "");
  text = std::regex_replace(text, sourceLocation, "");
  text = std::regex_replace(text, projectLocation, "");
  text = std::regex_replace(text, address, "");
  text = ReplaceEach(text,
                     landmarkPair,
                     [](const std::smatch & m)
                     { return "points " + CountedFromOne(m[1].str()) + " and " + CountedFromOne(m[2].str()); });
  text = ReplaceEach(text, landmarkOne, [](const std::smatch & m) { return "point " + CountedFromOne(m[1].str()); });
  text = std::regex_replace(text, spaceBeforePunctuation, "$1");
  // What is left of the prefixes may start with punctuation or spaces.
  const auto first = text.find_first_not_of(" :;,-");
  const auto last = text.find_last_not_of(" :;,-");
  // Text made only of these characters becomes empty; classPrefix is applied only after this trim
  // because it is anchored at the start.
  text = first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  text = std::regex_replace(text, classPrefix, "");
  if (text.empty())
  {
    return text;
  }
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  const char end = text.back();
  if (end != '.' && end != '!' && end != '?')
  {
    text += '.';
  }
  return text;
}
} // namespace vemo
