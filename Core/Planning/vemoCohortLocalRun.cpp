/*
 * Plans a cohort on this machine by running the program once per case as a child process, at most
 * `jobs` at a time. Run starts children through Start, each with "--run-case INDEX" and its output
 * going to OUT/logs/CASE.log. It then polls waitpid without blocking, reaps finished children and
 * records a failed result for any that ended abnormally. It calls the progress function as it goes
 * and returns the number of failed cases.
 */
#include "vemoCohortLocalRun.h"

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vemoCohortCaseRun.h"
#include "vemoIOUtil.h"

extern char ** environ;

namespace vemo
{
namespace fs = std::filesystem;

namespace
{
pid_t
Start(const CohortLocalRun::Request & request, std::size_t index, const std::string & logFile)
{
  std::vector<std::string> arguments = { request.program };
  arguments.insert(arguments.end(), request.arguments.begin(), request.arguments.end());
  arguments.push_back("--run-case");
  arguments.push_back(std::to_string(index));
  std::vector<char *> argv;
  for (auto & argument : arguments)
  {
    // argv points into the strings of `arguments`, which must stay alive and unchanged until
    // posix_spawn returns.
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Children get no input; stdout and stderr both go to the case's log, which is truncated at each
  // start.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  // posix_spawn does not search PATH, so the program must be a path. It returns an error number
  // rather than setting errno.
  const int error = posix_spawn(&pid, request.program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0)
  {
    throw std::runtime_error(request.program + ": cannot be started: " + std::strerror(error));
  }
  return pid;
}

/** How a process that left no result ended, for the case's row. */
std::string
HowItEnded(int status, const std::string & logFile)
{
  if (WIFSIGNALED(status))
  {
    const int signal = WTERMSIG(status);
    std::string text = "the case's process was ended by signal " + std::to_string(signal);
    if (const char * name = strsignal(signal))
    {
      text += std::string(" (") + name + ")";
    }
    if (signal == SIGKILL)
    {
      // SIGKILL is what the kernel's out-of-memory killer sends, hence the hint.
      text += ", perhaps for lack of memory";
    }
    return text + "; see " + logFile;
  }
  return "the case's process ended with exit status " + std::to_string(WEXITSTATUS(status)) + "; see " + logFile;
}
} // namespace

std::size_t
CohortLocalRun::Run(const Request & request, const SlurmCohort::ProgressFunction & progress)
{
  const std::string logs = request.out + "/logs";
  IOUtil::MakeDirectory(logs);
  const std::size_t total = request.caseNames.size();
  // A jobs value of 0 is taken as 1.
  const unsigned int jobs = std::max(1u, request.jobs);
  std::map<pid_t, std::size_t> running;
  std::size_t next = 0;
  SlurmCohort::Progress state;
  state.total = total;
  const auto start = std::chrono::steady_clock::now();
  auto report = [&]
  {
    state.running = running.size();
    state.pending = total - next;
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Cases so far took elapsed/done each, with `jobs` at a time; the ones
    // still running count as half done.
    const double started = static_cast<double>(state.done) + 0.5 * static_cast<double>(running.size());
    // With 100 s elapsed, 4 done and 2 running, 5 count as started; with 10 cases that leaves 100
    // / 5 × 5 = 100 s. Before any case is done the estimate is -1.
    state.secondsLeft = state.done > 0 ? elapsed.count() / started * (static_cast<double>(total) - started) : -1.0;
    if (progress)
    {
      progress(state);
    }
  };
  auto logOf = [&](std::size_t index) { return logs + "/" + request.caseNames[index] + ".log"; };
  auto lastReport = std::chrono::steady_clock::now();
  while (state.done < total)
  {
    while (running.size() < jobs && next < total)
    {
      running[Start(request, next, logOf(next))] = next;
      ++next;
      report();
    }
    int status = 0;
    // WNOHANG returns 0 at once when no child has ended, so the loop can keep filling slots and
    // reporting.
    const pid_t ended = waitpid(-1, &status, WNOHANG);
    if (ended > 0 && running.count(ended))
    {
      const std::size_t index = running[ended];
      running.erase(ended);
      // Exit statuses 0 and 1 are the ones CohortCaseRun::Run gives, so the child wrote its own
      // result. A signal or any other status means it left none.
      const bool normal = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1);
      if (!normal)
      {
        std::error_code error;
        // Removes the child's half-made .CASE.running-PID folder, named the way CohortCaseRun::Run
        // names it.
        fs::remove_all(fs::path(request.out) / ("." + request.caseNames[index] + ".running-" + std::to_string(ended)),
                       error);
        CohortCaseRun::RecordFailure(request.out, request.caseNames[index], HowItEnded(status, logOf(index)));
      }
      ++state.done;
      // Both abnormal ends and exit status 1 count as failed.
      if (!normal || WEXITSTATUS(status) != 0)
      {
        ++state.failed;
      }
      report();
      lastReport = std::chrono::steady_clock::now();
      continue;
    }
    // waitpid fails once no children are left; with nothing running, the loop stops.
    if (ended < 0 && running.empty())
    {
      break;
    }
    // Sleeps briefly between polls. The report at least once a second keeps the time left current.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (std::chrono::steady_clock::now() - lastReport > std::chrono::seconds(1))
    {
      report();
      lastReport = std::chrono::steady_clock::now();
    }
  }
  return state.failed;
}
} // namespace vemo
