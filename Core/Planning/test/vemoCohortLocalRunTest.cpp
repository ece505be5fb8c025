/*
 * Tests CohortLocalRun by running /bin/sh scripts as the case program. The first test lets four
 * cases end by success, by their own failure, by a signal and by an unexpected exit status. It
 * then checks the progress counts, which cases the parent records as failed, and each case's log.
 * The second test checks that a program that cannot start makes Run throw.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vemoCohortCaseRun.h"
#include "vemoCohortLocalRun.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
class CohortLocalRunTest : public TemporaryDirectoryTest
{
};

/** Stand-in case processes (sh instead of vemohx) end in each way a case's
 * process can end: the parent must count them and record the ones that left
 * no result. */
TEST_F(CohortLocalRunTest, ProcessesThatEndWithoutResultGetAFailedRow)
{
  CohortLocalRun::Request request;
  request.program = "/bin/sh";
  // "--run-case INDEX" becomes $1 and $2 of the script.
  request.arguments = { "-c",
                        "echo \"case $2 ran\"; sleep 0.2; case \"$2\" in 0) exit 0;; 1) exit 1;; 2) kill -9 $$;; "
                        "3) exit 3;; esac",
                        "sh" };
  request.caseNames = { "planned", "failed itself", "killed", "odd exit" };
  request.out = Path("out");
  // Each case sleeps 0.2 s, so two jobs overlap, and the most running seen must reach the limit of
  // 2 without passing it.
  request.jobs = 2;
  std::size_t mostRunning = 0;
  SlurmCohort::Progress last;
  const std::size_t failed = CohortLocalRun::Run(request,
                                                 [&](const SlurmCohort::Progress & progress)
                                                 {
                                                   mostRunning = std::max(mostRunning, progress.running);
                                                   last = progress;
                                                 });
  // Cases 1, 2 and 3 count as failed; only exit status 0 does not.
  EXPECT_EQ(failed, 3u);
  EXPECT_EQ(mostRunning, 2u);
  EXPECT_EQ(last.total, 4u);
  EXPECT_EQ(last.done, 4u);
  EXPECT_EQ(last.failed, 3u);
  EXPECT_EQ(last.running, 0u);

  struct Expected
  {
    std::string name;
    bool recorded;
    std::string error;
  };
  // The parent writes no row for exit status 0 or 1. A signal or any other status gets a failed
  // row naming the cause and the case's log.
  for (const Expected & e : std::vector<Expected>{ { "planned", false, "" },
                                                   { "failed itself", false, "" },
                                                   { "killed", true, "ended by signal 9" },
                                                   { "odd exit", true, "ended with exit status 3" } })
  {
    SCOPED_TRACE(e.name);
    const auto record = CohortCaseRun::Read(Path("out"), e.name);
    ASSERT_EQ(record.has_value(), e.recorded);
    if (record)
    {
      EXPECT_EQ(record->status, "failed");
      EXPECT_NE(record->error.find(e.error), std::string::npos) << record->error;
      EXPECT_NE(record->error.find("logs/" + e.name + ".log"), std::string::npos) << record->error;
      // Without a fingerprint the next run plans the case again.
      EXPECT_TRUE(record->fingerprint.empty());
    }
    // The case's position in caseNames is the $2 the script echoed, for example 2 for "killed".
    const std::string index =
      std::to_string(std::find(request.caseNames.begin(), request.caseNames.end(), e.name) - request.caseNames.begin());
    EXPECT_EQ(ReadBytes(Path("out/logs/" + e.name + ".log")), "case " + index + " ran\n");
  }
}

TEST_F(CohortLocalRunTest, AProgramThatCannotStartIsRefused)
{
  CohortLocalRun::Request request;
  request.program = Path("no-such-program");
  request.caseNames = { "a" };
  request.out = Path("out");
  // The path does not exist, so Run throws instead of reporting a failed case.
  EXPECT_THROW(CohortLocalRun::Run(request, nullptr), std::runtime_error);
}
} // namespace
} // namespace vemo
