// The batch scripts of a cohort on Slurm, run by bash as a node would run
// them (no cluster needed), and the refusals before anything is submitted.
// The cluster itself is exercised by vemohxSlurmCohortTest.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

#include "vemoSlurmCohort.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** Words a folder name may hold that a shell would otherwise act on. */
const std::vector<std::string> AwkwardWords = {
  "plain",
  "with space",
  "it's",
  "say \"hi\"",
  "$HOME",
  "${PATH}",
  "$(touch pwned-dollar)",
  "`touch pwned-backquote`",
  "a;touch pwned-semicolon",
  "*",
  "back\\slash",
  "new\nline",
  "tab\there",
  "",
  "-n",
  "100%",
  "'",
  "\"",
  "!event",
  "~",
};

// Fixture that writes a batch script into its temporary folder and runs it there with bash, so
// each test can read what the script printed or wrote.
class SlurmCohortScript : public TemporaryDirectoryTest
{
protected:
  /** Runs the script with bash in the test folder, with `environment` put
   * before it; its exit status. */
  int
  RunScript(const std::string & script, const std::string & environment = "")
  {
    // The script always goes to job.sbatch, replacing the previous one, so one test can run
    // several scripts in turn.
    WriteBytes(Path("job.sbatch"), script);
    // The environment text is put before bash as shell words, so it may be assignments such as
    // SLURM_ARRAY_TASK_ID=7 or an env call that unsets variables; stdout goes to stdout.bin.
    const std::string command = "cd '" + m_Directory.string() + "' && " + environment + " bash job.sbatch >stdout.bin";
    const int status = std::system(command.c_str());
    // A shell ended by a signal gives -1, which no exit status can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  /** The arguments printf printed, each ended by a NUL byte. */
  std::vector<std::string>
  PrintedArguments()
  {
    const std::string bytes = ReadBytes(Path("stdout.bin"));
    std::vector<std::string> words;
    std::size_t begin = 0;
    // Splits at each NUL: with printf's format %s\0 every argument ends in one, so "a\0\0b\0"
    // gives "a", "" and "b".
    for (std::size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', begin))
    {
      words.push_back(bytes.substr(begin, end - begin));
      begin = end + 1;
    }
    // Bytes after the last NUL fail the check, but the words found so far are still returned.
    EXPECT_EQ(begin, bytes.size()) << "output after the last NUL: " << bytes.substr(begin);
    return words;
  }

  void
  ExpectNothingInjected()
  {
    // Each name is the file that one of the awkward words would create in the test folder if the
    // script ran it as a command instead of passing it as text.
    for (const char * name : { "pwned-dollar", "pwned-backquote", "pwned-semicolon" })
    {
      EXPECT_FALSE(fs::exists(Path(name))) << name;
    }
  }
};

TEST_F(SlurmCohortScript, PassesEveryArgumentUnchangedAndTheArrayTaskLast)
{
  // printf with a format that ends each argument in a NUL, followed by every awkward word as its
  // own argument.
  std::vector<std::string> command = { "/usr/bin/printf", "%s\\0" };
  command.insert(command.end(), AwkwardWords.begin(), AwkwardWords.end());

  // The second argument marks an array task, the third asks for a virtual display and the empty
  // status file asks for none, as the other tests' calls show.
  ASSERT_EQ(RunScript(SlurmCohort::BatchScript(command, true, false, ""), "SLURM_ARRAY_TASK_ID=7"), 0);

  std::vector<std::string> expected = AwkwardWords;
  // The task id from the environment must come after all the words, unchanged.
  expected.push_back("7");
  EXPECT_EQ(PrintedArguments(), expected);
  ExpectNothingInjected();
}

TEST_F(SlurmCohortScript, GivesTheImageFiltersAsManyThreadsAsTheJobHasCpus)
{
  const std::string script = SlurmCohort::BatchScript(
    { "/bin/sh", "-c", "printf '%s' \"${ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS-unset}\"" }, false, false, "");
  // With SLURM_CPUS_ON_NODE=3 the command must see the thread count 3; with both variables unset
  // it must stay unset, which the ${...-unset} default prints as "unset".
  ASSERT_EQ(RunScript(script, "SLURM_CPUS_ON_NODE=3"), 0);
  EXPECT_EQ(ReadBytes(Path("stdout.bin")), "3");
  ASSERT_EQ(RunScript(script, "env -u SLURM_CPUS_ON_NODE -u ITK_GLOBAL_DEFAULT_NUMBER_OF_THREADS"), 0);
  EXPECT_EQ(ReadBytes(Path("stdout.bin")), "unset");
}

TEST_F(SlurmCohortScript, RefusesToRunAsATaskOutsideAnArray)
{
  const std::string script = SlurmCohort::BatchScript({ "/bin/true" }, true, false, "");
  // Any nonzero status passes: the script only has to stop when SLURM_ARRAY_TASK_ID is absent.
  EXPECT_NE(RunScript(script, "env -u SLURM_ARRAY_TASK_ID"), 0);
}

TEST_F(SlurmCohortScript, WritesTheExitStatusUnderAnAwkwardPathAndExitsWithIt)
{
  struct Case
  {
    std::string command;
    int status;
  };
  // 137 is 128 plus SIGKILL's 9, the status reported for a child killed by that signal; the script
  // must write and exit with that value.
  const std::vector<Case> cases = { { "exit 0", 0 }, { "exit 3", 3 }, { "kill -KILL $$", 137 } };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.command);
    // The folder name holds $, quotes, backquotes and % so that a wrongly quoted path would be
    // written elsewhere or fail.
    const fs::path folder = m_Directory / "out $HOME 'q' `x` 100%";
    fs::create_directories(folder);
    const std::string statusFile = (folder / "gather.status").string();
    // Removed before each case so the check reads this run's file, not the previous case's.
    fs::remove(statusFile);

    const std::string script = SlurmCohort::BatchScript({ "/bin/sh", "-c", c.command }, false, false, statusFile);
    EXPECT_EQ(RunScript(script), c.status);
    EXPECT_EQ(ReadBytes(statusFile), std::to_string(c.status) + "\n");
    EXPECT_FALSE(fs::exists(statusFile + ".tmp"));
  }
}

TEST_F(SlurmCohortScript, RunsUnderItsOwnVirtualDisplayNotTheSubmittersDisplay)
{
  if (!SlurmCohort::ProgramAvailable("xvfb-run"))
  {
    GTEST_SKIP() << "xvfb-run is not installed";
  }
  // xdpyinfo is not always there; the display's own socket shows that it is live.
  const std::string probe =
    "case \"$DISPLAY\" in :*) test -S /tmp/.X11-unix/X${DISPLAY#:} && printf '%s' \"$DISPLAY\";; "
    "*) printf 'bad:%s' \"$DISPLAY\";; esac";
  // The probe prints DISPLAY only if it has the form :N and /tmp/.X11-unix/XN is a socket; a
  // DISPLAY not starting with a colon prints bad:..., and a missing socket makes the shell exit
  // with 1.
  const std::string script = SlurmCohort::BatchScript({ "/bin/sh", "-c", probe }, false, true, "");
  ASSERT_EQ(RunScript(script, "DISPLAY=submitter:5"), 0);
  const std::string display = ReadBytes(Path("stdout.bin"));
  // rfind with position 0 is a prefix test: the printed display must start with a colon.
  EXPECT_EQ(display.rfind(":", 0), 0u) << display;

  // Without it, the job keeps the environment it got.
  const std::string plain = SlurmCohort::BatchScript({ "/bin/sh", "-c", "printf '%s' \"$DISPLAY\"" }, false, false, "");
  ASSERT_EQ(RunScript(plain, "DISPLAY=submitter:5"), 0);
  EXPECT_EQ(ReadBytes(Path("stdout.bin")), "submitter:5");
}

TEST(SlurmCohort, DoublesPercentSignsForSbatchFileNamePatterns)
{
  const std::vector<std::pair<std::string, std::string>> cases = {
    { "/data/out", "/data/out" },
    { "/data/100%/out", "/data/100%%/out" },
    { "%%j", "%%%%j" },
    { "", "" },
  };
  for (const auto & [path, escaped] : cases)
  {
    // Every % is doubled, so "%%j" becomes "%%%%j"; the empty path stays empty.
    EXPECT_EQ(SlurmCohort::EscapeFileNamePattern(path), escaped) << path;
  }
}

class SlurmCohortSubmit : public TemporaryDirectoryTest
{
protected:
  SlurmCohort::Request
  Request() const
  {
    // Absolute paths and three cases: on the fake cluster below, whose MaxArraySize is 2, only the
    // array size is refused.
    SlurmCohort::Request request;
    request.program = "/usr/bin/true";
    request.cases = m_Directory.string() + "/cases";
    request.out = m_Directory.string() + "/out";
    request.caseCount = 3;
    return request;
  }

  static std::string
  SubmitError(const SlurmCohort::Request & request)
  {
    try
    {
      SlurmCohort::Submit(request);
    }
    catch (const std::runtime_error & e)
    {
      // The refusal's message; any other exception type leaves Submit uncaught and fails the test.
      return e.what();
    }
    // A request that was not refused gives this text, which none of the expected messages
    // contains.
    return "(submitted)";
  }
};

TEST_F(SlurmCohortSubmit, RefusesWithoutSbatchOnThePath)
{
  const char * old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  // PATH is only the empty temporary folder, so no sbatch can be found; it is restored before the
  // checks.
  setenv("PATH", m_Directory.c_str(), 1);
  const std::string error = SubmitError(Request());
  setenv("PATH", saved.c_str(), 1);

  EXPECT_NE(error.find("sbatch not found"), std::string::npos) << error;
  // The out folder must not be created when sbatch is missing.
  EXPECT_FALSE(fs::exists(m_Directory / "out")) << "nothing written before the refusal";
}

TEST_F(SlurmCohortSubmit, RefusesRelativePathsAnEmptyCohortAndTooLargeAnArrayBeforeSubmitting)
{
  // A fake sbatch that records being called: none of these may reach it. The
  // fake cluster's arrays hold at most 2 tasks.
  const fs::path bin = m_Directory / "bin";
  fs::create_directories(bin);
  // The fake sbatch appends to sbatch.calls beside itself ($0 is its path) on each call, so that
  // file's absence at the end shows Submit never called it.
  WriteBytes((bin / "sbatch").string(), "#!/bin/sh\necho called >>\"$0.calls\"\necho 1\n");
  // The fake scontrol's MaxArraySize line gives 2, so the default three-case request is too large.
  WriteBytes((bin / "scontrol").string(),
             "#!/bin/sh\necho 'Configuration data as of 2026-01-01T00:00:00'\necho 'MaxArraySize            = 2'\n");
  // owner_all makes both scripts executable so the PATH lookup runs them.
  fs::permissions(bin / "sbatch", fs::perms::owner_all);
  fs::permissions(bin / "scontrol", fs::perms::owner_all);

  SlurmCohort::Request relativeCases = Request();
  relativeCases.cases = "cases";
  SlurmCohort::Request relativeOut = Request();
  relativeOut.out = "out";
  SlurmCohort::Request relativeProgram = Request();
  relativeProgram.program = "vemohx";
  SlurmCohort::Request empty = Request();
  empty.caseCount = 0;
  // Each request breaks one rule; the expected text is a part of the message, matched with find.
  const std::vector<std::pair<SlurmCohort::Request, std::string>> cases = {
    { relativeCases, "absolute paths, not 'cases'" },
    { relativeOut, "absolute paths, not 'out'" },
    { relativeProgram, "absolute paths, not 'vemohx'" },
    { empty, "no case" },
    { Request(), "the cohort has 3 cases, more than the cluster's largest array job (MaxArraySize 2)" },
  };

  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  // The fakes come first on PATH, so they are found before any installed sbatch or scontrol.
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  for (const auto & [request, message] : cases)
  {
    const std::string error = SubmitError(request);
    EXPECT_NE(error.find(message), std::string::npos) << error;
  }
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(fs::exists(bin / "sbatch.calls"));
}

TEST_F(SlurmCohortSubmit, ReportsWhatAFailingSbatchSaysAndCancelsAHalfSubmittedCohort)
{
  // The first sbatch call succeeds, the second (the gathering job) fails;
  // scancel records what it is asked to cancel.
  const fs::path bin = m_Directory / "bin";
  fs::create_directories(bin);
  // The first call leaves the marker sbatch.once and prints the job id 41 in the id;cluster form;
  // every later call fails with the message on stderr and exit status 1.
  WriteBytes((bin / "sbatch").string(),
             "#!/bin/sh\n"
             "if [ -e \"$0.once\" ]; then echo 'sbatch: error: Batch job submission failed: Invalid partition' >&2; "
             "exit 1; fi\n"
             ": >\"$0.once\"\necho '41;cluster'\n");
  // The fake scancel appends its arguments, one line per call, to scancel.calls.
  WriteBytes((bin / "scancel").string(), "#!/bin/sh\necho \"$@\" >>\"$0.calls\"\n");
  fs::permissions(bin / "sbatch", fs::perms::owner_all);
  fs::permissions(bin / "scancel", fs::perms::owner_all);

  const std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  const std::string error = SubmitError(Request());
  setenv("PATH", saved.c_str(), 1);

  // The whole message is checked: the prefix followed by sbatch's stderr without its closing
  // newline.
  EXPECT_EQ(error, "sbatch failed: sbatch: error: Batch job submission failed: Invalid partition");
  // One cancel call with only the job id 41, without the ";cluster" part.
  EXPECT_EQ(ReadBytes((bin / "scancel.calls").string()), "41\n");
}
} // namespace
} // namespace vemo
