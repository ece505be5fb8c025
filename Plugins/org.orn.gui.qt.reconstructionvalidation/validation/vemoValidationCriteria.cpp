/*
 * Maps the six criterion folder names to their acquisition conditions and finds which criteria a
 * chosen reference folder holds. FindCriteria either takes the chosen folder itself as a criterion
 * or scans its sub-folders, and counts each criterion's dataset folders as progress steps through
 * SubFolders. Every name check goes through IsCriterionName over CriterionTable. Folder listing
 * uses error codes, so no filesystem call here throws.
 */
#include "vemoValidationCriteria.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace vemo
{
namespace
{
struct CriterionEntry
{
  const char * name;
  CriterionConditions conditions;
};

const std::array<CriterionEntry, 6> &
CriterionTable()
{
  // Built once on the first call. The single-condition entries have an empty second word and a
  // maximum ID of 0.
  static const std::array<CriterionEntry, 6> table{ {
    { "Stereo_SD_d_all", { "all", "", 0 } },
    { "Stereo_SD_d_distance", { "4cm", "7cm", 10 } },
    { "Stereo_SD_d_angle", { "direct_view", "angular_view", 10 } },
    { "Stereo_SD_d_smoke", { "no_smoke", "with_smoke", 5 } },
    { "Stereo_SD_d_blood", { "no_blood", "with_blood", 2 } },
    { "Stereo_SD_d_complete", { "complete", "", 0 } },
  } };
  return table;
}

/** Names of the real sub-directories of a folder, in listing order. */
std::vector<std::string>
SubFolders(const std::filesystem::path & folder)
{
  std::vector<std::string> names;
  std::error_code error;
  // With the error_code overloads, a missing or unreadable folder gives an empty list, and an
  // error partway through ends the loop with the names found so far.
  std::filesystem::directory_iterator it(folder, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
  {
    std::error_code statusError;
    // is_symlink is asked first because is_directory follows links. An entry whose status cannot
    // be read fails both tests and is skipped.
    if (!it->is_symlink(statusError) && it->is_directory(statusError))
    {
      names.push_back(it->path().filename().string());
    }
  }
  return names;
}
} // namespace

bool
IsCriterionName(const std::string & name)
{
  for (const CriterionEntry & entry : CriterionTable())
  {
    if (name == entry.name)
    {
      return true;
    }
  }
  return false;
}

CriterionConditions
ConditionsOfCriterion(const std::string & criterion)
{
  for (const CriterionEntry & entry : CriterionTable())
  {
    if (criterion == entry.name)
    {
      return entry.conditions;
    }
  }
  // An unknown name gets empty words and maximum ID 0.
  return {};
}

CriteriaDiscovery
FindCriteria(const std::string & referencePath)
{
  CriteriaDiscovery result;
  result.referencePath = referencePath;
  // A chosen folder may end in a separator; its name is the last non-empty component.
  std::filesystem::path chosen = std::filesystem::path(referencePath).lexically_normal();
  // For example, "data/Stereo_SD_d_all/" stays with a trailing separator after normalizing, so its
  // filename is empty and the parent step gives "data/Stereo_SD_d_all".
  if (!chosen.empty() && chosen.filename().empty())
  {
    chosen = chosen.parent_path();
  }
  const std::string lastComponent = chosen.filename().string();
  if (IsCriterionName(lastComponent))
  {
    // The result keeps the path as given, with no criteria and 0 steps.
    if (!std::filesystem::is_directory(chosen))
    {
      return result;
    }
    // A bare criterion name chosen relative to the working folder has no parent component.
    result.referencePath = chosen.has_parent_path() ? chosen.parent_path().string() : std::string(".");
    result.criteria.push_back(lastComponent);
    // The steps are the dataset folders of this one criterion.
    result.steps = static_cast<unsigned int>(SubFolders(chosen).size());
    return result;
  }
  // This path is not normalized. SubFolders returns nothing for a missing folder.
  for (const std::string & name : SubFolders(referencePath))
  {
    if (IsCriterionName(name))
    {
      result.criteria.push_back(name);
      result.steps += static_cast<unsigned int>(SubFolders(std::filesystem::path(referencePath) / name).size());
    }
  }
  return result;
}
} // namespace vemo
