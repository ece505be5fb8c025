/*
 * Keeps plan recovery folders on disk. Save writes the plan and a JSON marker into a fresh sibling
 * folder and swaps it in, and Close marks a folder closed and deletes it. Read, IsUnclosed and
 * FindUnclosed look for folders whose keeping process ended without Close. The marker's pid tells
 * a live session from a crash's leftover, and the "session-" prefix from NewSessionFolder is what
 * FindUnclosed scans for.
 */
#include "vemoPlanRecovery.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

const char * const MarkerName = "recovery.json";
const char * const ClosedName = "closed";

long long
Now()
{
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

bool
IsRunning(long long pid)
{
  if (pid <= 0)
  {
    return false;
  }
  if (pid == static_cast<long long>(getpid()))
  {
    return true;
  }
  // Signal 0 sends nothing and only probes the process: success or EPERM (the process exists under
  // another user) counts as running, and any other failure counts as gone.
  return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

/** A new, empty folder beside `folder` whose name starts with it. */
std::string
MakeSibling(const std::string & folder, const char * what)
{
  // mkdtemp replaces the X characters and creates the folder: "/p/.a.rs.recovery" with "new" gives
  // "/p/.a.rs.recovery.new-" plus six characters, in the same parent folder as the target.
  std::string pattern = folder + "." + what + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
  {
    throw std::runtime_error("cannot make a folder beside " + folder + ": " + std::strerror(errno));
  }
  return pattern;
}
} // namespace

std::string
PlanRecovery::UserFolder()
{
  fs::path base;
  // A relative XDG_DATA_HOME is ignored; with none set and HOME=/home/u the result is
  // /home/u/.local/share/vemo-workbench/recovery.
  if (const char * data = std::getenv("XDG_DATA_HOME"); data != nullptr && fs::path(data).is_absolute())
  {
    base = data;
  }
  else if (const char * home = std::getenv("HOME"); home != nullptr && *home != '\0')
  {
    base = fs::path(home) / ".local" / "share";
  }
  else
  {
    base = fs::temp_directory_path();
  }
  return (base / "vemo-workbench" / "recovery").string();
}

std::string
PlanRecovery::NewSessionFolder()
{
  const auto millis =
    std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  // Pid 4242 gives "session-4242-" followed by the milliseconds, which keeps the folders of
  // different processes apart.
  return (fs::path(UserFolder()) / ("session-" + std::to_string(getpid()) + "-" + std::to_string(millis))).string();
}

std::string
PlanRecovery::FolderBeside(const std::string & sceneFile)
{
  const fs::path scene = fs::absolute(sceneFile);
  return (scene.parent_path() / ("." + scene.filename().string() + ".recovery")).string();
}

void
PlanRecovery::Save(const std::string & folder, const SaveFunction & save, const std::string & originalScene)
{
  std::error_code error;
  // mkdtemp needs the parent folder to exist; the recovery folder itself appears only through the
  // rename below.
  fs::create_directories(fs::path(folder).parent_path(), error);
  if (error)
  {
    throw std::runtime_error("cannot make the recovery folder " + fs::path(folder).parent_path().string() + ": " +
                             error.message());
  }
  const std::string fresh = MakeSibling(folder, "new");
  try
  {
    save((fs::path(fresh) / SceneName()).string());
    // The pid is this process's own, so IsUnclosed treats the folder as in use while this process
    // lives.
    const nlohmann::json marker = { { "pid", static_cast<long long>(getpid()) },
                                    { "scene", originalScene },
                                    { "savedAt", Now() } };
    std::ofstream out(fs::path(fresh) / MarkerName);
    out << marker.dump(2) << "\n";
    out.close();
    if (!out)
    {
      throw std::runtime_error("cannot write " + (fs::path(fresh) / MarkerName).string());
    }
    // The old copy goes aside first, so that there is always a whole copy.
    std::string old;
    if (fs::exists(folder))
    {
      old = MakeSibling(folder, "old");
      fs::rename(folder, fs::path(old) / "copy");
    }
    fs::rename(fresh, folder);
    if (!old.empty())
    {
      // A failure to delete the copy moved aside is ignored, because the new copy is already in
      // place.
      fs::remove_all(old, error);
    }
  }
  catch (const std::exception & e)
  {
    // Only the half-written fresh folder is removed before the error is passed on with the target
    // folder's name.
    fs::remove_all(fresh, error);
    throw std::runtime_error("cannot save the plan for recovery into " + folder + ": " + e.what());
  }
}

void
PlanRecovery::Close(const std::string & folder)
{
  std::error_code error;
  if (folder.empty() || !fs::is_directory(folder, error))
  {
    return;
  }
  // Marked first: a folder that cannot be removed whole is still known as closed.
  std::ofstream(fs::path(folder) / ClosedName) << "closed\n";
  fs::remove_all(folder, error);
}

std::optional<PlanRecovery::Found>
PlanRecovery::Read(const std::string & folder)
{
  const fs::path marker = fs::path(folder) / MarkerName;
  const fs::path scene = fs::path(folder) / SceneName();
  std::error_code error;
  if (!fs::is_regular_file(marker, error) || !fs::is_regular_file(scene, error))
  {
    return std::nullopt;
  }
  Found found;
  found.folder = folder;
  found.sceneFile = scene.string();
  try
  {
    std::ifstream in(marker);
    const auto json = nlohmann::json::parse(in);
    // Missing keys take the defaults, and a pid of 0 counts as not running, so such a folder is
    // offered as a leftover. A key of the wrong type throws and is caught below, which keeps the
    // fields read before it.
    found.processId = json.value("pid", 0LL);
    found.originalScene = json.value("scene", std::string());
    found.savedAt = json.value("savedAt", 0LL);
  }
  catch (const std::exception &)
  {
    // A damaged marker: the plan in the folder is still worth offering.
  }
  return found;
}

bool
PlanRecovery::IsUnclosed(const std::string & folder)
{
  std::error_code error;
  const auto found = Read(folder);
  // Folders that this process saved never count while it runs, since IsRunning returns true for
  // its own pid.
  return found && !fs::exists(fs::path(folder) / ClosedName, error) && !IsRunning(found->processId);
}

std::vector<PlanRecovery::Found>
PlanRecovery::FindUnclosed(const std::vector<std::string> & folders)
{
  std::vector<Found> all;
  auto consider = [&all](const std::string & folder)
  {
    if (IsUnclosed(folder))
    {
      all.push_back(*Read(folder));
    }
  };
  for (const std::string & folder : folders)
  {
    std::error_code error;
    if (!fs::is_directory(folder, error))
    {
      continue;
    }
    consider(folder);
    // Only direct subfolders named "session-..." are considered; if the folder cannot be listed,
    // the iterator starts at its end and the loop does nothing.
    for (const auto & entry : fs::directory_iterator(folder, error))
    {
      if (entry.is_directory(error) && entry.path().filename().string().rfind("session-", 0) == 0)
      {
        consider(entry.path().string());
      }
    }
  }
  // Newest first by savedAt; std::unique then drops an entry whose folder equals the one just
  // before it.
  std::sort(all.begin(), all.end(), [](const Found & a, const Found & b) { return a.savedAt > b.savedAt; });
  all.erase(std::unique(all.begin(), all.end(), [](const Found & a, const Found & b) { return a.folder == b.folder; }),
            all.end());
  return all;
}
} // namespace vemo
