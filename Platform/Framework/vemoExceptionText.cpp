/*
 * Turns an ITK exception into user text by stripping its leading error prefix and object name, and
 * can put a file name in front.
 */
#include "vemoExceptionText.h"

#include <cctype>

namespace vemo
{
std::string
ExceptionText(const itk::ExceptionObject & error)
{
  std::string text = error.GetDescription();
  // Each prefix is removed only when the text starts with it.
  for (const std::string prefix : { "itk::ERROR: ", "ITK ERROR: " })
  {
    if (text.rfind(prefix, 0) != 0)
    {
      continue;
    }
    text.erase(0, prefix.size());
    // An object error goes on with "Class(address): ".
    std::size_t name = 0;
    while (name < text.size() &&
           (std::isalnum(static_cast<unsigned char>(text[name])) || text[name] == '_' || text[name] == ':'))
    {
      ++name;
    }
    const std::size_t end = text.find("): ", name);
    // Cut only when the scan found a name directly followed by '(' and a later "): "; "Foo(x):
    // bad" becomes "bad".
    if (name > 0 && name < text.size() && text[name] == '(' && end != std::string::npos)
    {
      text.erase(0, end + 3);
    }
  }
  return text;
}

std::string
ExceptionTextNamingFile(const itk::ExceptionObject & error, const std::string & fileName)
{
  const std::string text = ExceptionText(error);
  return text.find(fileName) == std::string::npos ? fileName + ": " + text : text;
}
} // namespace vemo
