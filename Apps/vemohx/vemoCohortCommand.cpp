/*
 * Implements `vemohx cohort` in one of four modes chosen in Run. --gather only tabulates existing
 * results. --slurm submits the cases through SlurmCohort. --run-case plans a single case in this
 * process through CohortCaseRun. Otherwise CohortLocalRun starts this same program for the cases,
 * N at a time, and the results are gathered afterwards. The child processes get the cohort
 * arguments plus CaseArguments, so the margin, picture and force settings reach every case.
 * ProgressLine turns the progress callbacks of SlurmCohort and CohortLocalRun into a line on
 * standard error.
 */
#include "vemoCohortCommand.h"

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>

#include <unistd.h>

#include "vemoCohortCaseRun.h"
#include "vemoCohortCases.h"
#include "vemoCohortLocalRun.h"
#include "vemoCohortTables.h"
#include "vemoCommandLine.h"
#include "vemoRenderCommand.h"
#include "vemoSlurmCohort.h"

namespace vemo
{
namespace
{
// The case names in the order of cases, which is the order the index of --run-case counts in.
std::vector<std::string>
NamesOf(const std::vector<CohortCases::Case> & cases)
{
  std::vector<std::string> names;
  for (const auto & item : cases)
  {
    names.push_back(item.name);
  }
  return names;
}

/** The progress line on standard error: rewritten in place on a terminal,
 * else a line whenever it changes. */
class ProgressLine
{
public:
  // On a terminal, the new line follows a carriage return and is padded with spaces to the length
  // of the line shown before, so a shorter line leaves no trace of a longer one. For example,
  // after 40 characters a 35-character line gets 5 spaces.
  void
  Show(const SlurmCohort::Progress & progress)
  {
    const std::string line = SlurmCohort::ProgressLine(progress);
    if (m_Live)
    {
      std::cerr << "\r" << line << std::string(m_Shown.size() > line.size() ? m_Shown.size() - line.size() : 0, ' ')
                << std::flush;
    }
    else
    {
      // A line when the counts change, not for every new estimate of the time left.
      const std::string counts = line.substr(0, line.find(", about"));
      // When ", about" is absent, find returns npos and substr keeps the whole line. Because
      // m_Counts starts empty, the first call prints unless its counts are empty.
      if (counts != m_Counts)
      {
        std::cerr << line << "\n" << std::flush;
      }
      // This is updated on every call, so each printed line is compared with the counts of the
      // call just before it.
      m_Counts = counts;
    }
    // The last line is kept both for padding the next rewrite and for End to know that something
    // was shown.
    m_Shown = line;
  }
  void
  End()
  {
    // The newline is written only on a terminal, where the rewritten line has none; off a
    // terminal, each printed line already ends in one.
    if (m_Live && !m_Shown.empty())
    {
      std::cerr << "\n" << std::flush;
    }
  }

private:
  // Whether standard error is a terminal is decided once, when the object is made.
  bool m_Live = isatty(STDERR_FILENO) != 0;
  std::string m_Shown;
  std::string m_Counts;
};

/** The arguments every case's process gets besides CASES, OUT and its index. */
std::vector<std::string>
CaseArguments(const CasePlan::Options & options, bool force)
{
  // The "%.17g" format prints enough significant digits for a double to read back unchanged, so
  // each case's process parses exactly this margin.
  char margin[64];
  std::snprintf(margin, sizeof(margin), "%.17g", options.marginMm);
  std::vector<std::string> arguments = { "--margin-mm", margin };
  if (!options.draw)
  {
    arguments.push_back("--no-pictures");
  }
  if (force)
  {
    arguments.push_back("--force");
  }
  return arguments;
}

std::string
SelfPath()
{
  // readlink does not add a terminating zero. The buffer starts zero-filled and one byte is held
  // back, so data() always ends in one; a path of 4095 bytes or more is cut short. When readlink
  // fails (-1) or returns 0, the bare name "vemohx" is used.
  std::vector<char> self(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", self.data(), self.size() - 1);
  return length > 0 ? std::string(self.data()) : std::string("vemohx");
}

/** The cohort as jobs of a Slurm cluster (SlurmCohort): waits and shows the
 * progress unless --no-wait; the gathering job's exit status. */
int
RunOnSlurm(const CommandLine & line,
           const std::vector<CohortCases::Case> & found,
           const std::string & cases,
           const std::string & directory,
           const CasePlan::Options & options,
           std::ostream & out)
{
  // An empty cohort is refused before anything is submitted.
  if (found.empty())
  {
    throw std::runtime_error(cases + ": no cases");
  }
  SlurmCohort::Request request;
  request.program = SelfPath();
  // The paths are made absolute and normalized, so what the jobs receive does not depend on this
  // process's working directory.
  request.cases = std::filesystem::absolute(cases).lexically_normal().string();
  request.out = std::filesystem::absolute(directory).lexically_normal().string();
  request.caseCount = found.size();
  request.extraArguments = CaseArguments(options, line.Has("--force"));
  // The partition is left empty when it is not given. When the memory and time options are absent,
  // the request keeps its own defaults.
  request.partition = line.Has("--partition") ? line.Get("--partition") : "";
  if (line.Has("--mem-per-case"))
  {
    // The memory is accepted from 1 to 2^24 MB, and the time below from 1 to 2^20 minutes.
    request.memoryPerCaseMb =
      static_cast<unsigned int>(CommandLine::ToInteger("--mem-per-case", line.Get("--mem-per-case"), 1, 1 << 24));
  }
  if (line.Has("--time-per-case"))
  {
    request.minutesPerCase =
      static_cast<unsigned int>(CommandLine::ToInteger("--time-per-case", line.Get("--time-per-case"), 1, 1 << 20));
  }

  // A result counts once it is this run's: with --force, results older than
  // the submission are last run's.
  const auto submitted = std::filesystem::file_time_type::clock::now();
  const bool force = line.Has("--force");
  // Gives one case's state from its result on disk. The same check serves both the progress and
  // the summary after waiting.
  const auto caseState = [&](std::size_t index)
  {
    const std::string & name = found[index].name;
    std::error_code error;
    // When the result file is missing, the error_code form of last_write_time sets error and
    // returns file_time_type::min(), which is earlier than submitted. So with --force a missing
    // file gives NoResult without being read.
    if (force && std::filesystem::last_write_time(CohortCaseRun::ResultFile(request.out, name), error) < submitted)
    {
      return SlurmCohort::CaseState::NoResult;
    }
    const auto record = CohortCaseRun::Read(request.out, name);
    if (!record)
    {
      return SlurmCohort::CaseState::NoResult;
    }
    // A record that exists counts as Done only when Ok holds; otherwise the case counts as Failed.
    return record->Ok() ? SlurmCohort::CaseState::Done : SlurmCohort::CaseState::Failed;
  };

  ProgressLine progress;
  int status = 1;
  // The progress line is ended before the exception propagates, so the message printed for it
  // starts on a line of its own.
  try
  {
    status = SlurmCohort::Run(request,
                              !line.Has("--no-wait"),
                              caseState,
                              out,
                              [&](const SlurmCohort::Progress & state) { progress.Show(state); });
  }
  catch (...)
  {
    progress.End();
    throw;
  }
  progress.End();
  // With --no-wait, the jobs have only been submitted and the results do not exist yet, so no
  // summary is printed.
  if (!line.Has("--no-wait"))
  {
    std::size_t failed = 0;
    for (std::size_t i = 0; i < found.size(); ++i)
    {
      // Every state other than Done counts as failed, including a case with no result.
      failed += caseState(i) == SlurmCohort::CaseState::Done ? 0 : 1;
    }
    out << found.size() << " cases, " << found.size() - failed << " planned, " << failed << " failed\n"
        << "Written to " << request.out << ": cohort.csv, timings.csv, cohort.html (logs in " << request.out
        << "/slurm)\n";
  }
  // The exit status is SlurmCohort::Run's result, not the count of failed cases found above.
  return status;
}

// CohortTables::Write returns the number of failed cases. The exit status is 1 when there is at
// least one, for example 10 cases with 2 failed prints "8 planned" and returns 1. Used by --gather
// and after a local run.
int
Gather(const std::vector<CohortCases::Case> & cases, const std::string & directory, std::ostream & out)
{
  const std::size_t failed = CohortTables::Write(NamesOf(cases), directory);
  out << cases.size() << " cases, " << cases.size() - failed << " planned, " << failed << " failed\n"
      << "Written to " << directory << ": cohort.csv, timings.csv, cohort.html\n";
  return failed > 0 ? 1 : 0;
}
} // namespace

const char *
CohortCommand::Summary()
{
  return "plan every case of a cohort, in parallel, and tabulate them";
}

void
CohortCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx cohort CASES --out OUT [--jobs N] [--force] [--margin-mm MM] [--no-pictures]\n"
         "                     [--slurm [--no-wait] [--partition P] [--mem-per-case MB] [--time-per-case MIN]]\n"
         "\n"
         "Plans every case as the demo does: trees from vessel masks, supply areas, the\n"
         "safety margin (--margin-mm, default 10), the Couinaud, resection-status and\n"
         "(with landmarks) curved-cut proposals, their volumetry and functional\n"
         "remnants, the scene, screenshots and report (not with --no-pictures).\n"
         "\n"
         "CASES is a folder with one folder per case, whose files are found by name in\n"
         "any format the host reads: liver, tumor or tumour, portal, hepatic (a vessel\n"
         "tree, or a vessel mask such as portal_mask.nii.gz; a tree wins), and optional\n"
         "ct and landmarks. Or CASES is a manifest CSV with a header naming the columns\n"
         "case, liver, tumour, portal, hepatic, ct, landmarks (and ROLE_mask), one row\n"
         "per case; relative paths are taken from the manifest's folder. A case missing\n"
         "a role runs the steps it can and says which it skipped.\n"
         "\n"
         "Each case runs in a process of its own, N at a time (--jobs, default the\n"
         "number of cores), with a progress line on standard error. OUT/CASE holds a\n"
         "case's files and result.json; OUT/cohort.csv one row of figures per case,\n"
         "OUT/timings.csv the time of each step, OUT/cohort.html the table with plots,\n"
         "OUT/logs/CASE.log each case's output. A case whose input files and options\n"
         "did not change since its last run is not planned again; --force plans all.\n"
         "Exit status 1 when any case failed.\n"
         "\n"
         "For batch systems: --run-case INDEX plans case INDEX only (0-based, cases\n"
         "sorted by name), --gather writes the tables from the cases' results.\n"
         "\n"
         "--slurm runs the cases as jobs of a Slurm cluster: an array job, one task per\n"
         "case (sbatch --mem=MB from --mem-per-case, default 4096, --time=MIN from\n"
         "--time-per-case, default 30, --partition=P), and a gathering job that runs when\n"
         "every task has ended. CASES and OUT must be on a file system every node sees\n"
         "at the same path. It waits, showing the progress, and exits with the gathering\n"
         "job's status; Ctrl-C cancels the jobs. --no-wait prints the job ids and how to\n"
         "follow them, and exits. Scripts and logs go to OUT/slurm.\n";
}

int
CohortCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments,
                   { { "--out", 1 },
                     { "--jobs", 1 },
                     { "--force", 0 },
                     { "--margin-mm", 1 },
                     { "--no-pictures", 0 },
                     { "--run-case", 1 },
                     { "--gather", 0 },
                     { "--slurm", 0 },
                     { "--no-wait", 0 },
                     { "--partition", 1 },
                     { "--mem-per-case", 1 },
                     { "--time-per-case", 1 } });
  // Exactly one positional argument, CASES, is required.
  line.ExpectPositional(1, "CASES");
  const std::string cases = line.Positional()[0];
  const std::string directory = line.Require("--out");
  CasePlan::Options options;
  if (line.Has("--margin-mm"))
  {
    options.marginMm = CommandLine::ToReal("--margin-mm", line.Get("--margin-mm"));
    // The test is written negated so that NaN, which fails every comparison, is rejected along
    // with values outside 0 to 100.
    if (!(options.marginMm >= 0.0 && options.marginMm <= 100.0))
    {
      throw UsageError("option '--margin-mm' needs a number from 0 to 100, not '" + line.Get("--margin-mm") + "'");
    }
  }
  // hardware_concurrency may return 0, so at least one job is used.
  const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
  const unsigned int jobs = line.Has("--jobs")
                              ? static_cast<unsigned int>(CommandLine::ToInteger("--jobs", line.Get("--jobs"), 1, 1024))
                              : cores;
  if (line.Has("--run-case") && line.Has("--gather"))
  {
    throw UsageError("--run-case and --gather exclude each other");
  }
  // These options only shape the Slurm submission, so they need --slurm.
  for (const char * option : { "--no-wait", "--partition", "--mem-per-case", "--time-per-case" })
  {
    if (line.Has(option) && !line.Has("--slurm"))
    {
      throw UsageError(std::string("option '") + option + "' needs --slurm");
    }
  }
  if (line.Has("--slurm") && (line.Has("--run-case") || line.Has("--gather") || line.Has("--jobs")))
  {
    throw UsageError("--slurm runs the whole cohort on the cluster; it takes neither --run-case, --gather nor --jobs");
  }
  std::error_code error;
  // The folders are compared only when OUT exists. The error_code forms report a failure through
  // error instead of throwing, and equivalent then returns false, so a failure counts as two
  // different folders.
  if (std::filesystem::exists(directory, error) && std::filesystem::equivalent(cases, directory, error))
  {
    throw std::runtime_error(directory + ": the output folder is the cases' folder; choose another --out");
  }
  const auto found = CohortCases::Find(cases, directory);

  // Gathering returns before the picture and display handling, so it needs no display.
  if (line.Has("--gather"))
  {
    return Gather(found, directory, out);
  }

  // Drawing is decided only here, after --gather has returned.
  options.draw = !line.Has("--no-pictures");
  if (line.Has("--slurm"))
  {
    // Nothing is drawn here: the jobs get their own virtual displays.
    return RunOnSlurm(line, found, cases, directory, options, out);
  }
  // The display is checked once here because every case's process inherits it. Without one,
  // pictures are turned off for the whole cohort instead of failing.
  if (options.draw)
  {
    try
    {
      // Children inherit the display, virtual or not.
      RenderCommand::RequireDisplay();
    }
    catch (const RenderCommand::VirtualDisplayNeeded &)
    {
      // VirtualDisplayNeeded is caught first so that it still propagates even if it derives from
      // std::runtime_error; any other runtime_error only turns pictures off.
      throw;
    }
    catch (const std::runtime_error &)
    {
      std::cerr << "vemohx: warning: no X display and no xvfb-run: no screenshots or reports\n";
      options.draw = false;
    }
  }

  if (line.Has("--run-case"))
  {
    // The index is at least 0, so the cast to size_t keeps its value; the bound is then the number
    // of cases found.
    const long long index = CommandLine::ToInteger("--run-case", line.Get("--run-case"), 0, 1LL << 40);
    if (static_cast<std::size_t>(index) >= found.size())
    {
      throw UsageError("option '--run-case' needs a case index below " + std::to_string(found.size()) + ", not " +
                       std::to_string(index));
    }
    return CohortCaseRun::Run(found[static_cast<std::size_t>(index)], directory, options, line.Has("--force"), out);
  }

  // The empty check comes after --run-case, so an index into an empty cohort is reported as an
  // index error instead.
  if (found.empty())
  {
    throw std::runtime_error(cases + ": no cases");
  }
  CohortLocalRun::Request request;
  request.program = SelfPath();
  // Each child runs this cohort command again with the same CASES and OUT, followed by the case
  // arguments.
  request.arguments = { "cohort", cases, "--out", directory };
  const std::vector<std::string> caseArguments = CaseArguments(options, line.Has("--force"));
  request.arguments.insert(request.arguments.end(), caseArguments.begin(), caseArguments.end());
  request.caseNames = NamesOf(found);
  request.out = directory;
  request.jobs = jobs;
  ProgressLine progress;
  // Run's outcome is not checked here: failed cases show up through their results when Gather
  // reads them.
  CohortLocalRun::Run(request, [&](const SlurmCohort::Progress & state) { progress.Show(state); });
  progress.End();
  return Gather(found, directory, out);
}
} // namespace vemo
