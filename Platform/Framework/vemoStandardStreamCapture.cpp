/*
 * Redirects the process's standard output and error into an unlinked temporary file for as long as
 * the outermost capture of a thread lives. A recursive mutex is held from construction to
 * destruction, so one thread captures at a time. On destruction the descriptors are restored and
 * each non-blank captured line is logged as a warning.
 */
#include "vemoStandardStreamCapture.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

#include "vemoLogger.h"
#include "vemoMacros.h"

namespace vemo
{
namespace
{
std::recursive_mutex &
CaptureMutex()
{
  static std::recursive_mutex mutex;
  return mutex;
}
thread_local int depth = 0;

void
FlushStreams()
{
  std::cout.flush();
  std::cerr.flush();
  std::fflush(stdout);
  std::fflush(stderr);
}
} // namespace

StandardStreamCapture::StandardStreamCapture(std::string what)
  : m_What(std::move(what))
{
  CaptureMutex().lock();
  // depth is per thread, so only a thread's first capture redirects; nested ones just lock the
  // recursive mutex again.
  m_Outermost = depth++ == 0;
  if (!m_Outermost)
  {
    return;
  }
  const char * tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemo-output-XXXXXX";
  m_File = mkstemp(pattern.data());
  // Without a file nothing is redirected, but the mutex stays locked and depth stays raised until
  // the destructor.
  if (m_File < 0)
  {
    return;
  }
  // Unlinked at once: the descriptor keeps the file usable until it is closed.
  unlink(pattern.c_str());
  Logger::HoldConsole();
  // Flushing first sends text buffered before the capture to the real streams, not into the file.
  FlushStreams();
  m_SavedOutput = dup(STDOUT_FILENO);
  m_SavedError = dup(STDERR_FILENO);
  dup2(m_File, STDOUT_FILENO);
  dup2(m_File, STDERR_FILENO);
}

StandardStreamCapture::~StandardStreamCapture()
{
  if (m_Outermost && m_File >= 0)
  {
    FlushStreams();
    if (m_SavedOutput >= 0)
    {
      dup2(m_SavedOutput, STDOUT_FILENO);
      close(m_SavedOutput);
    }
    if (m_SavedError >= 0)
    {
      dup2(m_SavedError, STDERR_FILENO);
      close(m_SavedError);
    }
    std::string text;
    char buffer[4096];
    lseek(m_File, 0, SEEK_SET);
    // Appending stops once 1 MiB is reached, so the text stays below 1 MiB plus one buffer.
    for (ssize_t n; (n = read(m_File, buffer, sizeof(buffer))) > 0 && text.size() < (1u << 20);)
    {
      text.append(buffer, static_cast<std::size_t>(n));
    }
    close(m_File);
    Logger::ReleaseConsole();
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
    {
      if (line.find_first_not_of(" \t\r") != std::string::npos)
      {
        // Logged only after the descriptors are restored, so these warnings are not captured
        // again.
        ornlog_at(Logger::Level::Warning, VEMO_SOURCE_PATH, 0, m_What) << line;
      }
    }
  }
  --depth;
  CaptureMutex().unlock();
}
} // namespace vemo
