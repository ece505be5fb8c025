#ifndef vemoFileSizeLimit_h
#define vemoFileSizeLimit_h

#include <csignal>

#include <sys/resource.h>

namespace vemo
{
/** Test helper: while alive, no file of this process may grow beyond the
 * given size; a write past it fails with "File too large" (EFBIG) instead of
 * ending the process, as a write to a full disk fails. */
class FileSizeLimit
{
public:
  explicit FileSizeLimit(rlim_t bytes)
  {
    getrlimit(RLIMIT_FSIZE, &m_Previous);
    m_PreviousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = m_Previous;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &m_Previous);
    std::signal(SIGXFSZ, m_PreviousHandler);
  }
  FileSizeLimit(const FileSizeLimit &) = delete;
  FileSizeLimit &
  operator=(const FileSizeLimit &) = delete;

private:
  rlimit m_Previous{};
  void (*m_PreviousHandler)(int) = nullptr;
};
} // namespace vemo

#endif
