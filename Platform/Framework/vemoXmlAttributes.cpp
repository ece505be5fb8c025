/*
 * Reads and writes numeric XML attributes with locale-independent conversions, and loads XML files
 * after checks made before the parser sees the text. LoadXmlFile checks the path and reads the
 * whole file. It rejects nesting deeper than the limit using XmlNestingDepth's own scan, then
 * normalises line ends and only then parses into the document. Each failure is reported as a
 * sentence in problem.
 */
#include "vemoXmlAttributes.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include <tinyxml.h>

namespace vemo
{
std::string
FormatReal(double value)
{
  char buffer[64];
  // std::to_chars without a format writes the shortest text that reads back to the same double,
  // whatever the locale: 0.1 gives "0.1".
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
  return std::string(buffer, result.ptr);
}

void
SetRealAttribute(TiXmlElement & element, const char * name, double value)
{
  element.SetAttribute(name, FormatReal(value));
}

namespace
{
template<typename T>
bool
ParseWhole(const char * text, T & value)
{
  if (text == nullptr)
  {
    return false;
  }
  const char * end = text + std::strlen(text);
  // from_chars takes no leading '+'; accept it as written by other tools.
  const char * begin = (*text == '+') ? text + 1 : text;
  T parsed{};
  const auto result = std::from_chars(begin, end, parsed);
  // The whole text must be a number: "12abc" fails because ptr stops before end, and "" or a lone
  // "+" fails because begin equals end. On failure, value keeps its old content.
  if (result.ec != std::errc() || result.ptr != end || begin == end)
  {
    return false;
  }
  value = parsed;
  return true;
}
} // namespace

bool
GetRealAttribute(const TiXmlElement & element, const char * name, double & value)
{
  return ParseWhole(element.Attribute(name), value);
}

bool
GetIntAttribute(const TiXmlElement & element, const char * name, int & value)
{
  return ParseWhole(element.Attribute(name), value);
}

int
XmlNestingDepth(const std::string & text)
{
  // What follows "<" up to the end of the markup, for the markup the parser
  // does not descend into.
  static const std::pair<const char *, const char *> skipped[] = {
    { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" }, { "<!", ">" }
  };
  int depth = 0;
  int deepest = 0;
  // "<a><b/><c></c></a>" goes to depth 1 at <a>, stays at 1 for the self-closing <b/>, reaches 2
  // at <c> and falls back to 0, so it returns 2.
  std::size_t i = text.find('<');
  while (i != std::string::npos)
  {
    std::size_t next = std::string::npos;
    bool matched = false;
    for (const auto & [open, close] : skipped)
    {
      if (text.compare(i, std::strlen(open), open) == 0)
      {
        const std::size_t end = text.find(close, i + std::strlen(open));
        // An unterminated comment, CDATA section or declaration ends the scan.
        next = end == std::string::npos ? std::string::npos : end + std::strlen(close);
        matched = true;
        break;
      }
    }
    if (!matched)
    {
      // A tag: quoted attribute values may hold '>'.
      char quote = '\0';
      std::size_t end = i + 1;
      for (; end < text.size(); ++end)
      {
        const char c = text[end];
        if (quote != '\0')
        {
          quote = c == quote ? '\0' : quote;
        }
        else if (c == '"' || c == '\'')
        {
          quote = c;
        }
        else if (c == '>')
        {
          break;
        }
      }
      if (i + 1 < text.size() && text[i + 1] == '/')
      {
        // Stray closing tags never push the depth below 0.
        depth = std::max(0, depth - 1);
      }
      else if (end >= text.size() || text[end - 1] != '/')
      {
        // An unclosed tag at the end counts: the parser enters it.
        deepest = std::max(deepest, ++depth);
      }
      next = end < text.size() ? end + 1 : std::string::npos;
    }
    i = next == std::string::npos ? next : text.find('<', next);
  }
  return deepest;
}

bool
LoadXmlFile(const std::string & path, TiXmlDocument & document, int maximumNesting, std::string & problem)
{
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status))
  {
    problem = "the file cannot be opened: it does not exist";
    return false;
  }
  if (!std::filesystem::is_regular_file(status))
  {
    problem = "not a regular file";
    return false;
  }
  std::ifstream stream(path, std::ios::binary);
  if (!stream)
  {
    problem = "the file cannot be opened";
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad())
  {
    problem = "the file cannot be read";
    return false;
  }
  // The depth check runs on the raw text, before any parsing.
  if (XmlNestingDepth(text) > maximumNesting)
  {
    problem = "the XML elements are nested too deeply (more than " + std::to_string(maximumNesting) + " levels)";
    return false;
  }
  // Files are read with every "\r\n" and lone "\r" as "\n", as the XML library reads files itself.
  std::string normalized;
  normalized.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    if (text[i] == '\r')
    {
      normalized += '\n';
      // "a\r\nb\rc" becomes "a\nb\nc": a pair gives one newline, and a lone carriage return gives
      // one as well.
      if (i + 1 < text.size() && text[i + 1] == '\n')
      {
        ++i;
      }
    }
    else
    {
      normalized += text[i];
    }
  }
  // Cleared first, so that a document reused across loads keeps nothing from the previous one.
  document.Clear();
  document.Parse(normalized.c_str());
  if (document.Error())
  {
    std::ostringstream reason;
    reason << "malformed XML (" << document.ErrorDesc() << " at line " << document.ErrorRow() << ")";
    problem = reason.str();
    return false;
  }
  return true;
}
} // namespace vemo
