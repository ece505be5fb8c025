/*
 * Runs the validate command through RunVemohx against a small reference tree built in a temporary
 * folder; RunVemohx returns the exit status and the captured standard output and error. The
 * fixture writes one criterion with a mapping file, raw and rectified masks, a result point list,
 * a cut surface and coverage points. It also writes a second criterion folder that has no mapping
 * file. The tests check the exact report numbers and where reports and surfaces go. They also
 * check that the reference folder is never written to, and that failures exit with 1 and usage
 * errors with 2.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "vemoRunVemohx.h"
#include "vemoValidationTestFiles.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

// Column header of every report; a report without any datasets is this line alone.
const std::string Header = "ID;ID_internal;Mean[mm];SD[mm];RMS[mm];Median[mm];Max[mm];Min[mm];#Points;Coverage[%]\n";

/** reference/Stereo_SD_d_all with one dataset "all_1" (ID 1), its result in
 * input/: points 1, 2 and 4 mm above the plane z = 0, one at the origin and one
 * (3 mm away) on the pixel that only the raw mask excludes; coverage 1 of 2
 * points. And reference/Stereo_SD_d_smoke without a mapping file. */
class ValidateCommand : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    const std::string all = m_Folder / "reference/Stereo_SD_d_all";
    // Maps dataset all_1 to ID 1 and internal ID 7, which open every data row as "1;7;".
    test::WriteTextFile(all + "/mapping.csv", "Criterion ID_internal ID Name\nStereo_SD_d_all 7 1 all_1\n");
    // 10 x 10 masks: the raw one marks pixel (5,5) and the rectified one marks none, which is why
    // the rectified run counts one more point.
    test::WriteMask(all + "/all_1/all_1_MASK_eval.png", 10, 10, { { 5, 5 } });
    test::WriteMask(all + "/all_1/all_1_MASK_REC_eval.png", 10, 10);
    test::WriteTextFile(m_Folder / "input/all_1_result.xyz", "1 1 0 0 1\n2 2 1 0 2\n3 3 0 0 0\n4 4 5 5 4\n5 5 3 3 3\n");
    test::WriteSurface(all + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut.stl", test::PlaneSurface(100.0));
    test::WritePointSetFile(all + "/Stereo_SD_d_all_1/Stereo_SD_d_all_1_CT_cut_coverage.mps",
                            { { 0, 0, 0 }, { 500, 500, 0 } });
    // A criterion folder with a dataset but no mapping.csv; it produces the warning that the first
    // test expects.
    fs::create_directories(m_Folder / "reference/Stereo_SD_d_smoke/smoke_1");
  }

  /** The report of the criterion in an output folder (relative to the test folder). */
  std::string
  Report(const std::string & output = "out") const
  {
    return test::ReadTextFile(m_Folder / (output + "/results_Stereo_SD_d_all.csv"));
  }

  test::TemporaryFolder m_Folder;
};

TEST_F(ValidateCommand, ValidatesTheCriteriaAndPrintsWarningsOnStandardError)
{
  // Twice: the second run replaces the report of the first.
  RunVemohx({ "validate", "--reference", "reference", "--input", "input", "--out", "out" }, m_Folder.Path());
  const VemohxOutcome outcome =
    RunVemohx({ "validate", "--reference", "reference", "--input", "input", "--out", "out" }, m_Folder.Path());
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  // From distances of 1, 2 and 4 mm: mean 7 / 3 = 2.33333, RMS sqrt(21 / 3) = 2.64575, population
  // SD sqrt(4.6667 / 3) = 1.24722, median 2. Coverage is 1 of 2 points, 50. With one dataset the
  // overall rows have SD 0 and every quantile equals the value.
  EXPECT_EQ(Report(),
            Header + "1;7;2.33333;1.24722;2.64575;2;4;1;3;50\n"
                     "\nOverallStatistic_all;Mean;SD;RMS;Median;Lower_quartile;Upper_quartile;Min;Max"
                     "\nRMS;2.64575;0;2.64575;2.64575;2.64575;2.64575;2.64575;2.64575"
                     "\nMedian;2;0;2;2;2;2;2;2"
                     "\n#Points;3;0;3;3;3;3;3;3"
                     "\nCoverage;50;0;50;50;50;50;50;50"
                     "\n\n");
  EXPECT_NE(outcome.err.find("vemohx: warning: mapping.csv not found! Please select the correct data folder "
                             "containing the mapping.csv file and data sets, e.g. Stereo_SD_d_all.\n"),
            std::string::npos)
    << outcome.err;
  // The warning goes to standard error, yet the run still exits 0 and confirms on standard output.
  EXPECT_NE(outcome.out.find("validation completed; reports written to out\n"), std::string::npos) << outcome.out;
  // Without --save-surfaces no surface is written, and the report never lands inside the reference
  // folder.
  EXPECT_FALSE(fs::exists(m_Folder / "out/Stereo_SD_d_all/all_1_SURFACE.stl"));
  EXPECT_FALSE(fs::exists(m_Folder / "reference/Stereo_SD_d_all/results_Stereo_SD_d_all.csv"));
}

TEST_F(ValidateCommand, OptionsChooseTheMaskAndSaveTheSurfaces)
{
  const VemohxOutcome outcome = RunVemohx(
    { "validate", "--rectified", "--reference", "reference/Stereo_SD_d_all", "--save-surfaces", "--input=input" },
    m_Folder.Path());
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  // Without --out the reports go beside the chosen reference folder.
  const std::string output = "reference/Stereo_SD_d_all_validation";
  // The rectified mask keeps the point at (5, 5): four points.
  EXPECT_EQ(Report(output).rfind(Header + "1;7;", 0), 0u) << Report(output);
  // #Points 4, then coverage 50: the rectified mask adds a point, but the coverage points are
  // unchanged.
  EXPECT_NE(Report(output).find(";4;50\n"), std::string::npos) << Report(output);
  EXPECT_TRUE(fs::is_regular_file(m_Folder / (output + "/Stereo_SD_d_all/all_1_SURFACE.stl")));
  EXPECT_FALSE(fs::exists(m_Folder / "reference/Stereo_SD_d_all/all_1/all_1_SURFACE.stl"));
  EXPECT_NE(outcome.out.find("reports written to " + (m_Folder / output)), std::string::npos) << outcome.out;
  // Only the chosen criterion was validated: no warning about the smoke criterion.
  EXPECT_EQ(outcome.err.find("vemohx: warning:"), std::string::npos) << outcome.err;
}

TEST_F(ValidateCommand, DatasetsWithoutResultsAreSkippedAndTheRunStillSucceeds)
{
  // Without --input the results are looked for below the reference folder only.
  const VemohxOutcome outcome = RunVemohx({ "validate", "--reference", "reference/Stereo_SD_d_all" }, m_Folder.Path());
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  // No results are found, so the report holds only the header, yet the exit status is still 0.
  EXPECT_EQ(Report("reference/Stereo_SD_d_all_validation"), Header);
  EXPECT_NE(outcome.err.find("all_1_result.xyz cannot be found"), std::string::npos) << outcome.err;
}

TEST_F(ValidateCommand, ExitStatusOfFailuresAndUsageErrors)
{
  struct Case
  {
    std::vector<std::string> arguments;
    int exitStatus;
    const char * err;
  };
  // Exit status 1 marks a failed validation, such as no usable criterion folders or an output
  // folder inside the reference folder. Exit status 2 marks a usage error, such as a missing
  // option or option value, an extra positional argument, or a value given to a flag.
  const Case cases[] = {
    { { "validate", "--reference", "input" },
      1,
      "vemohx: warning: No valid input Folders were found. Please select a valid Folder!\n" },
    { { "validate", "--reference", "missing" }, 1, "vemohx: warning: No valid input Folders were found." },
    { { "validate" }, 2, "vemohx: error: missing option '--reference'" },
    { { "validate", "--reference", "reference", "extra" }, 2, "vemohx: error: expected no positional arguments" },
    { { "validate", "--reference", "reference", "--rectified=yes" }, 2, "vemohx: error: " },
    { { "validate", "--reference" }, 2, "vemohx: error: " },
    { { "validate", "--reference", "reference", "--out" }, 2, "vemohx: error: " },
    { { "validate", "--reference", "reference", "--out", "reference" },
      1,
      "vemohx: warning: The output folder reference is inside the reference folder reference." },
    { { "validate", "--reference", "reference", "--out", "reference/Stereo_SD_d_all/out" },
      1,
      "is inside the reference folder reference. The reference data is kept unchanged" },
  };
  for (const Case & c : cases)
  {
    const VemohxOutcome outcome = RunVemohx(c.arguments, m_Folder.Path());
    EXPECT_EQ(outcome.exitStatus, c.exitStatus) << c.arguments.size() << " arguments: " << outcome.err;
    EXPECT_NE(outcome.err.find(c.err), std::string::npos) << outcome.err;
  }
  // None of the runs above, failed or refused, may leave a report or an output folder inside the
  // reference tree.
  EXPECT_FALSE(fs::exists(m_Folder / "reference/Stereo_SD_d_all/results_Stereo_SD_d_all.csv"));
  EXPECT_FALSE(fs::exists(m_Folder / "reference/Stereo_SD_d_all/out"));
}

TEST(ValidateCommandRealData, ValidatesACopyOfTheStereoCase)
{
  const fs::path source = fs::path(VEMO_SHARED_DATA_DIR) / "stereo-reconstruction";
  // Skipped rather than failed when the shared example data is absent.
  if (!fs::is_directory(source / "Stereo_SD_d_complete"))
  {
    GTEST_SKIP() << "example data not available: " << source;
  }
  // The reference folder is read as it is; everything goes to the output folder.
  test::TemporaryFolder folder;
  const VemohxOutcome outcome = RunVemohx(
    { "validate", "--reference", source.string(), "--out", folder / "out", "--save-surfaces" }, folder.Path());
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(outcome.err.find("vemohx: warning:"), std::string::npos) << outcome.err;
  const std::string report = test::ReadTextFile(folder / "out/results_Stereo_SD_d_complete.csv");
  // The first data row must be ID 22 with internal ID 1.
  EXPECT_EQ(report.rfind(Header + "22;1;", 0), 0u) << report;
  EXPECT_NE(report.find("\nOverallStatistic_complete;"), std::string::npos) << report;
  // Over 10000 bytes, so a real surface was saved rather than an empty file.
  EXPECT_GT(fs::file_size(folder / "out/Stereo_SD_d_complete/Stereo_SD_d_complete_22_SURFACE.stl"), 10000u);
  EXPECT_FALSE(fs::exists(source / "Stereo_SD_d_complete/results_Stereo_SD_d_complete.csv"));
}
} // namespace
} // namespace vemo
