#ifndef vemoFileReplacement_h
#define vemoFileReplacement_h

#include <string>

namespace vemo
{
/** Writing a file under a temporary name beside its target, renamed onto the
 * target only when the write is complete: a failed or interrupted write never
 * leaves a partial target (an existing target stays as it was).
 *
 * Takes the target path; GetTemporaryPath() is the target followed by
 * ".tmp-" and a number unique within the process and among processes. Write
 * there, then call Commit(), which renames the temporary file onto the target
 * and throws std::runtime_error naming the target when that fails. Without a
 * successful Commit() the destructor removes the temporary file. */
class FileReplacement
{
public:
  explicit FileReplacement(std::string target);
  ~FileReplacement();
  FileReplacement(const FileReplacement &) = delete;
  FileReplacement &
  operator=(const FileReplacement &) = delete;

  const std::string &
  GetTemporaryPath() const
  {
    return m_TemporaryPath;
  }
  const std::string &
  GetTarget() const
  {
    return m_Target;
  }
  void
  Commit();

private:
  std::string m_Target;
  std::string m_TemporaryPath;
  bool m_Committed = false;
};
} // namespace vemo

#endif
