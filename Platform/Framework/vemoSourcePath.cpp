/*
 * Reduces a compiler file name to its project-relative path without extension. A path that already
 * starts at a top-level folder is kept; any other is cut at the rightmost "/Root/" match.
 */
#include "vemoSourcePath.h"

#include <array>

namespace vemo
{
std::string
SourcePath(const char * file)
{
  std::string path = file ? file : "";
  static const std::array<const char *, 5> roots = { "Core/", "Platform/", "Plugins/", "Apps/", "Benchmarks/" };
  bool relativeToRoot = false;
  for (const char * root : roots)
  {
    relativeToRoot = relativeToRoot || path.rfind(root, 0) == 0;
  }
  if (!relativeToRoot)
  {
    // Absolute, or relative to a build folder ("../Core/..."): cut at the last top-level folder.
    std::string::size_type best = std::string::npos;
    for (const char * root : roots)
    {
      const auto pos = path.rfind(std::string("/") + root);
      // The rightmost match wins. "/x/Core/y/Apps/z.cpp" is cut to "Apps/z.cpp", which then
      // becomes "Apps/z".
      if (pos != std::string::npos && (best == std::string::npos || pos > best))
      {
        best = pos;
      }
    }
    if (best != std::string::npos)
    {
      path.erase(0, best + 1);
    }
  }
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot counts as an extension only after the last slash, so "Core/a.b/x" keeps its name. A null
  // file gives an empty string.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
  {
    path.erase(dot);
  }
  return path;
}
} // namespace vemo
