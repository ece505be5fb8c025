// vemohx cohort --slurm on the one-node cluster of scripts/slurm-local:
// small phantom cases and a broken one, in folders whose names hold spaces,
// quotes and '$', give the same cohort.csv as the local run; Ctrl-C while
// waiting cancels the jobs; --no-wait leaves them queued; without sbatch the
// command refuses. Skips, saying why, only where the daemons cannot start.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vemoCsvRows.h"
#include "vemoRunVemohx.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

std::string
Quoted(const std::string & text)
{
  std::string quoted = "'";
  for (const char c : text)
  {
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

std::string
ReadText(const fs::path & path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/** A shell command's standard output and exit status. */
std::pair<int, std::string>
Shell(const std::string & command)
{
  std::string out;
  FILE * pipe = popen(command.c_str(), "r");
  if (!pipe)
  {
    return { -1, out };
  }
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
  {
    out.append(buffer, n);
  }
  const int status = pclose(pipe);
  return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, out };
}

/** The rows of a CSV file (RFC 4180 quoting) by the value of their first column. */
std::map<std::string, std::vector<std::string>>
CsvRowsByFirstColumn(const fs::path & path, std::vector<std::string> * header)
{
  const std::string text = ReadText(path);
  const std::vector<std::vector<std::string>> rows = CsvRows(text);
  std::map<std::string, std::vector<std::string>> byCase;
  for (std::size_t i = 0; i < rows.size(); ++i)
  {
    if (i == 0)
    {
      if (header)
      {
        *header = rows[i];
      }
      continue;
    }
    if (!rows[i].empty())
    {
      byCase[rows[i][0]] = rows[i];
    }
  }
  return byCase;
}

/** The cluster's settings for the clients the test and vemohx run. */
struct Cluster
{
  std::string folder;
  std::string conf;
  std::string environment; ///< "SLURM_CONF=..." for a shell command
};

class SlurmCohortCommand : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    const char * folder = std::getenv("VEMO_SLURM_DIR");
    s_Cluster.folder = folder && *folder ? folder : "/tmp/vemo-slurm";
    s_Cluster.conf = s_Cluster.folder + "/slurm.conf";
    s_Cluster.environment = "SLURM_CONF=" + Quoted(s_Cluster.conf);
    // Idempotent: under CTest the fixture has started it already.
    const auto [status, out] =
      Shell(Quoted(std::string(VEMO_SOURCE_DIR) + "/scripts/slurm-local") + " start 2>&1 </dev/null");
    if (status != 0)
    {
      s_SkipReason = "the local Slurm cluster's daemons cannot start here: " + out;
      return;
    }
    s_StartedHere = out.find("already running") == std::string::npos;

    // The cases: small phantoms and a case whose liver is not an image, in a
    // folder whose name a shell would expand.
    s_Root = fs::temp_directory_path() / ("vemo_slurm_cohort_" + std::to_string(getpid()));
    fs::remove_all(s_Root);
    s_Cases = s_Root / "my cases $HOME 'q'";
    for (int seed = 1; seed <= 3; ++seed)
    {
      const fs::path folder = s_Cases / ("phantom " + std::to_string(seed));
      fs::create_directories(folder);
      const VemohxOutcome made =
        RunVemohx({ "phantom", "--out", folder.string(), "--seed", std::to_string(seed), "--size", "small" }, s_Root);
      ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    fs::create_directories(s_Cases / "broken");
    std::ofstream(s_Cases / "broken" / "liver.nii.gz") << "not an image";
  }

  static void
  TearDownTestSuite()
  {
    std::error_code ignored;
    if (!s_Root.empty())
    {
      fs::remove_all(s_Root, ignored);
    }
    if (s_StartedHere)
    {
      Shell(Quoted(std::string(VEMO_SOURCE_DIR) + "/scripts/slurm-local") + " stop >/dev/null 2>&1");
    }
  }

  void
  SetUp() override
  {
    if (!s_SkipReason.empty())
    {
      GTEST_SKIP() << s_SkipReason;
    }
  }

  /** Job ids the command printed ("submitted array job A ... gathering job G"). */
  static std::pair<std::string, std::string>
  JobIds(const std::string & out)
  {
    std::smatch match;
    if (std::regex_search(out, match, std::regex("array job ([0-9]+).*gathering job ([0-9]+)")))
    {
      return { match[1], match[2] };
    }
    return {};
  }

  /** squeue's lines for the jobs (empty: none of them is queued any more). */
  static std::string
  Queued(const std::string & arrayJob, const std::string & gatherJob)
  {
    return Shell(s_Cluster.environment + " squeue --noheader --array --jobs=" + arrayJob + "," + gatherJob +
                 " --format=%i 2>/dev/null")
      .second;
  }

  /** Waits up to `seconds` until none of the jobs is queued. */
  static bool
  LeftTheQueue(const std::string & arrayJob, const std::string & gatherJob, double seconds)
  {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
    {
      if (Queued(arrayJob, gatherJob).empty())
      {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return Queued(arrayJob, gatherJob).empty();
  }

  static Cluster s_Cluster;
  static std::string s_SkipReason;
  static bool s_StartedHere;
  static fs::path s_Root;
  static fs::path s_Cases;
};

Cluster SlurmCohortCommand::s_Cluster;
std::string SlurmCohortCommand::s_SkipReason;
bool SlurmCohortCommand::s_StartedHere = false;
fs::path SlurmCohortCommand::s_Root;
fs::path SlurmCohortCommand::s_Cases;

TEST_F(SlurmCohortCommand, RunsTheCasesAsSlurmJobsWithTheResultsOfALocalRun)
{
  // The figures do not depend on the pictures: the local run leaves them out
  // to save time, the jobs draw theirs.
  const fs::path localOut = s_Root / "local out";
  const VemohxOutcome local =
    RunVemohx({ "cohort", s_Cases.string(), "--out", localOut.string(), "--jobs", "2", "--no-pictures" }, s_Root);
  EXPECT_EQ(local.exitStatus, 1) << "a case failed\n" << local.err;

  const fs::path slurmOut = s_Root / "slurm out \"$x\" `y` 100%";
  const VemohxOutcome slurm = RunVemohx({ "cohort",
                                          s_Cases.string(),
                                          "--out",
                                          slurmOut.string(),
                                          "--slurm",
                                          "--mem-per-case",
                                          "1500",
                                          "--time-per-case",
                                          "10" },
                                        s_Root,
                                        s_Cluster.environment);
  EXPECT_EQ(slurm.exitStatus, 1) << "the gathering job's status: a case failed\n" << slurm.out << slurm.err;
  // The progress lines (not a terminal: one per change) end with every case done.
  EXPECT_NE(slurm.err.find("4/4 done, 1 failed, 0 running, 0 pending"), std::string::npos) << slurm.err;

  // The same rows, figures and statuses as the local run.
  std::vector<std::string> localHeader;
  std::vector<std::string> slurmHeader;
  const auto localRows = CsvRowsByFirstColumn(localOut / "cohort.csv", &localHeader);
  const auto slurmRows = CsvRowsByFirstColumn(slurmOut / "cohort.csv", &slurmHeader);
  EXPECT_EQ(slurmHeader, localHeader);
  ASSERT_EQ(localRows.size(), 4u);
  EXPECT_EQ(slurmRows, localRows);
  ASSERT_EQ(slurmRows.count("broken"), 1u);
  EXPECT_EQ(slurmRows.at("broken").at(1), "failed");
  for (const char * name : { "phantom 1", "phantom 2", "phantom 3" })
  {
    ASSERT_EQ(slurmRows.count(name), 1u) << name;
    EXPECT_EQ(slurmRows.at(name).at(1), "ok") << name;
    // Drawn in the job, under its own virtual display.
    EXPECT_TRUE(fs::exists(slurmOut / name / "screenshots" / "anatomy_anterior.png")) << name;
  }

  // Through Slurm: the job ids it printed, one log per array task and the
  // gathering job's log, all in OUT/slurm; the jobs have left the queue.
  const auto [arrayJob, gatherJob] = JobIds(slurm.out);
  ASSERT_FALSE(arrayJob.empty()) << slurm.out;
  // Task i planned case i of the sorted cases and said so in its log.
  const std::vector<std::string> sorted = { "broken", "phantom 1", "phantom 2", "phantom 3" };
  for (std::size_t task = 0; task < sorted.size(); ++task)
  {
    const fs::path log = slurmOut / "slurm" / ("case-" + arrayJob + "_" + std::to_string(task) + ".out");
    EXPECT_NE(ReadText(log).find(sorted[task] + ": "), std::string::npos) << log << ":\n" << ReadText(log);
  }
  EXPECT_TRUE(fs::exists(slurmOut / "slurm" / ("gather-" + gatherJob + ".out")));
  EXPECT_EQ(ReadText(slurmOut / "slurm" / "gather.status"), "1\n");
  EXPECT_EQ(Queued(arrayJob, gatherJob), "");
  // Nothing the shell would have made of the folder names.
  EXPECT_FALSE(fs::exists(s_Root / "slurm out") || fs::exists(s_Root / "my cases"));
}

TEST_F(SlurmCohortCommand, CtrlCOrTerminationWhileWaitingCancelsTheCohortsJobs)
{
  const std::vector<std::pair<int, std::string>> signals = { { SIGINT, "interrupted" }, { SIGTERM, "terminated" } };
  for (const auto & [signal, word] : signals)
  {
    SCOPED_TRACE(word);
    const fs::path out = s_Root / (word + " out");
    fs::create_directories(out);
    const fs::path stdoutFile = s_Root / (word + ".stdout");
    const fs::path stderrFile = s_Root / (word + ".stderr");
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0)
    {
      setenv("SLURM_CONF", s_Cluster.conf.c_str(), 1);
      const int outFd = open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int errFd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(outFd, STDOUT_FILENO);
      dup2(errFd, STDERR_FILENO);
      const std::string cases = s_Cases.string();
      const std::string outPath = out.string();
      execl(VEMOHX_EXECUTABLE,
            VEMOHX_EXECUTABLE,
            "cohort",
            cases.c_str(),
            "--out",
            outPath.c_str(),
            "--slurm",
            "--mem-per-case",
            "1500",
            static_cast<char *>(nullptr));
      _exit(127);
    }

    // The signal comes once the jobs are submitted.
    std::pair<std::string, std::string> jobs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (jobs.first.empty() && std::chrono::steady_clock::now() < deadline)
    {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      jobs = JobIds(ReadText(stdoutFile));
    }
    const bool submitted = !jobs.first.empty();
    if (submitted)
    {
      EXPECT_NE(Queued(jobs.first, jobs.second), "") << "the jobs are queued before the signal";
    }
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(submitted) << ReadText(stdoutFile) << ReadText(stderrFile);

    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of cancelling";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadText(stderrFile);
    EXPECT_NE(err.find("vemohx: error: " + word + "; jobs " + jobs.first + " and " + jobs.second + " cancelled"),
              std::string::npos)
      << err;
    EXPECT_TRUE(LeftTheQueue(jobs.first, jobs.second, 20.0)) << Queued(jobs.first, jobs.second);
    EXPECT_FALSE(fs::exists(out / "cohort.csv")) << "the gathering job never ran";
  }
}

TEST_F(SlurmCohortCommand, NoWaitPrintsTheJobsAndLeavesThemQueued)
{
  const fs::path out = s_Root / "no wait out";
  const VemohxOutcome outcome =
    RunVemohx({ "cohort", s_Cases.string(), "--out", out.string(), "--slurm", "--no-wait", "--mem-per-case", "1500" },
              s_Root,
              s_Cluster.environment);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  const auto [arrayJob, gatherJob] = JobIds(outcome.out);
  ASSERT_FALSE(arrayJob.empty()) << outcome.out;
  EXPECT_NE(outcome.out.find("squeue --jobs=" + arrayJob + "," + gatherJob), std::string::npos) << outcome.out;
  EXPECT_NE(Queued(arrayJob, gatherJob), "");

  Shell(s_Cluster.environment + " scancel " + arrayJob + " " + gatherJob);
  EXPECT_TRUE(LeftTheQueue(arrayJob, gatherJob, 20.0));
}

TEST(SlurmCohortWithoutSlurm, RefusesWithoutSbatch)
{
  const fs::path folder = fs::temp_directory_path() / ("vemo_slurm_missing_" + std::to_string(getpid()));
  fs::create_directories(folder / "cases" / "one");
  const VemohxOutcome outcome =
    RunVemohx({ "cohort", "cases", "--out", "out", "--slurm" }, folder, "PATH=" + Quoted((folder / "bin").string()));
  EXPECT_EQ(outcome.exitStatus, 1);
  EXPECT_NE(outcome.err.find("vemohx: error: sbatch not found"), std::string::npos) << outcome.err;
  fs::remove_all(folder);
}
} // namespace
} // namespace vemo
