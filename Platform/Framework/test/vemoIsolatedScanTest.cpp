/*
 * Tests IsolatedScan, which runs a work function once per item in child processes and hands the
 * parent one outcome per item, with a failure kind, a reason text and the records the child sent.
 * The first test runs a table of well-behaved and misbehaving items through Run, using one process
 * and then two, and checks every outcome. The second checks that a child's writes reach a buffer
 * from ImageDataBuffer::NewShared but not ordinary memory, and that an Image can wrap that shared
 * buffer without copying. The third checks the progress callback's counts, and that an exception
 * from it stops the children and leaves none unreaped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "vemoImage.h"
#include "vemoImageDataBuffer.h"
#include "vemoIsolatedScan.h"

namespace vemo
{
namespace
{
using Failure = IsolatedScan::Failure;

/** What the work does on one item, and what the parent should then see. */
struct Case
{
  // Label added to assertion messages so a failing row can be found.
  const char * what;
  // Runs in a child for this item; it may send records, throw, crash, hang or exit.
  std::function<void(const IsolatedScan::Send &)> work;
  Failure failure;
  const char * reason; ///< part of the reason; empty when done
  // Records the parent should receive for this item, in sending order.
  std::vector<std::string> records;
};

// Writes one byte in every 4096 bytes so the memory is really touched and the process grows by
// about bytes; the volatile read keeps the buffer from being optimised away.
void
Touch(std::size_t bytes)
{
  std::vector<char> memory(bytes);
  for (std::size_t i = 0; i < memory.size(); i += 4096)
  {
    memory[i] = 1;
  }
  volatile char sink = memory[bytes / 2];
  (void)sink;
}

TEST(IsolatedScanTest, EachItemFailsAloneAndTheOthersGoOn)
{
  // Failing rows sit between successful ones, and a 1 MiB record follows them, so one item's
  // failure must not disturb the items after it.
  const std::vector<Case> cases = {
    { "sends two records",
      [](const auto & send)
      {
        send("a");
        // The embedded NUL byte (length 3) checks that records keep their full length rather than
        // stopping at the first zero byte.
        send(std::string("b\0c", 3));
      },
      Failure::None,
      "",
      { "a", std::string("b\0c", 3) } },
    { "aborts after a record",
      [](const auto & send)
      {
        send("before");
        // The record sent before the abort is still expected in the outcome, next to
        // Failure::Signal.
        std::abort();
      },
      Failure::Signal,
      "signal 6",
      { "before" } },
    { "sends nothing", [](const auto &) {}, Failure::None, "", {} },
    { "segmentation fault", [](const auto &) { std::raise(SIGSEGV); }, Failure::Signal, "signal 11", {} },
    { "throws",
      [](const auto &) { throw std::runtime_error("bad header in item"); },
      Failure::Error,
      "bad header in item",
      {} },
    { "hangs", [](const auto &) { sleep(60); }, Failure::Timeout, "within 2 s", {} },
    { "grows beyond its allowance",
      [](const auto &) { Touch(std::size_t{ 512 } << 20); },
      Failure::Memory,
      "memory",
      {} },
    { "a large record after all that",
      [](const auto & send) { send(std::string(1 << 20, 'x')); },
      Failure::None,
      "",
      { std::string(1 << 20, 'x') } },
    { "exits quietly", [](const auto &) { _exit(0); }, Failure::Error, "ended with status 0", {} },
    { "the last one", [](const auto & send) { send("end"); }, Failure::None, "", { "end" } },
  };
  // Every case runs with one worker and with two, so the results must not depend on how items are
  // spread over processes.
  for (const unsigned int processes : { 1u, 2u })
  {
    auto scan = IsolatedScan::New();
    // The hanging row sleeps 60 s, so this 2 s limit turns it into Failure::Timeout with "within 2
    // s" in its reason.
    scan->SetSecondsPerItem(2);
    scan->SetNumberOfProcesses(processes);
    // Each item is allowed 64 << 20 = 67,108,864 bytes, so Touch of 512 << 20 bytes is expected to
    // end as Failure::Memory.
    scan->SetAllowance([](std::size_t) { return std::uint64_t{ 64 } << 20; });
    // Captured before Run, so the work throws only if it is called in this process; that would
    // show as Error outcomes and fail the checks.
    const pid_t parent = getpid();
    const auto outcomes = scan->Run(cases.size(),
                                    [&](std::size_t item, const IsolatedScan::Send & send)
                                    {
                                      if (getpid() == parent)
                                      {
                                        throw std::runtime_error("run in the parent");
                                      }
                                      cases[item].work(send);
                                    });
    ASSERT_EQ(outcomes.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
    {
      const Case & c = cases[i];
      const auto & outcome = outcomes[i];
      EXPECT_EQ(outcome.failure, c.failure) << c.what << " with " << processes << " processes: " << outcome.reason;
      EXPECT_EQ(outcome.Done(), c.failure == Failure::None) << c.what;
      // An empty expected reason is found at position 0 of any string, so rows that succeed accept
      // any reason text.
      EXPECT_NE(outcome.reason.find(c.reason), std::string::npos) << c.what << ": " << outcome.reason;
      EXPECT_EQ(outcome.records, c.records) << c.what;
    }
  }
  // A scan of zero items returns an empty outcome vector.
  EXPECT_TRUE(IsolatedScan::New()->Run(0, [](std::size_t, const IsolatedScan::Send &) {}).empty());
}

TEST(IsolatedScanTest, ChildrenFillSharedMemoryThatBecomesAnImage)
{
  constexpr unsigned int slices = 6;
  const unsigned int dimensions[3] = { 8, 4, slices };
  constexpr std::size_t sliceVoxels = 8 * 4;
  // 8 * 4 voxels per slice * 6 slices * 2 bytes = 384 bytes; the test expects both buffers to
  // start zero-filled.
  auto shared = ImageDataBuffer::NewShared(sliceVoxels * slices * sizeof(short));
  auto ordinary = ImageDataBuffer::New(sliceVoxels * slices * sizeof(short));
  auto scan = IsolatedScan::New();
  scan->SetNumberOfProcesses(2);
  const auto outcomes = scan->Run(slices,
                                  [&](std::size_t k, const IsolatedScan::Send &)
                                  {
                                    if (k == 3)
                                    {
                                      std::abort();
                                    }
                                    // The same values go into the shared and the ordinary buffer,
                                    // so the later checks can compare what the parent sees in
                                    // each.
                                    for (auto * buffer : { shared.GetPointer(), ordinary.GetPointer() })
                                    {
                                      auto * voxels = static_cast<short *>(buffer->GetPointer()) + k * sliceVoxels;
                                      for (std::size_t i = 0; i < sliceVoxels; ++i)
                                      {
                                        // Every voxel gets a distinct value, for example k = 2, i
                                        // = 5 gives -1000 + 200 + 5 = -795.
                                        voxels[i] = static_cast<short>(-1000 + 100 * k + i);
                                      }
                                    }
                                  });
  auto image = Image::New();
  image->InitializeOnBuffer(MakePixelType<short>(), 3, dimensions, shared);
  EXPECT_EQ(image->GetData(), shared->GetPointer()); // no copy
  const auto * voxels = static_cast<const short *>(image->GetData());
  const auto * unseen = static_cast<const short *>(ordinary->GetPointer());
  for (unsigned int k = 0; k < slices; ++k)
  {
    // Only slice 3, whose child aborted, is expected not to be done.
    EXPECT_EQ(outcomes[k].Done(), k != 3) << k;
    for (std::size_t i = 0; i < sliceVoxels; ++i)
    {
      // The slice of the child that aborted stays zero.
      const short expected = k == 3 ? 0 : static_cast<short>(-1000 + 100 * k + i);
      ASSERT_EQ(voxels[k * sliceVoxels + i], expected) << k << " " << i;
      // A child's writes into this process's private memory stay in the child.
      ASSERT_EQ(unseen[k * sliceVoxels + i], 0) << k << " " << i;
    }
  }
  // 8 * 4 * 7 shorts need 448 bytes, more than the 384-byte buffer holds, so this initialization
  // is expected to throw.
  const unsigned int tooMany[3] = { 8, 4, slices + 1 };
  EXPECT_ANY_THROW(image->InitializeOnBuffer(MakePixelType<short>(), 3, tooMany, shared));
}

TEST(IsolatedScanTest, ProgressCountsEndedItemsAndItsExceptionStopsTheChildren)
{
  static constexpr std::size_t count = 100;
  for (const unsigned int processes : { 1u, 2u })
  {
    SCOPED_TRACE(std::to_string(processes) + " processes");
    // Item i marks byte i of shared memory: this process sees which items were worked.
    auto marks = ImageDataBuffer::NewShared(count);
    auto * marked = static_cast<unsigned char *>(marks->GetPointer());
    std::fill(marked, marked + count, 0);
    auto scan = IsolatedScan::New();
    scan->SetNumberOfProcesses(processes);
    std::vector<std::size_t> seen;
    scan->SetProgress(
      [&seen](std::size_t ended, std::size_t total)
      {
        EXPECT_EQ(total, count);
        seen.push_back(ended);
      });
    // Items 7 and 8 fail: failed items count as ended too.
    const auto outcomes = scan->Run(count,
                                    [marked](std::size_t i, const IsolatedScan::Send &)
                                    {
                                      marked[i] = 1;
                                      if (i == 7)
                                      {
                                        throw std::runtime_error("item 7");
                                      }
                                      if (i == 8)
                                      {
                                        std::abort();
                                      }
                                    });
    ASSERT_EQ(outcomes.size(), count);
    ASSERT_FALSE(seen.empty());
    // Ended counts must never decrease and must finish at exactly count, with failed items 7 and 8
    // counted too.
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), count);
    EXPECT_LE(*std::max_element(seen.begin(), seen.end()), count);

    // The progress throws once two items have ended: the children are
    // stopped, the exception leaves Run and the later items are never worked.
    std::fill(marked, marked + count, 0);
    scan->SetProgress(
      [](std::size_t ended, std::size_t)
      {
        if (ended >= 2)
        {
          throw std::runtime_error("cancelled");
        }
      });
    EXPECT_THROW(scan->Run(count,
                           [marked](std::size_t i, const IsolatedScan::Send &)
                           {
                             marked[i] = 1;
                             // The 20 ms per item keeps the scan slow enough that cancelling after
                             // two ended items leaves most of the 100 items unworked.
                             usleep(20000);
                           }),
                 std::runtime_error);
    EXPECT_LT(std::count(marked, marked + count, 1), static_cast<long>(count) / 2);
    // Reset first, so a stale ECHILD from earlier cannot satisfy the check below.
    errno = 0;
    // With WNOHANG, -1 plus ECHILD means this process has no children left, so Run reaped every
    // child even though it left by an exception.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child was left behind";
    EXPECT_EQ(errno, ECHILD);
  }
}
} // namespace
} // namespace vemo
