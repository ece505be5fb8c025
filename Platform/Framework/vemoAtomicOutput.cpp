/*
 * Implements AtomicOutput: the constructor checks the target and makes a hidden temporary folder
 * beside it, the writer or Write() fills it, Commit() renames its files into place, and the
 * destructor removes whatever folder is left. m_Problem holds the first failure, and Write() and
 * Commit() return false at once while it is set. The two WriteFile overloads run this sequence in
 * one call and pass output problems, with their stage, to the caller's fail function.
 */
#include "vemoAtomicOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <itkMacro.h>

namespace vemo
{
namespace fs = std::filesystem;

namespace
{
fs::path
FolderOf(const fs::path & path)
{
  // A bare file name has no parent, so "." keeps the temporary folder and the renames in the
  // current directory.
  return path.has_parent_path() ? path.parent_path() : fs::path(".");
}
} // namespace

bool
AtomicOutput::WriteFile(const std::string & path, const WriteFunction & write, const FailFunction & fail)
{
  AtomicOutput output(path);
  if (!output.GetProblem().empty())
  {
    fail(output.GetProblem(), Stage::Opening);
    return false;
  }
  try
  {
    // Exceptions other than itk::ExceptionObject pass unchanged; in both cases the destructor
    // removes the temporary folder during unwinding.
    write(output.GetTemporaryPath());
  }
  catch (itk::ExceptionObject & exception)
  {
    // The writer named the file it was given, the temporary one; the user
    // knows only the target.
    exception.SetDescription(output.InTermsOfTarget(exception.GetDescription()));
    throw;
  }
  if (!output.Commit())
  {
    fail(output.GetProblem(), Stage::Writing);
    return false;
  }
  return true;
}

bool
AtomicOutput::WriteFile(const std::string & path, const std::string & bytes, const FailFunction & fail)
{
  AtomicOutput output(path);
  if (!output.GetProblem().empty())
  {
    fail(output.GetProblem(), Stage::Opening);
    return false;
  }
  if (!output.Write(bytes) || !output.Commit())
  {
    fail(output.GetProblem(), Stage::Writing);
    return false;
  }
  return true;
}

AtomicOutput::AtomicOutput(const std::string & path)
  : m_Path(path)
  , m_RealPath(path)
{
  if (path.empty())
  {
    m_Problem = "no file name given";
    return;
  }
  std::error_code error;
  // symlink_status describes a link itself and status what it points to, so a dangling link exists
  // for the first but not the second; a path that does not exist at all goes straight to making
  // the folder.
  const fs::file_status linkStatus = fs::symlink_status(path, error);
  if (fs::exists(linkStatus))
  {
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status))
    {
      m_Problem = "it is a link to nothing";
      return;
    }
    if (!fs::is_regular_file(status))
    {
      m_Problem = "it exists and is not a regular file";
      return;
    }
    if (fs::is_symlink(linkStatus))
    {
      // A link is resolved so the folder is made, and the file written, where the link points;
      // m_Path keeps the name as given for messages.
      m_RealPath = fs::canonical(path, error).string();
      if (error)
      {
        m_Problem = error.message();
        return;
      }
    }
  }
  const fs::path target(m_RealPath);
  const std::string pattern = (FolderOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
  // mkdtemp replaces the six X's in place, so it needs a writable, null-terminated copy of the
  // pattern.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr)
  {
    m_Problem = std::strerror(errno);
    return;
  }
  m_TemporaryFolder = buffer.data();
  // The temporary file carries the target's own name, so companions that the writer names after it
  // keep the right names when moved.
  m_TemporaryPath = (fs::path(m_TemporaryFolder) / target.filename()).string();
}

AtomicOutput::~AtomicOutput()
{
  // Empty after a successful Commit() or a failed constructor, so only an uncommitted write is
  // removed.
  if (!m_TemporaryFolder.empty())
  {
    std::error_code ignored;
    fs::remove_all(m_TemporaryFolder, ignored);
  }
}

std::string
AtomicOutput::InTermsOfTarget(std::string text) const
{
  if (m_TemporaryPath.empty())
  {
    return text;
  }
  // The search resumes after the inserted target name, so a target path that itself contains the
  // temporary path is not replaced again.
  for (std::size_t at = text.find(m_TemporaryPath); at != std::string::npos;
       at = text.find(m_TemporaryPath, at + m_Path.size()))
  {
    text.replace(at, m_TemporaryPath.size(), m_Path);
  }
  return text;
}

bool
AtomicOutput::Write(const std::string & bytes)
{
  if (!m_Problem.empty())
  {
    return false;
  }
  std::FILE * file = std::fopen(m_TemporaryPath.c_str(), "wb");
  if (file == nullptr)
  {
    m_Problem = std::strerror(errno);
    return false;
  }
  // A short fwrite or a failing fflush sets the problem, but the file is still closed below.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || std::fflush(file) != 0)
  {
    m_Problem = std::strerror(errno);
  }
  // A close error is recorded only when nothing failed earlier, so the first reason is the one
  // kept.
  if (std::fclose(file) != 0 && m_Problem.empty())
  {
    m_Problem = std::strerror(errno);
  }
  return m_Problem.empty();
}

bool
AtomicOutput::Commit()
{
  if (!m_Problem.empty())
  {
    return false;
  }
  std::error_code error;
  if (!fs::is_regular_file(m_TemporaryPath, error))
  {
    m_Problem = "the writer produced no file";
    return false;
  }
  std::vector<fs::path> written;
  // An iteration error ends the loop and leaves error set, which skips every rename and is
  // reported below.
  for (fs::directory_iterator entry(m_TemporaryFolder, error); !error && entry != fs::directory_iterator();
       entry.increment(error))
  {
    if (entry->path() != fs::path(m_TemporaryPath))
    {
      written.push_back(entry->path());
    }
  }
  // Companions first: a reader never finds the named file (a header) without them.
  written.push_back(m_TemporaryPath);
  const fs::path folder = FolderOf(m_RealPath);
  // After the first failed rename the rest are skipped; files already moved stay in the target
  // folder, and the destructor removes the temporary folder with what is left.
  for (const fs::path & file : written)
  {
    if (!error)
    {
      fs::rename(file, folder / file.filename(), error);
    }
  }
  if (error)
  {
    m_Problem = "the written file cannot be put in place: " + error.message();
    return false;
  }
  // The folder is empty now; clearing its name keeps the destructor from touching it.
  fs::remove(m_TemporaryFolder, error);
  m_TemporaryFolder.clear();
  return true;
}
} // namespace vemo
