#ifndef vemoSlurmCohort_h
#define vemoSlurmCohort_h

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemo
{
/** A cohort run as jobs on a Slurm cluster: one array job whose task i plans
 * case i (`PROGRAM cohort CASES --out OUT --run-case i`), and a gathering job
 * that starts when every task has ended, however it ended
 * (`--dependency=afterany:`), and writes the cohort's tables
 * (`PROGRAM cohort CASES --out OUT --gather`).
 *
 * Takes a Request: the absolute path of the program, absolute CASES and OUT
 * folders (both on a file system every node sees at the same path), the
 * number of cases and what each task may use. Submit() writes the two batch
 * scripts into OUT/slurm/ (every path single-quoted, so spaces, quotes, `$`
 * or back quotes in a folder name are plain characters) and calls sbatch
 * with an argument vector, no shell; the jobs' output goes to OUT/slurm/.
 * Tasks that draw run under their own virtual display (xvfb-run -a, on a
 * node that has it); DISPLAY is never taken over from the submitting shell.
 *
 * Wait() polls squeue and the cases' results, reports progress, and gives
 * the gathering job's exit status (it writes OUT/slurm/gather.status; a
 * gathering job that ended without writing it, cancelled for instance,
 * counts as a failure). SIGINT or SIGTERM while waiting cancels both jobs
 * with scancel and throws Interrupted.
 *
 * Refuses (std::runtime_error, a message for the user): missing sbatch,
 * relative paths, an empty cohort, and an sbatch that fails or prints no job
 * id (its own words in the message). */
class SlurmCohort
{
public:
  struct Request
  {
    /** Absolute path of the program the jobs run (the running vemohx). */
    std::string program;
    /** Absolute CASES and OUT folders. */
    std::string cases;
    std::string out;
    /** Number of cases; task i plans case i of the sorted case list. */
    std::size_t caseCount = 0;
    /** Put after the command line of every task and of the gathering job,
     * e.g. "--force". */
    std::vector<std::string> extraArguments;
    /** sbatch --partition; empty: the cluster's default partition. */
    std::string partition;
    /** sbatch --mem per task, in MB (0: the cluster's default). */
    unsigned int memoryPerCaseMb = 4096;
    /** sbatch --time per task, in minutes (0: the partition's limit). */
    unsigned int minutesPerCase = 30;
    /** Runs the jobs under xvfb-run -a where the node has it. */
    bool virtualDisplay = true;
  };

  /** The job ids of a submitted cohort, and where its logs are. */
  struct Submission
  {
    std::string arrayJob;
    std::string gatherJob;
    std::string logFolder;
  };

  /** What the cases' result files say about case i. */
  enum class CaseState
  {
    NoResult,
    Done,
    Failed
  };
  using CaseStateFunction = std::function<CaseState(std::size_t index)>;

  /** One look at the cohort while it runs. */
  struct Progress
  {
    std::size_t total = 0;
    std::size_t done = 0; ///< cases with a result, failed ones included
    std::size_t failed = 0;
    std::size_t running = 0;
    std::size_t pending = 0;
    bool gathering = false;
    /** Estimated seconds until every case is done; negative until known. */
    double secondsLeft = -1.0;
  };
  using ProgressFunction = std::function<void(const Progress &)>;

  /** Thrown by Wait() after a signal has cancelled the cohort's jobs. */
  class Interrupted : public std::runtime_error
  {
  public:
    explicit Interrupted(const std::string & message)
      : std::runtime_error(message)
    {
    }
  };

  /** The batch script that runs `command` (arguments quoted for bash); with
   * `appendTaskId` the array task's index ($SLURM_ARRAY_TASK_ID) is its last
   * argument. With `virtualDisplay` the command runs under xvfb-run -a when
   * the node has it. Image filters get as many threads as the job has CPUs
   * ($SLURM_CPUS_ON_NODE). With a `statusFile`, the command's exit status is
   * written there (under a temporary name, then renamed). The script exits
   * with the command's status. */
  static std::string
  BatchScript(const std::vector<std::string> & command,
              bool appendTaskId,
              bool virtualDisplay,
              const std::string & statusFile);

  /** A word for bash that stands for `text` exactly. */
  static std::string
  QuoteForShell(const std::string & text);

  /** `path` with every '%' doubled, for sbatch's file name patterns. */
  static std::string
  EscapeFileNamePattern(const std::string & path);

  /** Where the logs and scripts of a cohort run on Slurm go: OUT/slurm. */
  static std::string
  LogFolder(const std::string & out);

  /** Whether a program of that name is on PATH (or is an executable path). */
  static bool
  ProgramAvailable(const std::string & name);

  /** Writes the scripts and submits both jobs. */
  static Submission
  Submit(const Request & request);

  /** Waits until the gathering job has ended; its exit status. `caseState`
   * tells which cases have a result, `progress` gets a look every poll
   * (about every `pollSeconds`). */
  static int
  Wait(const Request & request,
       const Submission & submission,
       const CaseStateFunction & caseState,
       const ProgressFunction & progress,
       double pollSeconds = 2.0);

  /** Cancels both jobs (scancel); true when scancel succeeded. */
  static bool
  Cancel(const Submission & submission);

  /** What `vemohx cohort --slurm` does, as one call: submits, prints the job
   * ids and how to follow them to `out`; without `wait` returns 0 there.
   * Else waits (see Wait()) and gives the gathering job's exit status. */
  static int
  Run(const Request & request,
      bool wait,
      const CaseStateFunction & caseState,
      std::ostream & out,
      const ProgressFunction & progress);

  /** A few lines: the job ids, how to follow them and where the logs go. */
  static std::string
  FollowText(const Request & request, const Submission & submission);

  /** One progress line, e.g. "3/6 done, 1 failed, 2 running, 1 pending,
   * about 0:42 left". */
  static std::string
  ProgressLine(const Progress & progress);
};
} // namespace vemo

#endif
