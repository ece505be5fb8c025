/*
 * Replaces each path separator and control character with '_', then each ".." with "__".
 * IsPlainFileName checks the same characters instead of replacing them.
 */
#include "vemoSafeFileName.h"

namespace vemo
{
namespace
{
bool
IsUnsafeCharacter(char c)
{
  return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
}
} // namespace

std::string
MakeSafeFileName(const std::string & name)
{
  std::string safe = name;
  for (char & c : safe)
  {
    if (IsUnsafeCharacter(c))
    {
      c = '_';
    }
  }
  // The search resumes where the replacement began. For example, "a/../b" becomes "a_.._b" after
  // the first loop, then "a____b", and "..." becomes "__.".
  for (std::string::size_type at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
  {
    safe.replace(at, 2, "__");
  }
  return safe;
}

bool
IsPlainFileName(const std::string & name)
{
  if (name.empty() || name == "." || name == "..")
  {
    return false;
  }
  for (char c : name)
  {
    if (IsUnsafeCharacter(c))
    {
      return false;
    }
  }
  return true;
}
} // namespace vemo
