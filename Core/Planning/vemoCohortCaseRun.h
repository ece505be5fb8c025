#ifndef vemoCohortCaseRun_h
#define vemoCohortCaseRun_h

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "vemoCasePlan.h"
#include "vemoCohortCases.h"

namespace vemo
{
/** One case of a cohort, planned into the cohort's output folder, and the
 * small result file that says how it went: OUT/CASE/result.json with the
 * status ("ok" or "failed"), the error, the figures (organ volume and per
 * proposal the resected, remnant and functional remnant volumes), the steps
 * skipped and why, the time of each step, and the fingerprint of the case's
 * inputs and options (CohortCases::Fingerprint).
 *
 * Run() takes a case, OUT and the plan's options. A case whose result file
 * holds the same fingerprint is left as it is (unless forced). Otherwise the
 * case is planned into a hidden folder beside OUT/CASE (CasePlan), its
 * result file written there, and the folder then takes the place of
 * OUT/CASE, so that OUT/CASE is never half old and half new. A failing case
 * (unreadable file, a step that throws) gets a result with status "failed"
 * and its error, beside what it had made. Gives the exit status of a case's
 * process: 0 when it is planned, 1 when it failed. Refuses
 * (std::runtime_error) an OUT/CASE that holds the case's own input files. */
class CohortCaseRun
{
public:
  struct Record
  {
    std::string name;
    /** "ok" or "failed". */
    std::string status;
    std::string error;
    /** Empty when the inputs could not be read, or for a record made by
     * the parent of a process that ended without one. */
    std::string fingerprint;
    std::optional<double> organMl;
    std::vector<CasePlan::ProposalFigures> proposals;
    std::vector<CasePlan::Skipped> skipped;
    std::vector<CasePlan::StepTime> timings;
    double seconds = 0.0;

    bool
    Ok() const
    {
      return status == "ok";
    }
  };

  static std::string
  ResultFile(const std::string & out, const std::string & name);

  /** The case's result; none when OUT/CASE/result.json is missing or not a
   * result file. */
  static std::optional<Record>
  Read(const std::string & out, const std::string & name);

  /** Writes the record as OUT/NAME/result.json (folder made when missing),
   * under a temporary name and renamed. */
  static void
  Write(const std::string & out, const Record & record);

  static std::string
  ToJson(const Record & record);

  /** Plans the case (see the class); `log` gets one line about what was done. */
  static int
  Run(const CohortCases::Case & item,
      const std::string & out,
      const CasePlan::Options & options,
      bool force,
      std::ostream & log);

  /** A failed result for a case whose process ended without one (killed,
   * out of memory): written without fingerprint, so the next run plans the
   * case again. */
  static void
  RecordFailure(const std::string & out, const std::string & name, const std::string & error);
};
} // namespace vemo

#endif
