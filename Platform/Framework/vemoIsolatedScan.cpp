#include "vemoIsolatedScan.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VEMO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEMO_ADDRESS_SANITIZER 1
#endif
#endif

namespace vemo
{
namespace
{
using Clock = std::chrono::steady_clock;

/** The kinds of frames a child writes into its pipe: a one-byte kind, the
 * item (8 bytes), the payload's length (8 bytes), the payload. */
enum Frame : unsigned char
{
  Begin = 1,  ///< payload: the child's resident bytes when it begins the item
  Record = 2, ///< payload: one record of the work
  Done = 3,   ///< no payload
  Failed = 4  ///< payload: one byte of Failure, then the reason
};

constexpr std::size_t FrameHeader = 1 + 8 + 8;

/** Resident and virtual bytes of process `pid` (0: this one), from /proc; 0 when unknown. */
void
MemoryOf(pid_t pid, std::uint64_t & resident, std::uint64_t & address)
{
  char name[64];
  if (pid == 0)
  {
    std::snprintf(name, sizeof(name), "/proc/self/statm");
  }
  else
  {
    std::snprintf(name, sizeof(name), "/proc/%d/statm", static_cast<int>(pid));
  }
  resident = 0;
  address = 0;
  const int file = open(name, O_RDONLY | O_CLOEXEC);
  if (file < 0)
  {
    return;
  }
  char text[256] = {};
  const ssize_t length = read(file, text, sizeof(text) - 1);
  close(file);
  unsigned long long pages = 0;
  unsigned long long residentPages = 0;
  if (length > 0 && std::sscanf(text, "%llu %llu", &pages, &residentPages) == 2)
  {
    const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    resident = residentPages * page;
    address = pages * page;
  }
}

std::uint64_t
ResidentBytes(pid_t pid)
{
  std::uint64_t resident = 0;
  std::uint64_t address = 0;
  MemoryOf(pid, resident, address);
  return resident;
}

/** Writes all of `bytes` to `fd`; false when the reader is gone. */
bool
WriteAll(int fd, const char * bytes, std::size_t size)
{
  while (size > 0)
  {
    const ssize_t written = write(fd, bytes, size);
    if (written < 0 && errno == EINTR)
    {
      continue;
    }
    if (written <= 0)
    {
      return false;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void
WriteFrame(int fd, Frame kind, std::uint64_t item, const std::string & payload)
{
  char header[FrameHeader];
  header[0] = static_cast<char>(kind);
  const std::uint64_t length = payload.size();
  std::memcpy(header + 1, &item, 8);
  std::memcpy(header + 9, &length, 8);
  if (!WriteAll(fd, header, sizeof(header)) || !WriteAll(fd, payload.data(), payload.size()))
  {
    _exit(1);
  }
}

std::string
Uint64Bytes(std::uint64_t value)
{
  return std::string(reinterpret_cast<const char *>(&value), 8);
}

std::string
FailurePayload(IsolatedScan::Failure failure, const std::string & reason)
{
  return std::string(1, static_cast<char>(failure)) + reason;
}

std::string
SignalReason(int signal)
{
  const char * name = strsignal(signal);
  return "stopped by signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
}

/** What a child does: the items of `items` from `first` on, one after another. */
[[noreturn]] void
RunChild(int fd,
         const std::vector<std::size_t> & items,
         std::size_t first,
         const IsolatedScan::Work & work,
         const std::function<std::uint64_t(std::size_t)> & allowance)
{
  // Default actions, so that the child just ends on a fault and the parent
  // sees the signal.
  for (const int signal : { SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE })
  {
    std::signal(signal, SIG_DFL);
  }
  struct rlimit original
  {
  };
  const bool limitable = getrlimit(RLIMIT_AS, &original) == 0;
  for (std::size_t position = first; position < items.size(); ++position)
  {
    const std::size_t item = items[position];
    std::uint64_t resident = 0;
    std::uint64_t address = 0;
    MemoryOf(0, resident, address);
#ifndef VEMO_ADDRESS_SANITIZER
    // Allocations beyond the allowance fail at once (the parent also watches
    // the resident memory, which catches what is really touched).
    if (limitable && address > 0)
    {
      struct rlimit limit = original;
      const std::uint64_t wanted = address + allowance(item);
      if (original.rlim_max == RLIM_INFINITY || wanted < original.rlim_max)
      {
        limit.rlim_cur = static_cast<rlim_t>(wanted);
        setrlimit(RLIMIT_AS, &limit);
      }
    }
#endif
    WriteFrame(fd, Begin, item, Uint64Bytes(resident));
    try
    {
      work(item, [fd, item](const std::string & record) { WriteFrame(fd, Record, item, record); });
      WriteFrame(fd, Done, item, std::string());
    }
    catch (const std::bad_alloc &)
    {
      WriteFrame(fd,
                 Failed,
                 item,
                 FailurePayload(IsolatedScan::Failure::Memory,
                                "needs more than the " + std::to_string(allowance(item)) + " bytes of memory allowed"));
    }
    catch (const itk::ExceptionObject & exception)
    {
      WriteFrame(fd, Failed, item, FailurePayload(IsolatedScan::Failure::Error, exception.GetDescription()));
    }
    catch (const std::exception & exception)
    {
      WriteFrame(fd, Failed, item, FailurePayload(IsolatedScan::Failure::Error, exception.what()));
    }
    catch (...)
    {
      WriteFrame(fd, Failed, item, FailurePayload(IsolatedScan::Failure::Error, "an unknown error"));
    }
    if (limitable)
    {
      setrlimit(RLIMIT_AS, &original);
    }
  }
  close(fd);
  _exit(0);
}

/** One child process and the items it works. */
struct Worker
{
  std::vector<std::size_t> items;
  std::size_t next = 0;    ///< position in items of the next item not yet begun
  bool working = false;    ///< an item has begun and not ended
  std::size_t current = 0; ///< that item
  Clock::time_point begun; ///< when it began
  std::uint64_t baseResident = 0;
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  bool finished = false;
};

/** Runs the children of one IsolatedScan::Run and collects what they send. */
class Scheduler
{
public:
  using Outcome = IsolatedScan::Outcome;
  using Failure = IsolatedScan::Failure;

  Scheduler(std::size_t count,
            std::size_t processes,
            const IsolatedScan::Work & work,
            IsolatedScan::Allowance allowance,
            double secondsPerItem,
            IsolatedScan::Progress progress)
    : m_Outcomes(count)
    , m_Workers(processes)
    , m_Work(work)
    , m_Allowance(std::move(allowance))
    , m_SecondsPerItem(secondsPerItem)
    , m_Progress(std::move(progress))
  {
    for (std::size_t item = 0; item < count; ++item)
    {
      m_Workers[item % processes].items.push_back(item);
    }
  }

  /** Children still running (when this process stops early, by an
   * exception) are stopped and reaped, not left behind. */
  ~Scheduler()
  {
    for (Worker & worker : m_Workers)
    {
      if (worker.pid > 0)
      {
        kill(worker.pid, SIGKILL);
        while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR)
        {
        }
      }
      if (worker.fd >= 0)
      {
        close(worker.fd);
      }
    }
  }
  Scheduler(const Scheduler &) = delete;
  Scheduler &
  operator=(const Scheduler &) = delete;

  std::vector<Outcome>
  Run()
  {
    for (Worker & worker : m_Workers)
    {
      this->Start(worker);
    }
    for (;;)
    {
      std::vector<pollfd> polled;
      std::vector<Worker *> polledWorkers;
      for (Worker & worker : m_Workers)
      {
        if (!worker.finished)
        {
          polled.push_back(pollfd{ worker.fd, POLLIN, 0 });
          polledWorkers.push_back(&worker);
        }
      }
      if (polled.empty())
      {
        return std::move(m_Outcomes);
      }
      // Short waits: memory and time are checked between them.
      poll(polled.data(), polled.size(), 20);
      for (Worker * worker : polledWorkers)
      {
        this->Check(*worker);
      }
      if (m_Progress)
      {
        m_Progress(this->EndedItems(), m_Outcomes.size());
      }
    }
  }

private:
  /** The items that have ended, done or failed. */
  std::size_t
  EndedItems() const
  {
    std::size_t ended = 0;
    for (const Worker & worker : m_Workers)
    {
      ended += worker.finished ? worker.items.size() : worker.next - (worker.working && worker.next > 0 ? 1 : 0);
    }
    return std::min(ended, m_Outcomes.size());
  }

  /** Fails the items of `worker` not yet begun: no child can work them. */
  void
  FailTheRest(Worker & worker, const std::string & reason)
  {
    for (; worker.next < worker.items.size(); ++worker.next)
    {
      m_Outcomes[worker.items[worker.next]].failure = Failure::NoChild;
      m_Outcomes[worker.items[worker.next]].reason = reason;
    }
    worker.finished = true;
  }

  /** A new child for the worker's items from `next` on. */
  void
  Start(Worker & worker)
  {
    worker.working = false;
    worker.buffer.clear();
    if (worker.next >= worker.items.size())
    {
      worker.finished = true;
      return;
    }
    int fds[2];
    if (pipe(fds) != 0)
    {
      this->FailTheRest(worker, std::string("no pipe to a child process: ") + strerror(errno));
      return;
    }
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0)
    {
      close(fds[0]);
      for (const Worker & other : m_Workers)
      {
        if (other.fd >= 0)
        {
          close(other.fd);
        }
      }
      RunChild(fds[1], worker.items, worker.next, m_Work, m_Allowance);
    }
    const int forkError = errno;
    close(fds[1]);
    if (pid < 0)
    {
      close(fds[0]);
      this->FailTheRest(worker, std::string("no child process: ") + strerror(forkError));
      return;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    worker.pid = pid;
    worker.fd = fds[0];
  }

  /** Handles the complete frames of the worker's buffer. */
  void
  Parse(Worker & worker)
  {
    std::size_t at = 0;
    while (worker.buffer.size() - at >= FrameHeader)
    {
      std::uint64_t item = 0;
      std::uint64_t length = 0;
      std::memcpy(&item, worker.buffer.data() + at + 1, 8);
      std::memcpy(&length, worker.buffer.data() + at + 9, 8);
      if (worker.buffer.size() - at - FrameHeader < length)
      {
        break;
      }
      const auto kind = static_cast<Frame>(worker.buffer[at]);
      std::string payload = worker.buffer.substr(at + FrameHeader, length);
      at += FrameHeader + length;
      if (item < m_Outcomes.size())
      {
        this->Handle(worker, kind, item, std::move(payload));
      }
    }
    worker.buffer.erase(0, at);
  }

  void
  Handle(Worker & worker, Frame kind, std::size_t item, std::string payload)
  {
    Outcome & outcome = m_Outcomes[item];
    switch (kind)
    {
      case Begin:
        worker.working = true;
        worker.current = item;
        worker.begun = Clock::now();
        worker.baseResident = 0;
        if (payload.size() == 8)
        {
          std::memcpy(&worker.baseResident, payload.data(), 8);
        }
        while (worker.next < worker.items.size() && worker.items[worker.next] != item)
        {
          ++worker.next;
        }
        ++worker.next;
        break;
      case Record:
        outcome.records.push_back(std::move(payload));
        break;
      case Done:
        worker.working = false;
        break;
      case Failed:
        worker.working = false;
        outcome.failure = payload.empty() ? Failure::Error : static_cast<Failure>(payload[0]);
        outcome.reason = payload.empty() ? std::string("an unknown error") : payload.substr(1);
        break;
    }
  }

  /** Reads what the worker's pipe holds now; false at its end. */
  bool
  Drain(Worker & worker)
  {
    char chunk[65536];
    for (;;)
    {
      const ssize_t got = read(worker.fd, chunk, sizeof(chunk));
      if (got > 0)
      {
        worker.buffer.append(chunk, static_cast<std::size_t>(got));
        this->Parse(worker);
        continue;
      }
      if (got < 0 && errno == EINTR)
      {
        continue;
      }
      return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }

  /** The worker's child has ended with `status`: the item it was on, if
   * any, failed; a new child goes on after that item. */
  void
  Ended(Worker & worker, int status)
  {
    close(worker.fd);
    worker.fd = -1;
    worker.pid = -1;
    if (!worker.working && worker.next < worker.items.size())
    {
      // Ended without beginning the items left: the next one fails rather
      // than a new child being started for it again and again.
      worker.working = true;
      worker.current = worker.items[worker.next++];
    }
    if (worker.working)
    {
      Outcome & outcome = m_Outcomes[worker.current];
      if (WIFSIGNALED(status))
      {
        // The system stops children that run out of memory with SIGKILL.
        outcome.failure = WTERMSIG(status) == SIGKILL ? Failure::Memory : Failure::Signal;
        outcome.reason = SignalReason(WTERMSIG(status));
      }
      else
      {
        outcome.failure = Failure::Error;
        outcome.reason = "the child process ended with status " +
                         std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + " while working on it";
      }
    }
    this->Start(worker);
  }

  /** Stops the worker's child: the item it is on fails for `reason`. */
  void
  Stop(Worker & worker, Failure failure, const std::string & reason)
  {
    kill(worker.pid, SIGKILL);
    int status = 0;
    while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    close(worker.fd);
    worker.fd = -1;
    worker.pid = -1;
    m_Outcomes[worker.current].failure = failure;
    m_Outcomes[worker.current].reason = reason;
    this->Start(worker);
  }

  /** Takes what the worker's child sent; notices its end, and stops it when
   * it takes too long or grows too much. */
  void
  Check(Worker & worker)
  {
    int status = 0;
    if (!this->Drain(worker))
    {
      while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR)
      {
      }
      this->Ended(worker, status);
      return;
    }
    // A child may have ended while another process (forked elsewhere)
    // still holds its pipe open: its end is seen here.
    if (waitpid(worker.pid, &status, WNOHANG) == worker.pid)
    {
      this->Drain(worker);
      this->Ended(worker, status);
      return;
    }
    if (!worker.working)
    {
      return;
    }
    if (Clock::now() - worker.begun > std::chrono::duration<double>(std::max(0.0, m_SecondsPerItem)))
    {
      this->Stop(worker,
                 Failure::Timeout,
                 "did not finish within " + std::to_string(static_cast<long long>(std::ceil(m_SecondsPerItem))) + " s");
      return;
    }
    const std::uint64_t resident = ResidentBytes(worker.pid);
    const std::uint64_t allowed = m_Allowance(worker.current);
    if (resident > worker.baseResident && resident - worker.baseResident > allowed)
    {
      this->Stop(
        worker, Failure::Memory, "needs more than the " + std::to_string(allowed) + " bytes of memory allowed");
    }
  }

  std::vector<Outcome> m_Outcomes;
  std::vector<Worker> m_Workers;
  const IsolatedScan::Work & m_Work;
  IsolatedScan::Allowance m_Allowance;
  double m_SecondsPerItem;
  IsolatedScan::Progress m_Progress;
};
} // namespace

std::vector<IsolatedScan::Outcome>
IsolatedScan::Run(std::size_t count, const Work & work) const
{
  if (count == 0)
  {
    return {};
  }
  const Allowance allowance =
    m_Allowance ? m_Allowance : Allowance([](std::size_t) { return std::uint64_t{ DefaultAllowance }; });
  const std::size_t processes = std::max<std::size_t>(1, std::min<std::size_t>(m_NumberOfProcesses, count));
  return Scheduler(count, processes, work, allowance, m_SecondsPerItem, m_Progress).Run();
}

void
IsolatedScan::PrintSelf(std::ostream & os, itk::Indent indent) const
{
  Superclass::PrintSelf(os, indent);
  os << indent << "SecondsPerItem: " << m_SecondsPerItem << "\n";
  os << indent << "NumberOfProcesses: " << m_NumberOfProcesses << "\n";
}
} // namespace vemo
