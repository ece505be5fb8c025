/*
 * Tests the text of the validation report. FormatReportNumber must match the default stream
 * format, with six significant digits, whatever the global locale. The header and dataset rows
 * must line up column by column. ReportQuantile must interpolate quartiles, and FormatSummary must
 * give eight statistics. FormatOverallStatistics must split records into per-criterion condition
 * blocks by an id threshold and leave out empty blocks.
 */
#include <locale>

#include <gtest/gtest.h>

#include "vemoValidationReport.h"

namespace
{
struct NumberCase
{
  double value;
  const char * text;
};

class ReportNumberFormat : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(ReportNumberFormat, WritesDefaultStreamFormat)
{
  EXPECT_EQ(vemo::FormatReportNumber(GetParam().value), GetParam().text);
}

// Six significant digits: 1200001 rounds to 1.2e+06, 999999 still fits in fixed notation, 1e6
// switches to scientific, and values below 1e-4 do too. A float 0.7 widened to double is not
// exactly 0.7, yet it still prints as "0.7".
INSTANTIATE_TEST_SUITE_P(Cases,
                         ReportNumberFormat,
                         ::testing::Values(NumberCase{ 1200001.0, "1.2e+06" },
                                           NumberCase{ 0.00001, "1e-05" },
                                           NumberCase{ 0.0001, "0.0001" },
                                           NumberCase{ 0.25, "0.25" },
                                           NumberCase{ 2.0, "2" },
                                           NumberCase{ 7.0 / 3.0, "2.33333" },
                                           NumberCase{ 999999.0, "999999" },
                                           NumberCase{ 1000000.0, "1e+06" },
                                           NumberCase{ -1.5, "-1.5" },
                                           NumberCase{ 0.0, "0" },
                                           NumberCase{ 160.20819091796875, "160.208" },
                                           NumberCase{ static_cast<double>(0.7f), "0.7" }));

// A numpunct facet whose only change is a comma as the decimal separator.
struct CommaDecimalPoint : std::numpunct<char>
{
  char
  do_decimal_point() const override
  {
    return ',';
  }
};

TEST(ReportNumberFormat, IgnoresTheGlobalLocale)
{
  // A global locale with a decimal comma must not leak into the report.
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimalPoint));
  const std::string text = vemo::FormatReportNumber(0.25);
  // The old locale is restored before the check, so a failed expectation cannot leave the comma
  // locale in place for later tests.
  std::locale::global(previous);
  EXPECT_EQ(text, "0.25");
}

TEST(ReportRow, WritesColumnsInHeaderOrderWithMaxBeforeMin)
{
  vemo::ValidationData data;
  data.id = 22;
  data.idInternal = 1;
  data.mean = 2.0 + 1.0 / 3.0;
  data.sd = 1.247219f;
  data.rms = 2.6457512f;
  data.median = 2.0;
  data.max = 4.0;
  data.min = 1.0;
  data.numberOfPoints = 1200001;
  data.coverage = 12.5f;
  EXPECT_EQ(vemo::ReportHeaderLine(),
            "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n");
  // Integers stay integers, however large.
  EXPECT_EQ(vemo::FormatDatasetRow(data), "22;1;2.33333;1.24722;2.64575;2;4;1;1200001;12.5\n");
}

struct QuantileCase
{
  std::vector<double> sorted;
  double q1, q2, q3;
};

class ReportQuantile : public ::testing::TestWithParam<QuantileCase>
{
};

// The expected values fit a position of q(n+1)/4 − 1 for three to five values. For example, with n
// = 4 and q = 1 the position is 0.25, which gives 1 + 0.25 × (2 − 1) = 1.25.
TEST_P(ReportQuantile, InterpolatesBetweenNeighbours)
{
  const QuantileCase & c = GetParam();
  EXPECT_DOUBLE_EQ(vemo::ReportQuantile(c.sorted, 1), c.q1);
  EXPECT_DOUBLE_EQ(vemo::ReportQuantile(c.sorted, 2), c.q2);
  EXPECT_DOUBLE_EQ(vemo::ReportQuantile(c.sorted, 3), c.q3);
}

INSTANTIATE_TEST_SUITE_P(
  Cases,
  ReportQuantile,
  ::testing::Values(QuantileCase{ { 7.0 }, 7.0, 7.0, 7.0 },                     // one value
                    QuantileCase{ { 1.0, 4.0 }, 2.5, 2.5, 2.5 },                // two values: their mean
                    QuantileCase{ { 1.0, 2.0, 3.0 }, 1.0, 2.0, 3.0 },           // positions 0, 1, 2 exactly
                    QuantileCase{ { 1.0, 2.0, 3.0, 4.0 }, 1.25, 2.5, 3.75 },    // positions 0.25, 1.5, 2.75
                    QuantileCase{ { 1.0, 2.0, 3.0, 4.0, 10.0 }, 1.5, 3.0, 7.0 } // positions 0.5, 2, 3.5
                    ));

TEST(ReportSummary, WritesEightValuesInOrder)
{
  // mean 2.5, population SD sqrt(1.25), RMS sqrt(7.5), median, quartiles, min, max
  EXPECT_EQ(vemo::FormatSummary({ 1.0, 2.0, 3.0, 4.0 }), "2.5;1.11803;2.73861;2.5;1.25;3.75;1;4");
  // A single value has SD 0, and every other statistic equals the value itself.
  EXPECT_EQ(vemo::FormatSummary({ 5.0 }), "5;0;5;5;5;5;5;5");
}

// Sets only the fields that the overall statistics read, and leaves the rest at their defaults.
vemo::ValidationData
Record(int id, double rms, double median, int points, float coverage)
{
  vemo::ValidationData data;
  data.id = id;
  data.rms = rms;
  data.median = median;
  data.numberOfPoints = points;
  data.coverage = coverage;
  return data;
}

TEST(ReportOverall, SplitsBloodCriterionAtIdTwo)
{
  // The records are out of id order. Ids 1 and 2 must land in the no_blood block and ids 3 and 4
  // in the with_blood block.
  const std::vector<vemo::ValidationData> records = { Record(3, 4.0, 4.0, 40, 40.0f),
                                                      Record(1, 2.0, 1.0, 10, 10.0f),
                                                      Record(4, 3.0, 3.0, 30, 30.0f),
                                                      Record(2, 1.0, 2.0, 20, 20.0f) };
  // For no_blood, RMS values {2, 1} give mean 1.5, population SD 0.5, RMS sqrt(2.5) = 1.58114 and
  // median 1.5. Each quartile of two values is their mean, 1.5.
  const std::string expected = "\nOverallStatistic_no_blood;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
                               "\nRMS;1.5;0.5;1.58114;1.5;1.5;1.5;1;2"
                               "\nMedian;1.5;0.5;1.58114;1.5;1.5;1.5;1;2"
                               "\n#Points;15;5;15.8114;15;15;15;10;20"
                               "\nCoverage;15;5;15.8114;15;15;15;10;20"
                               "\n"
                               "\nOverallStatistic_with_blood;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
                               "\nRMS;3.5;0.5;3.53553;3.5;3.5;3.5;3;4"
                               "\nMedian;3.5;0.5;3.53553;3.5;3.5;3.5;3;4"
                               "\n#Points;35;5;35.3553;35;35;35;30;40"
                               "\nCoverage;35;5;35.3553;35;35;35;30;40"
                               "\n";
  EXPECT_EQ(vemo::FormatOverallStatistics("Stereo_SD_d_blood", records), expected);
}

struct SplitCase
{
  const char * criterion;
  int lastIdOfFirstCondition;
  const char * firstWord;
  const char * secondWord; // empty: one block of all records
};

class ReportConditions : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(ReportConditions, PutsRecordsIntoTheirConditionBlocks)
{
  const SplitCase & c = GetParam();
  const int threshold = c.lastIdOfFirstCondition;
  // One record sits exactly at the threshold and one just above it. A split criterion must
  // therefore separate the two, and a single-block criterion must keep them together.
  const std::vector<vemo::ValidationData> records = { Record(threshold, 1.0, 1.0, 3, 0.0f),
                                                      Record(threshold + 1, 2.0, 2.0, 3, 0.0f) };
  const std::string text = vemo::FormatOverallStatistics(c.criterion, records);
  const std::string firstTitle = std::string("\nOverallStatistic_") + c.firstWord + ";";
  if (*c.secondWord == '\0')
  {
    // rfind at position 0 checks only whether the text starts with the title.
    EXPECT_EQ(text.rfind(firstTitle, 0), 0u) << text;
    EXPECT_NE(text.find("\nMedian;1.5;"), std::string::npos) << text; // both records in one block
    // The first title's word starts at offset 1, so searching from offset 2 finds only a second
    // block title.
    EXPECT_EQ(text.find("OverallStatistic_", 2), std::string::npos) << text;
    return;
  }
  const std::string secondTitle = std::string("\nOverallStatistic_") + c.secondWord + ";";
  const size_t second = text.find(secondTitle);
  ASSERT_NE(second, std::string::npos) << text;
  EXPECT_EQ(text.rfind(firstTitle, 0), 0u) << text;
  // Each single-record block has a Median row whose mean is that record's median, so 1 belongs
  // before the second title and 2 after it.
  EXPECT_NE(text.substr(0, second).find("\nMedian;1;"), std::string::npos) << text;
  EXPECT_NE(text.substr(second).find("\nMedian;2;"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Criteria,
                         ReportConditions,
                         ::testing::Values(SplitCase{ "Stereo_SD_d_all", 1, "all", "" },
                                           SplitCase{ "Stereo_SD_d_complete", 1, "complete", "" },
                                           SplitCase{ "Stereo_SD_d_blood", 2, "no_blood", "with_blood" },
                                           SplitCase{ "Stereo_SD_d_angle", 10, "direct_view", "angular_view" },
                                           SplitCase{ "Stereo_SD_d_smoke", 5, "no_smoke", "with_smoke" },
                                           SplitCase{ "Stereo_SD_d_distance", 10, "4cm", "7cm" },
                                           SplitCase{ "Other", 1, "", "" }));

TEST(ReportOverall, WritesNoBlockForAnEmptyCondition)
{
  // Id 6 is above the smoke threshold of 5, so only the with_smoke block appears, and it comes
  // first.
  const std::string text = vemo::FormatOverallStatistics("Stereo_SD_d_smoke", { Record(6, 1.0, 1.0, 3, 0.0f) });
  EXPECT_EQ(text.find("no_smoke"), std::string::npos);
  EXPECT_EQ(text.rfind("\nOverallStatistic_with_smoke;", 0), 0u);
  // No records give no blocks at all, not even a title.
  EXPECT_EQ(vemo::FormatOverallStatistics("Stereo_SD_d_all", {}), "");
}
} // namespace
