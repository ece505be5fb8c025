#ifndef vemoIsolatedScan_h
#define vemoIsolatedScan_h

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <itkObject.h>

#include "vemoMacros.h"

namespace vemo
{
/** Runs a piece of work on each of a list of items (typically: files) in
 * forked child processes, so that a library that stops the process on a
 * damaged file (an assertion, a signal), runs away with memory or hangs takes
 * down only the child, and only that item fails.
 *
 * Takes the number of items and the work: a function run in the child for
 * item i that sends what it finds as plain bytes (any number of records per
 * item, e.g. serialized structs) through a pipe to this process. Items are
 * worked one after another by each child; when a child dies on item k, item
 * k is recorded as failed (with the records it sent before it died) and a
 * new child goes on from the next item. With several processes, child p
 * works items p, p + n, p + 2n, ...
 *
 * Gives one Outcome per item: done (the work returned), or failed with a
 * reason: the work threw (its text), the child was stopped by a signal,
 * needed more memory than the allowance of the item, or did not finish the
 * item within SecondsPerItem.
 *
 * Memory the work should fill for this process (decoded voxels) is made
 * before Run with ImageDataBuffer::NewShared: the children write into it and
 * this process sees what they wrote, without copying. Objects built by the
 * work in a child stay there; only the sent bytes come back.
 *
 * The work runs in a copy of this process that holds only the calling
 * thread: it must not wait on locks other threads may hold (the framework
 * log included) and must not write to the standard streams expecting them to
 * be seen. Refuses nothing; when no child process can be made, every item not
 * yet worked fails with that reason. */
class IsolatedScan : public itk::Object
{
public:
  vemoClassMacro(IsolatedScan, itk::Object);
  vemoNewMacro(Self);

  /** Sends one record of the current item to this process. */
  using Send = std::function<void(const std::string & record)>;
  /** The work on item `index`, run in a child process. An exception ends the
   * item as failed with the exception's text. */
  using Work = std::function<void(std::size_t index, const Send & send)>;
  /** The bytes by which a child may grow while it works on item `index`. */
  using Allowance = std::function<std::uint64_t(std::size_t index)>;

  enum class Failure
  {
    None,    ///< the work returned
    Error,   ///< the work threw
    Signal,  ///< the child was stopped by a signal (an abort, a segmentation fault)
    Memory,  ///< the child needed more memory than the item's allowance
    Timeout, ///< the item did not finish in time
    NoChild  ///< no child process could be made
  };

  struct Outcome
  {
    Failure failure = Failure::None;
    /** Why the item failed, in words ("stopped by signal 6 (Aborted)"); empty when done. */
    std::string reason;
    /** What the work sent, in order, also when it failed afterwards. */
    std::vector<std::string> records;

    bool
    Done() const
    {
      return failure == Failure::None;
    }
  };

  /** Seconds a child may spend on one item before it is stopped (default 300). */
  itkSetMacro(SecondsPerItem, double);
  itkGetConstMacro(SecondsPerItem, double);
  /** Children working at once (default 1; at least 1). */
  itkSetMacro(NumberOfProcesses, unsigned int);
  itkGetConstMacro(NumberOfProcesses, unsigned int);
  /** How much a child may grow per item; by default DefaultAllowance bytes for every item. */
  void
  SetAllowance(Allowance allowance)
  {
    m_Allowance = std::move(allowance);
  }

  /** Called in this process with the items ended so far and the count,
   * after items end and at least every 20 ms while children work. An
   * exception it throws (a cancelled loading) stops the children and leaves
   * Run with that exception. */
  using Progress = std::function<void(std::size_t ended, std::size_t count)>;
  void
  SetProgress(Progress progress)
  {
    m_Progress = std::move(progress);
  }

  static constexpr std::uint64_t DefaultAllowance = std::uint64_t{ 256 } << 20;

  /** Works items 0 to count - 1; one outcome per item. */
  std::vector<Outcome>
  Run(std::size_t count, const Work & work) const;

protected:
  IsolatedScan() = default;
  ~IsolatedScan() override = default;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  double m_SecondsPerItem = 300.0;
  unsigned int m_NumberOfProcesses = 1;
  Allowance m_Allowance;
  Progress m_Progress;
};
} // namespace vemo

#endif
