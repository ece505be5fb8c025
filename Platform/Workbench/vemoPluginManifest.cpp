/*
 * Parses the main section of a plug-in manifest into a header map and a list of required symbolic
 * names, and checks that symbolic names are well formed. Parse builds both into locals and moves
 * them into the members only after every check passes. Because Parse clears the members first, a
 * thrown error leaves the manifest empty. GetHeader, HasHeader and PrintSelf only read the stored
 * map.
 */
#include "vemoPluginManifest.h"

#include <cctype>

namespace vemo
{
namespace
{
// Strips only spaces and tabs from both ends; text made only of blanks gives an empty string.
std::string
Trim(const std::string & text)
{
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos)
  {
    return std::string();
  }
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Header names may hold only letters, digits, '-' and '_', so a blank before the colon, as in
// "Plugin-Name : x", makes the name invalid.
bool
IsHeaderNameCharacter(char c)
{
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}
} // namespace

bool
PluginManifest::IsValidSymbolicName(const std::string & name)
{
  // Rejects an empty name and any dot that would leave an empty segment: ".a", "a." and "a..b"
  // fail, "org.example.views" passes.
  if (name.empty() || name.front() == '.' || name.back() == '.' || name.find("..") != std::string::npos)
  {
    return false;
  }
  for (const char c : name)
  {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
    {
      return false;
    }
  }
  return true;
}

void
PluginManifest::Parse(const std::string & text)
{
  // Clearing before any check means every exception below leaves the manifest empty.
  m_Headers.clear();
  m_RequiredPlugins.clear();
  this->Modified();
  // Checked before any splitting, so oversized text is never parsed.
  if (text.size() > MaximumSize)
  {
    vemoExceptionMacro(<< "The manifest has " << text.size() << " bytes, more than the " << MaximumSize
                       << " a manifest may have");
  }

  std::map<std::string, std::string> headers;
  std::string lastName;
  std::size_t start = 0;
  int lineNumber = 0;
  while (start < text.size())
  {
    // The last line may lack a newline; it then runs to the end of the text.
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos)
    {
      end = text.size();
    }
    std::string line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    // Drops the CR of a CRLF ending so both line endings give the same values.
    if (!line.empty() && line.back() == '\r')
    {
      line.pop_back();
    }
    if (line.empty())
    {
      // The main section ends at the first empty line.
      break;
    }
    // NUL is refused on any line of the main section; lines after the first empty line are never
    // looked at.
    if (line.find('\0') != std::string::npos)
    {
      vemoExceptionMacro(<< "Manifest line " << lineNumber << " contains a NUL character");
    }
    // A continuation drops exactly one leading space and appends the rest untrimmed:
    // "Require-Plugin: a," followed by " b" joins to " a,b", which trimming later turns into
    // "a,b".
    if (line.front() == ' ')
    {
      if (lastName.empty())
      {
        vemoExceptionMacro(<< "Manifest line " << lineNumber << " continues a header but no header precedes it");
      }
      headers[lastName] += line.substr(1);
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos)
    {
      vemoExceptionMacro(<< "Manifest line " << lineNumber << " is not a \"Name: value\" header: \"" << line << "\"");
    }
    const std::string name = line.substr(0, colon);
    if (name.empty())
    {
      vemoExceptionMacro(<< "Manifest line " << lineNumber << " has an empty header name");
    }
    for (const char c : name)
    {
      if (!IsHeaderNameCharacter(c))
      {
        vemoExceptionMacro(<< "Manifest line " << lineNumber << " has an invalid header name \"" << name << "\"");
      }
    }
    // A repeat is refused whatever its value; names compare case-sensitively, so "Plugin-name" and
    // "Plugin-Name" are two different headers.
    if (headers.count(name) != 0)
    {
      vemoExceptionMacro(<< "Manifest line " << lineNumber << " repeats the header \"" << name << "\"");
    }
    headers[name] = line.substr(colon + 1);
    lastName = name;
  }
  // Trimming waits until all continuations are joined, so only the blanks at the outer ends of
  // each joined value go.
  for (auto & header : headers)
  {
    header.second = Trim(header.second);
  }

  const auto symbolicName = headers.find("Plugin-SymbolicName");
  if (symbolicName == headers.end() || symbolicName->second.empty())
  {
    vemoExceptionMacro(<< "The manifest has no Plugin-SymbolicName");
  }
  if (!IsValidSymbolicName(symbolicName->second))
  {
    vemoExceptionMacro(<< "The manifest's Plugin-SymbolicName \"" << symbolicName->second
                       << "\" is not a valid symbolic name");
  }

  std::vector<std::string> required;
  const auto requirePlugin = headers.find("Require-Plugin");
  if (requirePlugin != headers.end())
  {
    const std::string & value = requirePlugin->second;
    std::size_t from = 0;
    // Using <= lets the entry after the last comma run; from then becomes size + 1 and the loop
    // ends. Example: "a.b;version=1, c" gives the entries "a.b" and "c".
    while (from <= value.size())
    {
      std::size_t comma = value.find(',', from);
      if (comma == std::string::npos)
      {
        comma = value.size();
      }
      std::string entry = value.substr(from, comma - from);
      // Everything from the first ';' is an attribute and is dropped before trimming.
      entry = Trim(entry.substr(0, entry.find(';')));
      from = comma + 1;
      if (entry.empty())
      {
        // An empty header value means no requirements, while an empty entry in a non-empty value,
        // as in "a,,b" or "a,", is an error.
        if (value.empty())
        {
          break;
        }
        vemoExceptionMacro(<< "The manifest's Require-Plugin \"" << value << "\" has an empty entry");
      }
      if (!IsValidSymbolicName(entry))
      {
        vemoExceptionMacro(<< "The manifest's Require-Plugin names \"" << entry << "\", not a valid symbolic name");
      }
      required.push_back(entry);
    }
  }

  // Reached only when every check passed, so the members never hold a half-parsed manifest.
  m_Headers = std::move(headers);
  m_RequiredPlugins = std::move(required);
}

std::string
PluginManifest::GetHeader(const std::string & name) const
{
  const auto found = m_Headers.find(name);
  return found == m_Headers.end() ? std::string() : found->second;
}

bool
PluginManifest::HasHeader(const std::string & name) const
{
  return m_Headers.count(name) != 0;
}

void
PluginManifest::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  for (const auto & header : m_Headers)
  {
    os << indent << header.first << ": " << header.second << "\n";
  }
}
} // namespace vemo
