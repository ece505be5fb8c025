/*
 * The constructor builds the temporary path from the target, the process id and a counter, Commit
 * renames it onto the target, and the destructor deletes it unless Commit succeeded.
 */
#include "vemoFileReplacement.h"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace vemo
{
namespace
{
// Atomic, so that replacements made on different threads still get different temporary names.
std::atomic<unsigned long> counter{ 0 };
} // namespace

FileReplacement::FileReplacement(std::string target)
  : m_Target(std::move(target))
  , m_TemporaryPath(m_Target + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter))
{}

FileReplacement::~FileReplacement()
{
  if (!m_Committed)
  {
    std::error_code ignored;
    std::filesystem::remove(m_TemporaryPath, ignored);
  }
}

void
FileReplacement::Commit()
{
  std::error_code error;
  std::filesystem::rename(m_TemporaryPath, m_Target, error);
  if (error)
  {
    throw std::runtime_error("cannot replace \"" + m_Target + "\": " + error.message());
  }
  m_Committed = true;
}
} // namespace vemo
