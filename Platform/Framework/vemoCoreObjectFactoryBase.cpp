/*
 * Builds a file dialog filter string from a pattern-to-description multimap in one pass,
 * collecting each pattern once overall and once within its description's group.
 */
#include "vemoCoreObjectFactoryBase.h"

#include <algorithm>
#include <vector>

namespace vemo
{
void
CoreObjectFactoryBase::CreateFileExtensions(MultimapType fileExtensionsMap, std::string & fileExtensions)
{
  fileExtensions.clear();
  if (fileExtensionsMap.empty())
  {
    return;
  }
  std::vector<std::string> allPatterns;
  // A vector, not a map, so groups keep the order in which descriptions first appear while the map
  // is walked by pattern: {"*.nii": NIfTI, "*.mhd": MetaImage} gives "all (*.mhd *.nii);;MetaImage
  // (*.mhd);;NIfTI (*.nii)".
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  const auto addOnce = [](std::vector<std::string> & list, const std::string & pattern)
  {
    if (std::find(list.begin(), list.end(), pattern) == list.end())
    {
      list.push_back(pattern);
    }
  };
  for (const auto & [pattern, description] : fileExtensionsMap)
  {
    addOnce(allPatterns, pattern);
    auto group = std::find_if(
      groups.begin(), groups.end(), [&description = description](const auto & g) { return g.first == description; });
    if (group == groups.end())
    {
      groups.emplace_back(description, std::vector<std::string>());
      group = std::prev(groups.end());
    }
    addOnce(group->second, pattern);
  }
  const auto joined = [](const std::vector<std::string> & patterns)
  {
    std::string text;
    for (const std::string & pattern : patterns)
    {
      text += (text.empty() ? "" : " ") + pattern;
    }
    return text;
  };
  fileExtensions = "all (" + joined(allPatterns) + ")";
  for (const auto & [description, patterns] : groups)
  {
    fileExtensions += ";;" + description + " (" + joined(patterns) + ")";
  }
}
} // namespace vemo
