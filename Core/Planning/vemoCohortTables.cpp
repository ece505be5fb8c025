/*
 * Builds the cohort's three reports from each case's result record. Collect reads one record per
 * case name and stands in a failed "no result" record for any case without one. Csv, TimingsCsv
 * and Html each turn the same record list into text; the HTML embeds two SVG charts built here as
 * plain strings. Write runs Collect first, then writes the three files into OUT. Every
 * per-proposal column, bar and point is looked up by key in the order CasePlan::ProposalKeys
 * gives, so all outputs share one column and colour order.
 */
#include "vemoCohortTables.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "vemoIOUtil.h"
#include "vemoUtf8Text.h"

namespace vemo
{
namespace
{
// Fixed four decimals, so 2.5 becomes "2.5000" in the CSV, the HTML and the SVG titles alike.
std::string
Number(double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%.4f", value);
  return text;
}

// An absent figure becomes an empty string, which leaves an empty CSV field or table cell rather
// than a zero.
std::string
Optional(const std::optional<double> & value)
{
  return value ? Number(*value) : std::string();
}

// Linear search by key. Gives null when the case has no figures for that proposal, and callers
// skip or blank that proposal.
const CasePlan::ProposalFigures *
FindProposal(const CohortCaseRun::Record & record, const std::string & key)
{
  for (const auto & p : record.proposals)
  {
    if (p.key == key)
    {
      return &p;
    }
  }
  return nullptr;
}

// Colours repeat every four indices, so a fifth proposal key would share the first key's colour.
// The bars, the points and both legends all call this with the key's index, which keeps them
// matched.
const char *
ColourOf(std::size_t index)
{
  static const char * colours[] = { "#1f77b4", "#d62728", "#2ca02c", "#9467bd" };
  return colours[index % 4];
}

/** Bars of how many cases' remnants fall in each tenth of the organ, per proposal. */
std::string
DistributionSvg(const std::vector<CohortCaseRun::Record> & records)
{
  const auto & keys = CasePlan::ProposalKeys();
  // One row of ten counters per proposal key, one counter per tenth of the organ.
  std::vector<std::vector<int>> counts(keys.size(), std::vector<int>(10, 0));
  // Starts at 1 so that the bar height division below never divides by zero, even with no records.
  int highest = 1;
  for (const auto & record : records)
  {
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
      if (const auto * p = FindProposal(record, keys[k]))
      {
        // For example, 37.5 % gives floor(3.75) = 3, the 30 to 40 bin. Exactly 100 % gives 10 and
        // is clamped into the last bin. A negative share lands in bin 0.
        const int bin = std::clamp(static_cast<int>(std::floor(p->remnantPercent / 10.0)), 0, 9);
        highest = std::max(highest, ++counts[k][bin]);
      }
    }
  }
  // Plot area inside the 720 by 320 canvas: the x axis runs along y = top + height = 260, and the
  // y axis along x = 50.
  const double left = 50, top = 20, width = 600, height = 240;
  std::ostringstream svg;
  svg << "<svg id=\"remnant-distribution\" xmlns=\"http://www.w3.org/2000/svg\" width=\"720\" height=\"320\" "
         "viewBox=\"0 0 720 320\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg << "<line x1=\"" << left << "\" y1=\"" << top + height << "\" x2=\"" << left + width << "\" y2=\"" << top + height
      << "\" stroke=\"black\"/>\n";
  svg << "<line x1=\"" << left << "\" y1=\"" << top << "\" x2=\"" << left << "\" y2=\"" << top + height
      << "\" stroke=\"black\"/>\n";
  const double binWidth = width / 10.0;
  // Each 60 px bin keeps 3 px free on either side and splits the rest among the keys. With three
  // keys each bar is (60 - 6) / 3 = 18 px wide.
  const double barWidth = (binWidth - 6.0) / static_cast<double>(keys.size());
  for (int bin = 0; bin < 10; ++bin)
  {
    svg << "<text x=\"" << left + bin * binWidth << "\" y=\"" << top + height + 14 << "\">" << bin * 10 << "</text>\n";
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
      const int count = counts[k][bin];
      if (count == 0)
      {
        continue;
      }
      // Heights scale against the tallest count. With highest = 4, a count of 1 is 240 × 1 / 4 =
      // 60 px tall, drawn up from the axis.
      const double h = height * count / highest;
      svg << "<rect class=\"bar\" x=\"" << left + bin * binWidth + 3.0 + k * barWidth << "\" y=\"" << top + height - h
          << "\" width=\"" << barWidth << "\" height=\"" << h << "\" fill=\"" << ColourOf(k) << "\"><title>" << keys[k]
          << ", " << bin * 10 << " to " << bin * 10 + 10 << " %: " << count << " cases</title></rect>\n";
    }
  }
  svg << "<text x=\"" << left + width << "\" y=\"" << top + height + 14 << "\">100</text>\n";
  svg << "<text x=\"" << left + width / 2 - 60 << "\" y=\"" << top + height + 32
      << "\">remnant (% of the organ)</text>\n";
  // Marks the top of the y axis with the largest count, since bar heights are relative to it.
  svg << "<text x=\"10\" y=\"" << top + 10 << "\">" << highest << "</text>\n";
  svg << "<text x=\"10\" y=\"" << top + height << "\">0</text>\n";
  for (std::size_t k = 0; k < keys.size(); ++k)
  {
    svg << "<rect x=\"" << left + width + 10 << "\" y=\"" << top + k * 18 << "\" width=\"10\" height=\"10\" fill=\""
        << ColourOf(k) << "\"/><text x=\"" << left + width + 24 << "\" y=\"" << top + 9 + k * 18 << "\">" << keys[k]
        << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}

/** One point per case and proposal: the functional remnant against the geometric one. */
std::string
RemnantScatterSvg(const std::vector<CohortCaseRun::Record> & records)
{
  const auto & keys = CasePlan::ProposalKeys();
  // Starts at 1 ml so that the scale is never zero. Both axes share one scale, so the dashed
  // diagonal is the line where functional equals geometric remnant.
  double highest = 1.0;
  for (const auto & record : records)
  {
    for (const auto & p : record.proposals)
    {
      highest = std::max({ highest, p.remnantMl, p.functionalRemnantMl.value_or(0.0) });
    }
  }
  // 5 % of headroom keeps the largest point off the frame's edge.
  highest *= 1.05;
  const double left = 60, top = 20, size = 320;
  // For example, with highest = 1050 ml, 525 ml maps to x = 60 + 320 × 0.5 = 220. The y mapping is
  // flipped, so larger volumes sit higher.
  auto x = [&](double ml) { return left + size * ml / highest; };
  auto y = [&](double ml) { return top + size - size * ml / highest; };
  std::ostringstream svg;
  svg << "<svg id=\"functional-against-remnant\" xmlns=\"http://www.w3.org/2000/svg\" width=\"520\" height=\"400\" "
         "viewBox=\"0 0 520 400\" font-family=\"sans-serif\" font-size=\"11\">\n";
  svg << "<rect x=\"" << left << "\" y=\"" << top << "\" width=\"" << size << "\" height=\"" << size
      << "\" fill=\"none\" stroke=\"black\"/>\n";
  svg << "<line x1=\"" << x(0) << "\" y1=\"" << y(0) << "\" x2=\"" << x(highest) << "\" y2=\"" << y(highest)
      << "\" stroke=\"#999\" stroke-dasharray=\"4 3\"><title>functional = remnant</title></line>\n";
  for (const auto & record : records)
  {
    for (std::size_t k = 0; k < keys.size(); ++k)
    {
      const auto * p = FindProposal(record, keys[k]);
      // A proposal without a functional remnant has no point, although its geometric remnant still
      // widened the scale above.
      if (!p || !p->functionalRemnantMl)
      {
        continue;
      }
      svg << "<circle class=\"case\" cx=\"" << x(p->remnantMl) << "\" cy=\"" << y(*p->functionalRemnantMl)
          << "\" r=\"4\" fill=\"" << ColourOf(k) << "\"><title>" << Utf8Text::EscapeMarkup(record.name) << ", "
          << keys[k] << ": remnant " << Number(p->remnantMl) << " ml, functional " << Number(*p->functionalRemnantMl)
          << " ml</title></circle>\n";
    }
  }
  svg << "<text x=\"" << left << "\" y=\"" << top + size + 16 << "\">0</text>\n";
  // Cut to six characters, so 1050.0000 shows as "1050.0".
  svg << "<text x=\"" << left + size - 40 << "\" y=\"" << top + size + 16 << "\">" << Number(highest).substr(0, 6)
      << " ml</text>\n";
  svg << "<text x=\"" << left + size / 2 - 60 << "\" y=\"" << top + size + 32 << "\">geometric remnant (ml)</text>\n";
  svg << "<text x=\"4\" y=\"" << top + 10 << "\">functional</text>\n";
  svg << "<text x=\"4\" y=\"" << top + 24 << "\">remnant (ml)</text>\n";
  for (std::size_t k = 0; k < keys.size(); ++k)
  {
    svg << "<circle cx=\"" << left + size + 20 << "\" cy=\"" << top + 5 + k * 18 << "\" r=\"4\" fill=\"" << ColourOf(k)
        << "\"/><text x=\"" << left + size + 30 << "\" y=\"" << top + 9 + k * 18 << "\">" << keys[k] << "</text>\n";
  }
  svg << "</svg>\n";
  return svg.str();
}
} // namespace

std::string
CohortTables::CsvField(const std::string & text)
{
  // Text with no comma, quote or line break is returned unchanged.
  if (text.find_first_of(",\"\r\n") == std::string::npos)
  {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text)
  {
    // Doubles each quote inside the field, so a"b becomes "a""b".
    quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  }
  return quoted + "\"";
}

std::vector<CohortCaseRun::Record>
CohortTables::Collect(const std::vector<std::string> & caseNames, const std::string & out)
{
  std::vector<CohortCaseRun::Record> records;
  for (const auto & name : caseNames)
  {
    // A missing result file is turned into a failed record, so every name in the list yields
    // exactly one row, in the given order.
    auto record = CohortCaseRun::Read(out, name);
    if (!record)
    {
      record = CohortCaseRun::Record{};
      record->name = name;
      record->status = "failed";
      record->error = "no result";
    }
    // Overwrites the name read from the file, so rows are keyed by the name the caller passed.
    record->name = name;
    records.push_back(*record);
  }
  return records;
}

std::string
CohortTables::Csv(const std::vector<CohortCaseRun::Record> & records)
{
  std::ostringstream csv;
  csv << "case,status,error,organ_ml";
  for (const auto & key : CasePlan::ProposalKeys())
  {
    csv << "," << key << "_resected_ml," << key << "_remnant_ml," << key << "_remnant_percent," << key
        << "_functional_remnant_ml";
  }
  csv << "\n";
  for (const auto & record : records)
  {
    // A failed record gets four empty fields per proposal, even if its file holds figures, so
    // every row has the same column count as the header.
    csv << CsvField(record.name) << "," << (record.Ok() ? "ok" : "failed") << "," << CsvField(record.error) << ","
        << Optional(record.organMl);
    for (const auto & key : CasePlan::ProposalKeys())
    {
      const auto * p = record.Ok() ? FindProposal(record, key) : nullptr;
      if (p)
      {
        csv << "," << Number(p->resectedMl) << "," << Number(p->remnantMl) << "," << Number(p->remnantPercent) << ","
            << Optional(p->functionalRemnantMl);
      }
      else
      {
        csv << ",,,,";
      }
    }
    csv << "\n";
  }
  return csv.str();
}

std::string
CohortTables::TimingsCsv(const std::vector<CohortCaseRun::Record> & records)
{
  std::ostringstream csv;
  csv << "case,step,seconds\n";
  for (const auto & record : records)
  {
    for (const auto & t : record.timings)
    {
      csv << CsvField(record.name) << "," << CsvField(t.step) << "," << Number(t.seconds) << "\n";
    }
    // Adds a "total" row for each case, even one with no step timings.
    csv << CsvField(record.name) << ",total," << Number(record.seconds) << "\n";
  }
  return csv.str();
}

std::string
CohortTables::Html(const std::vector<CohortCaseRun::Record> & records)
{
  std::size_t failed = 0;
  for (const auto & record : records)
  {
    failed += record.Ok() ? 0 : 1;
  }
  std::ostringstream html;
  html << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Cohort</title>\n"
          "<style>body{font-family:sans-serif;margin:2em}table{border-collapse:collapse}"
          "td,th{border:1px solid #ccc;padding:2px 6px;text-align:right}td.name,td.error{text-align:left}"
          "tr.failed{background:#fdd}</style></head><body>\n";
  html << "<h1>Cohort</h1>\n<p>" << records.size() << " cases, " << records.size() - failed << " planned, " << failed
       << " failed. Volumes in ml; the remnant's share in % of the organ.</p>\n";
  html << "<h2>Remnant by proposal</h2>\n" << DistributionSvg(records);
  html << "<h2>Functional against geometric remnant</h2>\n"
          "<p>Each point is one case and proposal; below the dashed line the remnant loses portal inflow or "
          "hepatic outflow.</p>\n"
       << RemnantScatterSvg(records);
  html << "<h2>Cases</h2>\n<table>\n<tr><th>case</th><th>status</th><th>error</th><th>organ</th>";
  for (const auto & key : CasePlan::ProposalKeys())
  {
    html << "<th>" << key << " resected</th><th>" << key << " remnant</th><th>" << key << " remnant %</th><th>" << key
         << " functional</th>";
  }
  html << "</tr>\n";
  for (const auto & record : records)
  {
    // Failed rows get the "failed" class, which the style block above shades red. Names and errors
    // are escaped because they come from case names and error messages.
    html << "<tr" << (record.Ok() ? "" : " class=\"failed\"") << "><td class=\"name\">"
         << Utf8Text::EscapeMarkup(record.name) << "</td><td>" << (record.Ok() ? "ok" : "failed")
         << "</td><td class=\"error\">" << Utf8Text::EscapeMarkup(record.error) << "</td><td>"
         << Optional(record.organMl) << "</td>";
    for (const auto & key : CasePlan::ProposalKeys())
    {
      const auto * p = record.Ok() ? FindProposal(record, key) : nullptr;
      if (p)
      {
        html << "<td>" << Number(p->resectedMl) << "</td><td>" << Number(p->remnantMl) << "</td><td>"
             << Number(p->remnantPercent) << "</td><td>" << Optional(p->functionalRemnantMl) << "</td>";
      }
      else
      {
        html << "<td></td><td></td><td></td><td></td>";
      }
    }
    html << "</tr>\n";
  }
  html << "</table>\n</body></html>\n";
  return html.str();
}

std::size_t
CohortTables::Write(const std::vector<std::string> & caseNames, const std::string & out)
{
  // Collect runs before the directory is made. Only the result files under OUT decide the counts,
  // and the tables never read each other.
  const auto records = Collect(caseNames, out);
  IOUtil::MakeDirectory(out);
  const std::string base = out + "/";
  IOUtil::WriteText(base + "cohort.csv", Csv(records));
  IOUtil::WriteText(base + "timings.csv", TimingsCsv(records));
  IOUtil::WriteText(base + "cohort.html", Html(records));
  // Same rule as the HTML summary: every record that is not Ok() counts as failed.
  return static_cast<std::size_t>(
    std::count_if(records.begin(), records.end(), [](const auto & record) { return !record.Ok(); }));
}
} // namespace vemo
