#ifndef vemoAtomicOutput_h
#define vemoAtomicOutput_h

#include <functional>
#include <string>

namespace vemo
{
/** Puts a written file in place only when it is complete (used by the
 * framework's writers, so every host gets it).
 *
 * Takes the path a writer is to produce. GetTemporaryPath() names the same
 * file inside a new hidden folder beside it (".NAME.XXXXXX", on the same
 * file system); the writer writes there, together with the companion files
 * its format needs (the ".raw" data file of a ".mhd" header keeps the name
 * the header gives it). Commit() renames every file of that folder into the
 * target folder, companions first and the named file last, replacing files
 * of the same names, and removes the folder. Destroying the object without
 * Commit() removes the folder with whatever was written: a failed write
 * leaves neither a partial file nor a companion behind, and a file it was to
 * replace keeps its old content.
 *
 * A target that is a link to a regular file is written where the link
 * points, so the link stays.
 *
 * Refuses, with the reason in GetProblem() (the system's words where there
 * are some, e.g. "No such file or directory", "Permission denied",
 * "Read-only file system"): a target folder in which the temporary folder
 * cannot be made, and a target that exists but is not a regular file (a
 * folder, a device, a FIFO), which a rename would replace instead of writing
 * into it. Each writer puts the reason into its own error message.
 *
 * WriteFile() runs the whole sequence (make the temporary place, write,
 * commit, report a failure) in one call; the file writers' base
 * (FileWriterWithInformation::WriteAtomically) and every other writer of a
 * finished file go through it. */
class AtomicOutput
{
public:
  /** Where an atomic write failed: making the temporary place, or writing
   * the bytes and putting the file in place. */
  enum class Stage
  {
    Opening,
    Writing
  };
  /** Writes the file (and its companions) at the temporary path it is
   * given; reports a failure by throwing. */
  using WriteFunction = std::function<void(const std::string & temporaryPath)>;
  /** Handles a failure of the output itself, with its reason; usually
   * throws the caller's own error. */
  using FailFunction = std::function<void(const std::string & problem, Stage stage)>;

  /** Writes `path` atomically: makes the output, calls `write` with the
   * temporary path and commits. An itk::ExceptionObject that `write` throws
   * passes on with every mention of the temporary path replaced by `path`
   * (any other exception passes unchanged); either way nothing is left
   * behind. A problem of the output (at Stage::Opening before `write` runs,
   * at Stage::Writing when the commit fails) goes to `fail`. True when the
   * file is in place; false when `fail` returned instead of throwing. */
  static bool
  WriteFile(const std::string & path, const WriteFunction & write, const FailFunction & fail);
  /** Same for a file built in memory: writes `bytes` with every step
   * checked (Write()); a failure to write them is at Stage::Writing. */
  static bool
  WriteFile(const std::string & path, const std::string & bytes, const FailFunction & fail);

  explicit AtomicOutput(const std::string & path);
  ~AtomicOutput();
  AtomicOutput(const AtomicOutput &) = delete;
  AtomicOutput &
  operator=(const AtomicOutput &) = delete;

  /** Empty while the output can be written and after a successful Commit();
   * otherwise why not. */
  const std::string &
  GetProblem() const
  {
    return m_Problem;
  }

  /** Where the writer writes (empty when there is a problem). */
  const std::string &
  GetTemporaryPath() const
  {
    return m_TemporaryPath;
  }

  /** The text with the temporary path replaced by the target path as given,
   * for the messages of writers that name the file they were given. */
  std::string
  InTermsOfTarget(std::string text) const;

  /** Writes the bytes to the temporary path, checking every step (a full
   * disk often shows only when the file is flushed or closed); false with
   * the system's reason as the problem. For writers that build their file in
   * memory. */
  bool
  Write(const std::string & bytes);

  /** Moves the written files into place; false (with the problem) when the
   * named file was not written or a rename fails. */
  bool
  Commit();

private:
  std::string m_Path;
  std::string m_RealPath;
  std::string m_TemporaryFolder;
  std::string m_TemporaryPath;
  std::string m_Problem;
};
} // namespace vemo

#endif
