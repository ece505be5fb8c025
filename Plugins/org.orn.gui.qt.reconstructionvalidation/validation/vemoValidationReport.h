#ifndef vemoValidationReport_h
#define vemoValidationReport_h

#include <cstdint>
#include <string>
#include <vector>

namespace vemo
{
/** The result record of one validated dataset, in report column order.
 * SD, RMS and coverage are computed in single precision and stored widened. */
struct ValidationData
{
  int32_t id = 0;
  int32_t idInternal = 0;
  double mean = 0.0;
  double sd = 0.0;
  double rms = 0.0;
  double median = 0.0;
  double max = 0.0;
  double min = 0.0;
  int32_t numberOfPoints = 0;
  float coverage = 0.0f; ///< percent
};

/** A number as a C-locale output stream writes it by default: six significant
 * digits, exponent notation below 1e-4 and from 1e6 on, no trailing zeros. */
std::string
FormatReportNumber(double value);

/** "ID;ID_internal;Mean[mm];...;Coverage[%]\n", written each time a run opens a report. */
std::string
ReportHeaderLine();

/** One dataset row: ID;ID_internal;mean;SD;RMS;median;max;min;points;coverage and "\n". */
std::string
FormatDatasetRow(const ValidationData & data);

/** Quantile k (1 lower quartile, 2 median, 3 upper quartile) of an ascending,
 * non-empty list. */
double
ReportQuantile(const std::vector<double> & sorted, int k);

/** "mean;SD;RMS;median;lower quartile;upper quartile;min;max" of an ascending,
 * non-empty list (population SD, all in double precision). */
std::string
FormatSummary(const std::vector<double> & sorted);

/** The overall block of one condition: the title line, the RMS, median, point
 * count and coverage summaries and a final "\n". Empty for no records. */
std::string
FormatOverallBlock(const std::vector<ValidationData> & records, const std::string & word);

/** The overall blocks of a criterion's records, split by its acquisition
 * conditions (first condition first). Empty when there are no records. */
std::string
FormatOverallStatistics(const std::string & criterion, const std::vector<ValidationData> & records);
} // namespace vemo

#endif
