/*
 * Runs a cohort on a Slurm cluster. One array job has a task per case, and a gathering job depends
 * on the whole array. Submit writes two batch scripts into the output's "slurm" folder and submits
 * them with sbatch. Wait then polls squeue, reports progress through the caller's callbacks, and
 * returns the exit status that the gathering script leaves in "gather.status". Run chains Submit,
 * the follow-up text and an optional Wait. SIGINT and SIGTERM are caught through a shared flag, so
 * an interrupted wait cancels both jobs. Every Slurm command is started through RunProgram, which
 * takes an argument vector and uses no shell.
 */
#include "vemoSlurmCohort.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that the child inherits the caller's environment, including PATH for
// finding the program.
extern char ** environ;

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** What a finished child process gave. */
struct ProgramOutcome
{
  int exitStatus = -1; ///< -1 when it could not start or ended by a signal
  std::string out;
  std::string err;
};

/** Runs a program found on PATH with an argument vector (no shell) and
 * collects its standard output and error. */
ProgramOutcome
RunProgram(const std::vector<std::string> & arguments)
{
  ProgramOutcome outcome;
  int outPipe[2] = { -1, -1 };
  int errPipe[2] = { -1, -1 };
  // O_CLOEXEC keeps these pipe ends out of the child except where dup2 places them on stdout and
  // stderr.
  if (pipe2(outPipe, O_CLOEXEC) != 0)
  {
    outcome.err = std::strerror(errno);
    return outcome;
  }
  if (pipe2(errPipe, O_CLOEXEC) != 0)
  {
    outcome.err = std::strerror(errno);
    close(outPipe[0]);
    close(outPipe[1]);
    return outcome;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads /dev/null, so a program that asks for input cannot block the wait.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // The child starts with the default signal handlers, whatever Wait() installed.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::vector<char *> argv;
  for (const std::string & argument : arguments)
  {
    argv.push_back(const_cast<char *>(argument.c_str()));
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawnp returns an error number instead of setting errno, which is why `spawned` is
  // passed to strerror below.
  const int spawned = posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The parent closes its write ends; otherwise read would never return 0 and the loop below would
  // never end.
  close(outPipe[1]);
  close(errPipe[1]);
  if (spawned != 0)
  {
    close(outPipe[0]);
    close(errPipe[0]);
    outcome.err = arguments[0] + ": " + std::strerror(spawned);
    return outcome;
  }

  // Both pipes are polled together. A child that fills one pipe while the parent blocks reading
  // the other would never finish.
  pollfd fds[2] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 } };
  std::string * targets[2] = { &outcome.out, &outcome.err };
  int open = 2;
  char buffer[4096];
  while (open > 0)
  {
    if (poll(fds, 2, -1) < 0)
    {
      if (errno == EINTR)
      {
        continue;
      }
      break;
    }
    for (int i = 0; i < 2; ++i)
    {
      if (fds[i].fd < 0 || fds[i].revents == 0)
      {
        continue;
      }
      const ssize_t n = read(fds[i].fd, buffer, sizeof(buffer));
      if (n > 0)
      {
        targets[i]->append(buffer, static_cast<std::size_t>(n));
      }
      else if (n == 0 || errno != EINTR)
      {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd & fd : fds)
  {
    if (fd.fd >= 0)
    {
      close(fd.fd);
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
  {
  }
  // A child ended by a signal is reported as -1, just like one that never started.
  outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

std::string
Trimmed(std::string text)
{
  const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
  text.erase(text.begin(), std::find_if(text.begin(), text.end(), notSpace));
  text.erase(std::find_if(text.rbegin(), text.rend(), notSpace).base(), text.end());
  return text;
}

/** The first line of a program's complaint, for an error message. */
std::string
FirstLine(const std::string & text)
{
  const std::string trimmed = Trimmed(text);
  return trimmed.substr(0, trimmed.find('\n'));
}

void
WriteFileAtomically(const std::string & path, const std::string & content, mode_t mode)
{
  // The content goes to "<path>.tmp" and is then renamed. On the same file system the rename
  // replaces the file at once, so a reader never sees half a script.
  const std::string temporary = path + ".tmp";
  {
    std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
    file << content;
    if (!file.flush())
    {
      throw std::runtime_error("cannot write " + temporary);
    }
  }
  chmod(temporary.c_str(), mode);
  std::error_code error;
  fs::rename(temporary, path, error);
  if (error)
  {
    fs::remove(temporary, error);
    throw std::runtime_error("cannot write " + path);
  }
}

/** The job id sbatch --parsable prints ("id" or "id;cluster"). */
std::string
SubmitJob(const std::vector<std::string> & arguments)
{
  const ProgramOutcome outcome = RunProgram(arguments);
  std::string id = Trimmed(outcome.out);
  // Example: "12345;cluster\n" is trimmed and cut at the semicolon, giving "12345".
  id = id.substr(0, id.find(';'));
  const bool numeric =
    !id.empty() && std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isdigit(c); });
  // Output that is not a job id counts as a failure even at exit status 0.
  if (outcome.exitStatus != 0 || !numeric)
  {
    std::string reason = FirstLine(outcome.err);
    if (reason.empty())
    {
      reason =
        outcome.exitStatus == 0 ? "no job id in its output" : "exit status " + std::to_string(outcome.exitStatus);
    }
    throw std::runtime_error("sbatch failed: " + reason);
  }
  return id;
}

// A volatile sig_atomic_t is the type a signal handler may write; the handler only stores the
// signal's number here.
volatile std::sig_atomic_t g_Signal = 0;

extern "C" void
RememberSignal(int signal)
{
  g_Signal = signal;
}

/** Catches SIGINT and SIGTERM while it lives; the previous handlers come
 * back after. A catcher made while another lives keeps what that one caught. */
class SignalCatcher
{
public:
  SignalCatcher()
  {
    // Only the outermost catcher clears the flag. A nested one, like the one in Wait inside Run,
    // still sees a signal caught before it was made.
    if (s_Depth++ == 0)
    {
      g_Signal = 0;
    }
    struct sigaction action = {};
    // No SA_RESTART is set, so a signal can interrupt system calls with EINTR; RunProgram's poll
    // and waitpid loops retry in that case.
    action.sa_handler = RememberSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &m_PreviousInt);
    sigaction(SIGTERM, &action, &m_PreviousTerm);
  }
  ~SignalCatcher()
  {
    sigaction(SIGINT, &m_PreviousInt, nullptr);
    sigaction(SIGTERM, &m_PreviousTerm, nullptr);
    // Handlers are restored in reverse order of creation, because each catcher holds what the one
    // before it installed.
    --s_Depth;
  }
  SignalCatcher(const SignalCatcher &) = delete;
  SignalCatcher &
  operator=(const SignalCatcher &) = delete;

  int
  Caught() const
  {
    return g_Signal;
  }

private:
  static int s_Depth;
  struct sigaction m_PreviousInt = {};
  struct sigaction m_PreviousTerm = {};
};

int SignalCatcher::s_Depth = 0;

/** The jobs' tasks as squeue lists them. */
struct QueueLook
{
  bool ok = false;
  std::size_t running = 0;
  std::size_t pending = 0;
  bool gatherQueued = false;
  bool gatherRunning = false;
  std::string problem;
};

QueueLook
LookAtQueue(const SlurmCohort::Submission & submission)
{
  QueueLook look;
  const ProgramOutcome outcome = RunProgram({ "squeue",
                                              "--noheader",
                                              "--array",
                                              "--jobs=" + submission.arrayJob + "," + submission.gatherJob,
                                              "--format=%F|%T" });
  if (outcome.exitStatus != 0)
  {
    // Jobs the controller has already forgotten are no longer in the queue.
    if (outcome.err.find("Invalid job id") != std::string::npos)
    {
      // The controller no longer knowing the ids is read as an empty queue, which makes Wait stop
      // polling.
      look.ok = true;
      return look;
    }
    look.problem = FirstLine(outcome.err);
    return look;
  }
  look.ok = true;
  std::istringstream lines(outcome.out);
  std::string line;
  while (std::getline(lines, line))
  {
    const std::size_t bar = line.find('|');
    if (bar == std::string::npos)
    {
      continue;
    }
    const std::string job = Trimmed(line.substr(0, bar));
    const std::string state = Trimmed(line.substr(bar + 1));
    // Every state outside these three, such as RUNNING or COMPLETING, counts as running.
    const bool pending = state == "PENDING" || state == "REQUEUED" || state == "SUSPENDED";
    if (job == submission.gatherJob)
    {
      look.gatherQueued = true;
      look.gatherRunning = !pending;
    }
    else if (job == submission.arrayJob)
    {
      (pending ? look.pending : look.running) += 1;
    }
  }
  return look;
}

/** The cluster's MaxArraySize (scontrol show config), 0 when unknown. */
std::size_t
MaxArraySize()
{
  const ProgramOutcome outcome = RunProgram({ "scontrol", "show", "config" });
  std::istringstream lines(outcome.out);
  std::string line;
  while (outcome.exitStatus == 0 && std::getline(lines, line))
  {
    const std::size_t equals = line.find('=');
    // Matches a line such as "MaxArraySize = 1001"; a value that cannot be parsed gives 0, and the
    // limit check is then skipped.
    if (equals != std::string::npos && Trimmed(line.substr(0, equals)) == "MaxArraySize")
    {
      try
      {
        return static_cast<std::size_t>(std::stoull(Trimmed(line.substr(equals + 1))));
      }
      catch (const std::exception &)
      {
        return 0;
      }
    }
  }
  return 0;
}

std::string
JoinedCommand(const std::vector<std::string> & command)
{
  std::string text;
  for (const std::string & word : command)
  {
    // Every word is quoted, so the script's bash array gets the words exactly as given.
    text += (text.empty() ? "" : " ") + SlurmCohort::QuoteForShell(word);
  }
  return text;
}
} // namespace

std::string
SlurmCohort::QuoteForShell(const std::string & text)
{
  // Example: it's becomes 'it'\''s'. The quote closes, an escaped quote follows, and the quote
  // reopens.
  std::string quoted = "'";
  for (char c : text)
  {
    if (c == '\'')
    {
      quoted += "'\\''";
    }
    else
    {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string
SlurmCohort::EscapeFileNamePattern(const std::string & path)
{
  std::string escaped;
  for (char c : path)
  {
    escaped += c;
    if (c == '%')
    {
      // sbatch expands % in --output names, and a doubled %% stands for a literal percent sign.
      // Example: "/data/50%" becomes "/data/50%%".
      escaped += '%';
    }
  }
  return escaped;
}

std::string
SlurmCohort::BatchScript(const std::vector<std::string> & command,
                         bool appendTaskId,
                         bool virtualDisplay,
                         const std::string & statusFile)
{
  std::ostringstream script;
  script << "#!/bin/bash\n"
            "# Written by vemohx cohort --slurm. Every path is single-quoted: the\n"
            "# shell takes it as it is.\n"
            "set -u\n"
            "run=("
         << JoinedCommand(command) << ")\n";
  if (appendTaskId)
  {
    // ":?" stops the script when the variable is unset, so a case command is never run without its
    // task index.
    script << "run+=(\"${SLURM_ARRAY_TASK_ID:?not run as an array task}\")\n";
  }
  script << "# As many image-filter threads as the job has CPUs, not as the node has.\n"
            "if [ -n \"${SLURM_CPUS_ON_NODE:-}\" ]; then\n"
            "  export ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS=\"$SLURM_CPUS_ON_NODE\"\n"
            "fi\n";
  if (virtualDisplay)
  {
    script << "# A display of the submitting shell is not this node's: drawing jobs get\n"
              "# their own virtual display.\n"
              "unset DISPLAY\n"
              "if command -v xvfb-run >/dev/null 2>&1; then\n"
              "  run=(xvfb-run -a -s '-screen 0 1280x1024x24' \"${run[@]}\")\n"
              "fi\n";
  }
  script << "\"${run[@]}\"\n"
            "status=$?\n";
  if (!statusFile.empty())
  {
    const std::string file = QuoteForShell(statusFile);
    const std::string temporary = QuoteForShell(statusFile + ".tmp");
    // The status is written to a temporary file and moved into place, so Wait never reads a partly
    // written number. The script then exits with the command's own status.
    script << "printf '%s\\n' \"$status\" >" << temporary << " && mv -f " << temporary << " " << file << "\n";
  }
  script << "exit \"$status\"\n";
  return script.str();
}

std::string
SlurmCohort::LogFolder(const std::string & out)
{
  return (fs::path(out) / "slurm").string();
}

bool
SlurmCohort::ProgramAvailable(const std::string & name)
{
  // A name that contains a slash is checked directly and not searched on PATH.
  if (name.find('/') != std::string::npos)
  {
    return access(name.c_str(), X_OK) == 0;
  }
  const char * path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
  {
    // An empty PATH entry stands for the current directory.
    const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    struct stat info = {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
    {
      return true;
    }
  }
  return false;
}

SlurmCohort::Submission
SlurmCohort::Submit(const Request & request)
{
  if (!ProgramAvailable("sbatch"))
  {
    throw std::runtime_error(
      "sbatch not found: --slurm needs Slurm's client commands (sbatch, squeue, scancel) on PATH");
  }
  for (const std::string * path : { &request.program, &request.cases, &request.out })
  {
    // Relative paths would be resolved in the job's working directory (--chdir=out) on the compute
    // node, not where the caller stood.
    if (!fs::path(*path).is_absolute())
    {
      throw std::runtime_error("a cohort on Slurm needs absolute paths, not '" + *path + "'");
    }
  }
  if (request.caseCount == 0)
  {
    throw std::runtime_error("the cohort has no case to submit");
  }

  // sbatch's own refusal of a too large array does not say which limit the
  // cohort broke, so the limit is checked here first.
  const std::size_t maxArraySize = MaxArraySize();
  // Indexes run from 0 to caseCount - 1. Example: with MaxArraySize 1001, 1001 cases still fit
  // (largest index 1000), while 1002 are refused.
  if (maxArraySize > 0 && request.caseCount > maxArraySize)
  {
    throw std::runtime_error("the cohort has " + std::to_string(request.caseCount) +
                             " cases, more than the cluster's largest array job (MaxArraySize " +
                             std::to_string(maxArraySize) + "); split CASES into several cohorts");
  }

  Submission submission;
  submission.logFolder = LogFolder(request.out);
  std::error_code error;
  fs::create_directories(submission.logFolder, error);
  if (error)
  {
    throw std::runtime_error("cannot create " + submission.logFolder + ": " + error.message());
  }
  const std::string statusFile = (fs::path(submission.logFolder) / "gather.status").string();
  // A stale status file from an earlier run is removed, so Wait cannot mistake it for this run's
  // result.
  fs::remove(statusFile, error);

  std::vector<std::string> caseCommand = { request.program, "cohort", request.cases, "--out", request.out };
  caseCommand.insert(caseCommand.end(), request.extraArguments.begin(), request.extraArguments.end());
  // The two commands differ only in their last flag: each case task adds "--run-case" and its task
  // index, while the gathering job adds "--gather".
  std::vector<std::string> gatherCommand = caseCommand;
  caseCommand.push_back("--run-case");
  gatherCommand.push_back("--gather");

  const std::string caseScript = (fs::path(submission.logFolder) / "case.sbatch").string();
  const std::string gatherScript = (fs::path(submission.logFolder) / "gather.sbatch").string();
  WriteFileAtomically(caseScript, BatchScript(caseCommand, true, request.virtualDisplay, ""), 0755);
  WriteFileAtomically(gatherScript, BatchScript(gatherCommand, false, request.virtualDisplay, statusFile), 0755);

  std::vector<std::string> common = { "--parsable", "--chdir=" + request.out };
  if (!request.partition.empty())
  {
    common.push_back("--partition=" + request.partition);
  }
  if (request.memoryPerCaseMb > 0)
  {
    common.push_back("--mem=" + std::to_string(request.memoryPerCaseMb));
  }
  if (request.minutesPerCase > 0)
  {
    common.push_back("--time=" + std::to_string(request.minutesPerCase));
  }
  const std::string logs = EscapeFileNamePattern(submission.logFolder);

  std::vector<std::string> array = { "sbatch" };
  array.insert(array.end(), common.begin(), common.end());
  array.insert(array.end(),
               { "--job-name=vemohx-cohort",
                 "--array=0-" + std::to_string(request.caseCount - 1),
                 "--output=" + logs + "/case-%A_%a.out",
                 caseScript });
  submission.arrayJob = SubmitJob(array);

  std::vector<std::string> gather = { "sbatch" };
  gather.insert(gather.end(), common.begin(), common.end());
  gather.insert(gather.end(),
                { "--job-name=vemohx-gather",
                  "--dependency=afterany:" + submission.arrayJob,
                  "--output=" + logs + "/gather-%j.out",
                  gatherScript });
  try
  {
    submission.gatherJob = SubmitJob(gather);
  }
  catch (...)
  {
    // If the gathering job cannot be submitted, the array is cancelled so that no cases run
    // without a gatherer, and the error is passed on.
    RunProgram({ "scancel", submission.arrayJob });
    throw;
  }
  return submission;
}

bool
SlurmCohort::Cancel(const Submission & submission)
{
  std::vector<std::string> command = { "scancel" };
  for (const std::string * job : { &submission.arrayJob, &submission.gatherJob })
  {
    if (!job->empty())
    {
      command.push_back(*job);
    }
  }
  // Returns false when there is no id to cancel or scancel fails.
  return command.size() > 1 && RunProgram(command).exitStatus == 0;
}

int
SlurmCohort::Wait(const Request & request,
                  const Submission & submission,
                  const CaseStateFunction & caseState,
                  const ProgressFunction & progress,
                  double pollSeconds)
{
  const SignalCatcher signals;
  const auto start = std::chrono::steady_clock::now();
  // Polling is never faster than every 0.05 s.
  const auto poll = std::chrono::duration<double>(std::max(0.05, pollSeconds));
  // squeue may fail for a while (a controller restarting); a long outage ends the wait.
  const auto outageLimit = std::chrono::minutes(10);
  auto lastGoodLook = start;

  auto interrupted = [&]()
  {
    const int signal = signals.Caught();
    if (signal == 0)
    {
      return;
    }
    const bool cancelled = Cancel(submission);
    throw Interrupted(std::string(signal == SIGINT ? "interrupted" : "terminated") + "; jobs " + submission.arrayJob +
                      " and " + submission.gatherJob +
                      (cancelled ? " cancelled" : " may still run: scancel failed, run scancel yourself"));
  };

  while (true)
  {
    // Signals are checked on both sides of the squeue call, which may take a while.
    interrupted();
    const QueueLook look = LookAtQueue(submission);
    interrupted();
    const auto now = std::chrono::steady_clock::now();
    if (!look.ok)
    {
      // Failed looks are tolerated until ten minutes pass without a good one.
      if (now - lastGoodLook > outageLimit)
      {
        throw std::runtime_error("squeue keeps failing (" + look.problem + "); jobs " + submission.arrayJob + " and " +
                                 submission.gatherJob + " may still run");
      }
    }
    else
    {
      lastGoodLook = now;
      Progress state;
      state.total = request.caseCount;
      state.running = look.running;
      state.pending = look.pending;
      state.gathering = look.gatherRunning;
      for (std::size_t i = 0; caseState && i < request.caseCount; ++i)
      {
        // Every case with any result counts as done, and failed cases are counted among the done
        // ones as well.
        const CaseState result = caseState(i);
        state.done += result != CaseState::NoResult ? 1 : 0;
        state.failed += result == CaseState::Failed ? 1 : 0;
      }
      const double elapsed = std::chrono::duration<double>(now - start).count();
      if (state.done > 0 && state.done < state.total)
      {
        // Example: 600 s elapsed with 3 of 10 done gives 600 / 3 × 7 = 1400 s left.
        state.secondsLeft = elapsed / static_cast<double>(state.done) * static_cast<double>(state.total - state.done);
      }
      else if (state.done >= state.total)
      {
        state.secondsLeft = 0.0;
      }
      if (progress)
      {
        progress(state);
      }
      // The wait ends once the gathering job has left the queue, whether it finished or was
      // cancelled.
      if (!look.gatherQueued)
      {
        break;
      }
    }
    // Short sleeps, so that a signal is answered at once.
    const auto wakeUp = std::chrono::steady_clock::now() + poll;
    while (std::chrono::steady_clock::now() < wakeUp && signals.Caught() == 0)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // The gathering job has left the queue; its status file may take a moment
  // to show on a network file system.
  const std::string statusFile = (fs::path(submission.logFolder) / "gather.status").string();
  // Up to 50 attempts 200 ms apart give the file about 10 s to appear.
  for (int attempt = 0; attempt < 50; ++attempt)
  {
    std::ifstream file(statusFile);
    int status = 0;
    if (file >> status)
    {
      return status;
    }
    interrupted();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  throw std::runtime_error("the gathering job " + submission.gatherJob + " ended without a result; see " +
                           submission.logFolder + "/gather-" + submission.gatherJob + ".out");
}

int
SlurmCohort::Run(const Request & request,
                 bool wait,
                 const CaseStateFunction & caseState,
                 std::ostream & out,
                 const ProgressFunction & progress)
{
  // Ctrl-C while submitting cancels what was submitted, once it is.
  const SignalCatcher signals;
  const Submission submission = Submit(request);
  out << FollowText(request, submission) << std::flush;
  if (wait || signals.Caught() != 0)
  {
    // Wait() cancels at once for a signal already caught.
    return Wait(request, submission, caseState, progress);
  }
  // Without waiting, the caller gets 0 only for a successful submission; the cohort's own status
  // is left to "gather.status".
  return 0;
}

std::string
SlurmCohort::FollowText(const Request & request, const Submission & submission)
{
  std::ostringstream text;
  text << "submitted array job " << submission.arrayJob << " (" << request.caseCount
       << (request.caseCount == 1 ? " case" : " cases") << ") and gathering job " << submission.gatherJob << "\n"
       << "follow:  squeue --jobs=" << submission.arrayJob << "," << submission.gatherJob << "\n"
       << "cancel:  scancel " << submission.arrayJob << " " << submission.gatherJob << "\n"
       << "logs:    " << submission.logFolder << "/\n"
       << "results: " << (fs::path(request.out) / "cohort.csv").string() << " when job " << submission.gatherJob
       << " has ended (exit status in " << submission.logFolder << "/gather.status)\n";
  return text.str();
}

std::string
SlurmCohort::ProgressLine(const Progress & progress)
{
  std::ostringstream line;
  line << progress.done << "/" << progress.total << " done, " << progress.failed << " failed, " << progress.running
       << " running, " << progress.pending << " pending";
  // While gathering, no time estimate is shown.
  if (progress.gathering)
  {
    line << ", gathering";
  }
  else if (progress.secondsLeft >= 0.0 && progress.done < progress.total)
  {
    const long seconds = std::lround(progress.secondsLeft);
    char left[32];
    // Minutes and seconds. Example: 1400 s gives "23:20".
    std::snprintf(left, sizeof(left), "%ld:%02ld", seconds / 60, seconds % 60);
    line << ", about " << left << " left";
  }
  return line.str();
}
} // namespace vemo
