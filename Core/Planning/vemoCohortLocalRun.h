#ifndef vemoCohortLocalRun_h
#define vemoCohortLocalRun_h

#include <string>
#include <vector>

#include "vemoSlurmCohort.h"

namespace vemo
{
/** A cohort run on this machine: each case in a process of its own, `jobs`
 * of them at a time, so that a case that crashes or runs out of memory
 * takes no other case down.
 *
 * Takes the program and the command line that plans one case, to which
 * "--run-case INDEX" is added (the same entry the cluster's jobs use), the
 * case names in cohort order and OUT. Each process's output goes to
 * OUT/logs/CASE.log. A process that ends without its case's result (killed
 * by a signal, or with an exit status other than 0 or 1) gets a failed
 * result naming how it ended (CohortCaseRun::RecordFailure), and its
 * half-made folder is removed. Reports the progress (done, failed,
 * running, pending, time left) about every second and whenever a case
 * ends. Gives the number of failed cases. Refuses (std::runtime_error) a
 * program that cannot be started. */
class CohortLocalRun
{
public:
  struct Request
  {
    std::string program;
    /** The arguments before "--run-case INDEX" (program name excluded). */
    std::vector<std::string> arguments;
    std::vector<std::string> caseNames;
    std::string out;
    unsigned int jobs = 1;
  };

  static std::size_t
  Run(const Request & request, const SlurmCohort::ProgressFunction & progress);
};
} // namespace vemo

#endif
