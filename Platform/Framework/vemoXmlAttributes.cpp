#include "vemoXmlAttributes.h"

#include <charconv>
#include <cstring>

#include <tinyxml.h>

namespace vemo
{
std::string
FormatReal(double value)
{
  char buffer[64];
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
template <typename T>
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
} // namespace vemo
