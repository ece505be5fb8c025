/*
 * Writes the semicolon-separated text of a validation report: the header, one row per dataset and
 * the overall statistics of each acquisition condition. FormatOverallStatistics splits the records
 * by the criterion's conditions. FormatOverallBlock gathers four columns and sorts them.
 * FormatSummary turns each sorted column into mean, population SD, RMS, quartiles from
 * ReportQuantile, min and max. Every number goes through ReportStream, so it is written the same
 * way whatever the process locale.
 */
#include "vemoValidationReport.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "vemoValidationCriteria.h"

namespace vemo
{
namespace
{
/** Report text stream: C locale regardless of the process's global locale. */
class ReportStream : public std::ostringstream
{
public:
  // With the classic locale, numbers keep '.' as the decimal point and get no digit grouping.
  ReportStream() { this->imbue(std::locale::classic()); }
};
} // namespace

std::string
FormatReportNumber(double value)
{
  ReportStream stream;
  stream << value;
  return stream.str();
}

std::string
ReportHeaderLine()
{
  return "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n";
}

std::string
FormatDatasetRow(const ValidationData & data)
{
  ReportStream stream;
  stream << data.id << ';' << data.idInternal << ';' << data.mean << ';' << data.sd << ';' << data.rms << ';'
         << data.median << ';' << data.max << ';' << data.min << ';' << data.numberOfPoints << ';'
         << static_cast<double>(data.coverage) << '\n';
  return stream.str();
}

double
ReportQuantile(const std::vector<double> & v, int k)
{
  const auto n = static_cast<long>(v.size());
  // Lists of one or two are handled apart because the formula below would index outside them. For
  // n = 2 and k = 1, p = 0.75 - 1 = -0.25, which gives lo = -1.
  if (n == 1)
  {
    return v[0];
  }
  if (n == 2)
  {
    return (v[0] + v[1]) * 0.5;
  }
  // p is the zero-based position k(n+1)/4 - 1. For n = 5 and k = 2, p = 2 lands on v[2]. For n = 5
  // and k = 1, p = 0.5 gives 0.5 v[0] + 0.5 v[1].
  const double p = static_cast<double>(k * (n + 1)) * 0.25 - 1.0;
  const auto hi = static_cast<long>(std::ceil(p));
  const auto lo = static_cast<long>(std::floor(p));
  if (hi == lo)
  {
    return v[hi];
  }
  // Linear interpolation between the neighbouring entries. The weights sum to 1.
  return (hi - p) * v[lo] + (p - lo) * v[hi];
}

std::string
FormatSummary(const std::vector<double> & v)
{
  const double n = static_cast<double>(v.size());
  double sum = 0.0;
  double sumOfSquares = 0.0;
  for (double x : v)
  {
    sum += x;
    sumOfSquares += x * x;
  }
  // A second pass around the mean gives the deviations. Dividing by n makes this the population
  // SD, while the RMS comes from the raw squares.
  const double mean = sum / n;
  double sumOfDeviations = 0.0;
  for (double x : v)
  {
    sumOfDeviations += (x - mean) * (x - mean);
  }
  ReportStream stream;
  // Min and max are the ends of the list, which works only because it is sorted ascending. The
  // column order matches the title line of FormatOverallBlock.
  stream << mean << ';' << std::sqrt(sumOfDeviations / n) << ';' << std::sqrt(sumOfSquares / n) << ';'
         << ReportQuantile(v, 2) << ';' << ReportQuantile(v, 1) << ';' << ReportQuantile(v, 3) << ';' << v.front()
         << ';' << v.back();
  return stream.str();
}

std::string
FormatOverallBlock(const std::vector<ValidationData> & records, const std::string & word)
{
  // A condition without datasets leaves no title line either.
  if (records.empty())
  {
    return {};
  }
  std::vector<double> rms, median, points, coverage;
  for (const ValidationData & record : records)
  {
    rms.push_back(record.rms);
    median.push_back(record.median);
    points.push_back(record.numberOfPoints);
    coverage.push_back(record.coverage);
  }
  for (auto * list : { &rms, &median, &points, &coverage })
  {
    // Each column is sorted on its own, because each summary uses only its own column.
    std::sort(list->begin(), list->end());
  }
  return "\nOverallStatistic_" + word + ";Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max" + "\nRMS;" +
         FormatSummary(rms) + "\nMedian;" + FormatSummary(median) + "\n#Points;" + FormatSummary(points) +
         "\nCoverage;" + FormatSummary(coverage) + "\n";
}

std::string
FormatOverallStatistics(const std::string & criterion, const std::vector<ValidationData> & records)
{
  const CriterionConditions conditions = ConditionsOfCriterion(criterion);
  if (conditions.secondWord.empty())
  {
    return FormatOverallBlock(records, conditions.firstWord);
  }
  std::vector<ValidationData> first, second;
  for (const ValidationData & record : records)
  {
    (record.id <= conditions.firstConditionMaxId ? first : second).push_back(record);
  }
  return FormatOverallBlock(first, conditions.firstWord) + FormatOverallBlock(second, conditions.secondWord);
}
} // namespace vemo
