#ifndef vemoCohortTables_h
#define vemoCohortTables_h

#include <string>
#include <vector>

#include "vemoCohortCaseRun.h"

namespace vemo
{
/** The cohort's tables from its cases' result files (CohortCaseRun):
 *
 * - OUT/cohort.csv, one row per case, figures only: case, status (ok or
 *   failed), error, organ_ml, then for each proposal P (couinaud, status,
 *   plane) P_resected_ml, P_remnant_ml, P_remnant_percent and
 *   P_functional_remnant_ml; empty where a figure was not computed;
 * - OUT/timings.csv: case, step, seconds, with a row "total" per case;
 * - OUT/cohort.html: the table, and as SVG written directly the
 *   distribution of the remnant percentages per proposal and the functional
 *   against the geometric remnant per case.
 *
 * Takes the case names in cohort order; a case without a result file counts
 * as failed ("no result"). Case names and messages are escaped for CSV
 * (quoted when they hold commas, quotes or line breaks) and for HTML and
 * SVG. Every file is written under a temporary name and renamed. Gives the
 * number of failed cases. */
class CohortTables
{
public:
  static std::size_t
  Write(const std::vector<std::string> & caseNames, const std::string & out);

  /** The records of the cases, a failed one without result for a missing file. */
  static std::vector<CohortCaseRun::Record>
  Collect(const std::vector<std::string> & caseNames, const std::string & out);

  static std::string
  Csv(const std::vector<CohortCaseRun::Record> & records);
  static std::string
  TimingsCsv(const std::vector<CohortCaseRun::Record> & records);
  static std::string
  Html(const std::vector<CohortCaseRun::Record> & records);

  /** A CSV field: quoted when it holds a comma, a quote or a line break. */
  static std::string
  CsvField(const std::string & text);
};
} // namespace vemo

#endif
