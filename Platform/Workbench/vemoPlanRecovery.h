#ifndef vemoPlanRecovery_h
#define vemoPlanRecovery_h

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vemo
{
/** The recovery folders of plans: the copies a host saves automatically after
 * every completed step, so that a crash loses nothing, and how a crash is told
 * from a clean end.
 *
 * A recovery folder holds the plan as a scene ("plan.rs" and its data files),
 * written by the host's scene function, and "recovery.json" naming the
 * process that keeps it, the plan's own scene file ("" before it has one) and
 * when it was saved. A plan with a scene file keeps its recovery beside it
 * (FolderBeside: ".NAME.recovery" in the scene's folder), a plan without one in
 * the user's data folder (UserFolder: $XDG_DATA_HOME, else ~/.local/share,
 * then "vemo-workbench/recovery", one "session-..." folder per process).
 * Save replaces the folder whole: the new copy is written into a temporary
 * folder beside it and renamed, so a crash during a save leaves the previous
 * copy. Close marks the folder closed ("closed") and removes it: the end of a
 * session that lost nothing. A folder is unclosed (a crash's leftover) when
 * it holds a plan, has no "closed" mark and the process that kept it is no
 * longer running.
 *
 * Refuses (std::runtime_error with the folder and the reason) a save whose
 * folder cannot be made or whose scene function throws; the previous copy
 * stays. Not thread-safe; call from one thread. */
class PlanRecovery
{
public:
  using SaveFunction = std::function<void(const std::string & sceneFile)>;

  /** A recovery folder found on disk. */
  struct Found
  {
    std::string folder;
    /** The plan in it ("plan.rs"). */
    std::string sceneFile;
    /** The plan's own scene file when it had one, else "". */
    std::string originalScene;
    /** Seconds since the epoch of the last save. */
    long long savedAt = 0;
    long long processId = 0;
  };

  static const char *
  SceneName()
  {
    return "plan.rs";
  }

  /** $XDG_DATA_HOME (when set and absolute), else $HOME/.local/share, then vemo-workbench/recovery. */
  static std::string
  UserFolder();
  /** A folder in UserFolder for this process ("session-PID-TIME"). */
  static std::string
  NewSessionFolder();
  /** ".NAME.recovery" beside the scene file. */
  static std::string
  FolderBeside(const std::string & sceneFile);

  /** Writes the plan through `save` into the folder, replacing its content. */
  static void
  Save(const std::string & folder, const SaveFunction & save, const std::string & originalScene);

  /** Marks the folder closed and removes it; no error when it is missing. */
  static void
  Close(const std::string & folder);

  /** The recovery in the folder, when it holds one. */
  static std::optional<Found>
  Read(const std::string & folder);

  static bool
  IsUnclosed(const std::string & folder);

  /** The unclosed recoveries among the folders given and in them (a folder
   * may be a recovery or hold recoveries, as UserFolder does), newest first. */
  static std::vector<Found>
  FindUnclosed(const std::vector<std::string> & folders);
};
} // namespace vemo

#endif
