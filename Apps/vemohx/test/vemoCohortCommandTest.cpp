#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "vemoCsvRows.h"
#include "vemoIOUtil.h"
#include "vemoImageAccess.h"
#include "vemoRunVemohx.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace vemo
{
namespace
{
std::string
ReadText(const fs::path & path)
{
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void
WriteText(const fs::path & path, const std::string & text)
{
  std::ofstream out(path, std::ios::binary);
  out << text;
}

/** The rows of a CSV text, RFC 4180 quoting, as maps from the header's names. */
std::vector<std::map<std::string, std::string>>
ParseCsv(const std::string & text)
{
  const std::vector<std::vector<std::string>> rows = CsvRows(text);
  std::vector<std::map<std::string, std::string>> records;
  for (std::size_t r = 1; r < rows.size(); ++r)
  {
    EXPECT_EQ(rows[r].size(), rows[0].size()) << "row " << r;
    std::map<std::string, std::string> record;
    for (std::size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c)
    {
      record[rows[0][c]] = rows[r][c];
    }
    records.push_back(record);
  }
  return records;
}

/** Voxels per value of an image file, and the volume of one voxel in ml. */
struct VoxelCounts
{
  std::map<long, std::size_t> count;
  double voxelMl = 0.0;
};

VoxelCounts
CountVoxels(const fs::path & file)
{
  const auto image = IOUtil::ReadImage(file.string());
  VoxelCounts counts;
  AccessFixedDimensionByItk<AllPixelTypes, 3>(image.GetPointer(),
                                              [&](auto * itkImage)
                                              {
                                                const auto * voxels = itkImage->GetBufferPointer();
                                                const std::size_t n =
                                                  itkImage->GetLargestPossibleRegion().GetNumberOfPixels();
                                                for (std::size_t i = 0; i < n; ++i)
                                                {
                                                  ++counts.count[static_cast<long>(voxels[i])];
                                                }
                                              });
  const auto spacing = image->GetGeometry(0)->GetSpacing();
  counts.voxelMl = spacing[0] * spacing[1] * spacing[2] / 1000.0;
  return counts;
}

double
Number(const std::map<std::string, std::string> & row, const std::string & column)
{
  const auto found = row.find(column);
  EXPECT_NE(found, row.end()) << column;
  EXPECT_FALSE(found == row.end() || found->second.empty()) << column << " is empty";
  return found == row.end() || found->second.empty() ? -1.0 : std::stod(found->second);
}

/** A case name that needs escaping in CSV, HTML and SVG. */
const std::string OddName = "p<b>&\"q\",r";

/** Six phantom cases and a broken one, planned once for the suite:
 * c1, c2 complete; c3 without landmarks; c4 without hepatic tree or mask;
 * c5 with the portal vein only as a mask; OddName complete; broken with a
 * truncated liver file. */
class CohortCommandTest : public ::testing::Test
{
protected:
  static void
  SetUpTestSuite()
  {
    s_Root = fs::temp_directory_path() / ("vemo_cohort_" + std::to_string(getpid()));
    fs::remove_all(s_Root);
    fs::create_directories(s_Root / "cases");
    const std::vector<std::pair<std::string, int>> phantoms = { { "c1", 1 }, { "c2", 2 }, { "c3", 3 },
                                                                { "c4", 4 }, { "c5", 5 }, { OddName, 6 } };
    for (const auto & [name, seed] : phantoms)
    {
      const auto made = RunVemohx(
        { "phantom", "--size", "small", "--seed", std::to_string(seed), "--out", (Cases() / name).string() }, s_Root);
      ASSERT_EQ(made.exitStatus, 0) << made.err;
    }
    fs::remove(Cases() / "c3" / "landmarks.csv");
    fs::remove(Cases() / "c4" / "hepatic.ves");
    fs::remove(Cases() / "c4" / "hepatic_mask.nii.gz");
    fs::remove(Cases() / "c5" / "portal.ves");
    fs::create_directories(Cases() / "broken");
    const std::string liver = ReadText(Cases() / "c1" / "liver.nii.gz");
    WriteText(Cases() / "broken" / "liver.nii.gz", liver.substr(0, liver.size() / 3));
    s_FirstRun = RunVemohx({ "cohort", "cases", "--out", "out", "--jobs", "2", "--no-pictures" }, s_Root);
  }

  static void
  TearDownTestSuite()
  {
    std::error_code ignored;
    fs::remove_all(s_Root, ignored);
  }

  static fs::path
  Cases()
  {
    return s_Root / "cases";
  }
  static fs::path
  Out()
  {
    return s_Root / "out";
  }

  static std::map<std::string, std::map<std::string, std::string>>
  Rows()
  {
    std::map<std::string, std::map<std::string, std::string>> rows;
    for (const auto & row : ParseCsv(ReadText(Out() / "cohort.csv")))
    {
      rows[row.at("case")] = row;
    }
    return rows;
  }

  /** When each case's result file was last written. */
  static std::map<std::string, fs::file_time_type>
  ResultTimes()
  {
    std::map<std::string, fs::file_time_type> times;
    for (const auto & entry : fs::directory_iterator(Out()))
    {
      if (fs::exists(entry.path() / "result.json"))
      {
        times[entry.path().filename().string()] = fs::last_write_time(entry.path() / "result.json");
      }
    }
    return times;
  }

  static Json
  Result(const std::string & name)
  {
    return Json::parse(ReadText(Out() / name / "result.json"));
  }

  // The checks, in the order they run on the one planned cohort.
  void
  RowsHoldTheFiguresOfTheCasesOwnFiles();
  void
  MissingRolesSkipTheirStepsAndSaySo();
  void
  BrokenCaseFailsInItsRowAlone();
  void
  NamesAreEscapedInCsvHtmlAndSvg();
  void
  RerunsPlanOnlyWhatChanged();

  static fs::path s_Root;
  static VemohxOutcome s_FirstRun;
};

fs::path CohortCommandTest::s_Root;
VemohxOutcome CohortCommandTest::s_FirstRun;

void
CohortCommandTest::RowsHoldTheFiguresOfTheCasesOwnFiles()
{
  EXPECT_EQ(s_FirstRun.exitStatus, 1) << s_FirstRun.err;
  // The progress line counted every case.
  EXPECT_NE(s_FirstRun.err.find("7/7 done, 1 failed, 0 running"), std::string::npos) << s_FirstRun.err;
  const auto rows = Rows();
  ASSERT_EQ(rows.size(), 7u);
  for (const std::string name : { "c1", "c2", "c3", "c4", "c5", OddName.c_str() })
  {
    SCOPED_TRACE(name);
    ASSERT_EQ(rows.count(name), 1u);
    const auto & row = rows.at(name);
    EXPECT_EQ(row.at("status"), "ok");
    EXPECT_EQ(row.at("error"), "");
    const auto liver = CountVoxels(Cases() / name / "liver.nii.gz");
    EXPECT_NEAR(Number(row, "organ_ml"), liver.count.at(1) * liver.voxelMl, 1e-3);

    // Each proposal's volumes from its label image, by the resection type
    // its proposal.json gives each label.
    for (const std::string proposal : { "couinaud", "status", "plane" })
    {
      const fs::path folder = Out() / name / proposal;
      if (!fs::exists(folder / "labels.nii.gz"))
      {
        EXPECT_EQ(row.at(proposal + "_remnant_ml"), "") << proposal;
        continue;
      }
      const Json descriptor = Json::parse(ReadText(folder / "proposal.json"));
      const auto labels = CountVoxels(folder / "labels.nii.gz");
      std::size_t resected = 0;
      std::size_t remnant = 0;
      std::size_t all = 0;
      for (const auto & label : descriptor["labels"])
      {
        const auto found = labels.count.find(label["label"].get<long>());
        const std::size_t n = found == labels.count.end() ? 0 : found->second;
        all += n;
        resected += label["resectionType"].get<int>() == 3 ? n : 0;
        remnant += label["resectionType"].get<int>() == 2 ? n : 0;
      }
      EXPECT_NEAR(Number(row, proposal + "_resected_ml"), resected * labels.voxelMl, 1e-3) << proposal;
      EXPECT_NEAR(Number(row, proposal + "_remnant_ml"), remnant * labels.voxelMl, 1e-3) << proposal;
      EXPECT_NEAR(Number(row, proposal + "_remnant_percent"), 100.0 * remnant / all, 1e-3) << proposal;
      // Functional: the voxels the remnant's label image marks 1.
      const auto functional = CountVoxels(folder / "remnant" / "remnant.nii.gz");
      const std::size_t working = functional.count.count(1) ? functional.count.at(1) : 0;
      EXPECT_NEAR(Number(row, proposal + "_functional_remnant_ml"), working * functional.voxelMl, 1e-3) << proposal;
    }
  }
}

void
CohortCommandTest::MissingRolesSkipTheirStepsAndSaySo()
{
  const auto rows = Rows();
  struct Expected
  {
    std::string name;
    std::string emptyProposal;
    std::string skippedStep;
    std::string reason;
  };
  for (const Expected & e : std::vector<Expected>{ { "c3", "plane", "plane proposal", "no landmarks" },
                                                   { "c4", "status", "status proposal", "no hepatic tree" } })
  {
    SCOPED_TRACE(e.name);
    const auto & row = rows.at(e.name);
    EXPECT_EQ(row.at("status"), "ok");
    for (const char * column : { "_resected_ml", "_remnant_ml", "_remnant_percent", "_functional_remnant_ml" })
    {
      EXPECT_EQ(row.at(e.emptyProposal + column), "") << column;
    }
    EXPECT_FALSE(row.at("couinaud_remnant_ml").empty());
    const Json result = Result(e.name);
    bool said = false;
    for (const auto & skipped : result["skipped"])
    {
      said = said || (skipped["step"] == e.skippedStep && skipped["reason"] == e.reason);
    }
    EXPECT_TRUE(said) << result.dump();
    EXPECT_NE(ReadText(Out() / "logs" / (e.name + ".log")).find("skipped " + e.skippedStep), std::string::npos);
  }
  // Without the hepatic tree the functional remnant comes from the portal tree alone.
  EXPECT_FALSE(rows.at("c4").at("couinaud_functional_remnant_ml").empty());
  // Only a portal mask: the tree is built from it and the functional
  // remnants use it; a tree from a mask knows no Couinaud segments, so that
  // proposal fails on this case alone and says so.
  EXPECT_TRUE(fs::exists(Out() / "c5" / "portal_from_mask.ves"));
  EXPECT_FALSE(fs::exists(Out() / "c1" / "portal_from_mask.ves"));
  EXPECT_EQ(rows.at("c5").at("status"), "ok");
  EXPECT_FALSE(rows.at("c5").at("plane_functional_remnant_ml").empty());
  EXPECT_EQ(rows.at("c5").at("couinaud_remnant_ml"), "");
  const Json c5 = Result("c5");
  ASSERT_EQ(c5["skipped"].size(), 1u) << c5.dump();
  EXPECT_EQ(c5["skipped"][0]["step"], "couinaud proposal");
  EXPECT_EQ(c5["skipped"][0]["reason"].get<std::string>().rfind("failed: ", 0), 0u);
}

void
CohortCommandTest::BrokenCaseFailsInItsRowAlone()
{
  const auto rows = Rows();
  const auto & row = rows.at("broken");
  EXPECT_EQ(row.at("status"), "failed");
  EXPECT_NE(row.at("error").find("liver.nii.gz"), std::string::npos) << row.at("error");
  for (const auto & [column, value] : row)
  {
    if (column != "case" && column != "status" && column != "error")
    {
      EXPECT_EQ(value, "") << column;
    }
  }
  // The gathering alone gives the same verdict.
  const auto gathered = RunVemohx({ "cohort", "cases", "--out", "out", "--gather" }, s_Root);
  EXPECT_EQ(gathered.exitStatus, 1) << gathered.err;
  EXPECT_NE(gathered.out.find("7 cases, 6 planned, 1 failed"), std::string::npos) << gathered.out;
}

void
CohortCommandTest::NamesAreEscapedInCsvHtmlAndSvg()
{
  const std::string csv = ReadText(Out() / "cohort.csv");
  EXPECT_NE(csv.find("\"p<b>&\"\"q\"\",r\",ok,"), std::string::npos) << csv;
  EXPECT_EQ(Rows().count(OddName), 1u);
  EXPECT_EQ(ParseCsv(ReadText(Out() / "timings.csv")).front().count("seconds"), 1u);

  const std::string html = ReadText(Out() / "cohort.html");
  const std::string escaped = "p&lt;b&gt;&amp;&quot;q&quot;,r";
  EXPECT_EQ(html.find("p<b>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"name\">" + escaped + "</td>"), std::string::npos);
  const auto distribution = html.find("<svg id=\"remnant-distribution\"");
  const auto scatter = html.find("<svg id=\"functional-against-remnant\"");
  ASSERT_NE(distribution, std::string::npos);
  ASSERT_NE(scatter, std::string::npos);
  EXPECT_NE(html.find("<title>" + escaped + ", couinaud: remnant", scatter), std::string::npos);
  // One point per case and proposal with a functional remnant: 3 for c1,
  // c2 and the odd name, 2 for c3 (no plane), c4 (no status) and c5 (no
  // Couinaud), none for the broken case.
  std::size_t points = 0;
  for (auto at = html.find("<circle class=\"case\"", scatter); at != std::string::npos;
       at = html.find("<circle class=\"case\"", at + 1))
  {
    ++points;
  }
  EXPECT_EQ(points, 15u);
}

void
CohortCommandTest::RerunsPlanOnlyWhatChanged()
{
  const auto first = ResultTimes();
  ASSERT_EQ(first.size(), 7u);

  // Nothing changed: no case is planned again.
  const auto again = RunVemohx({ "cohort", "cases", "--out", "out", "--jobs", "2", "--no-pictures" }, s_Root);
  EXPECT_EQ(again.exitStatus, 1) << again.err;
  EXPECT_EQ(ResultTimes(), first);
  EXPECT_NE(ReadText(Out() / "logs" / "c1.log").find("not planned again"), std::string::npos);

  // One case's input changes (a landmark moves): only that case runs again.
  std::string landmarks = ReadText(Cases() / "c2" / "landmarks.csv");
  landmarks.erase(landmarks.find_last_of('\n', landmarks.size() - 2) + 1);
  WriteText(Cases() / "c2" / "landmarks.csv", landmarks);
  const auto changed = RunVemohx({ "cohort", "cases", "--out", "out", "--jobs", "2", "--no-pictures" }, s_Root);
  EXPECT_EQ(changed.exitStatus, 1) << changed.err;
  const auto second = ResultTimes();
  for (const auto & [name, time] : second)
  {
    EXPECT_EQ(time != first.at(name), name == "c2") << name;
  }
  EXPECT_NE(ReadText(Out() / "logs" / "c2.log").find("planned in"), std::string::npos);

  // Other options are other inputs, and --force plans every case again.
  const auto forced =
    RunVemohx({ "cohort", "cases", "--out", "out", "--jobs", "2", "--no-pictures", "--force" }, s_Root);
  EXPECT_EQ(forced.exitStatus, 1) << forced.err;
  for (const auto & [name, time] : ResultTimes())
  {
    EXPECT_NE(time, second.at(name)) << name;
  }
  const auto wider =
    RunVemohx({ "cohort", "cases", "--out", "out", "--jobs", "2", "--no-pictures", "--margin-mm", "12" }, s_Root);
  EXPECT_EQ(wider.exitStatus, 1) << wider.err;
  EXPECT_NE(ReadText(Out() / "logs" / "c1.log").find("planned in"), std::string::npos);
}

/** The cohort is planned once (phantoms and a cohort run take seconds); the
 * checks then look at it in turn, the re-runs last. */
TEST_F(CohortCommandTest, PlansFolderCasesFailsBrokenOnesAndRerunsOnlyChanges)
{
  RowsHoldTheFiguresOfTheCasesOwnFiles();
  MissingRolesSkipTheirStepsAndSaySo();
  BrokenCaseFailsInItsRowAlone();
  NamesAreEscapedInCsvHtmlAndSvg();
  RerunsPlanOnlyWhatChanged();
}

/** A manifest naming the files of one phantom case by paths relative to it. */
class CohortManifestTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    m_Root = fs::temp_directory_path() / ("vemo_cohort_manifest_" + std::to_string(getpid()));
    fs::remove_all(m_Root);
    fs::create_directories(m_Root / "data");
    const auto made = RunVemohx({ "phantom", "--size", "small", "--seed", "7", "--out", "data/seven" }, m_Root);
    ASSERT_EQ(made.exitStatus, 0) << made.err;
  }
  void
  TearDown() override
  {
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
  }
  fs::path m_Root;
};

TEST_F(CohortManifestTest, ManifestCasesRunWithPictures)
{
  // The portal vein by its mask column; a grey-value image as the CT (the
  // liver mask stands in for one).
  WriteText(m_Root / "data" / "manifest.csv",
            "case,liver,tumor,portal_mask,hepatic,landmarks,ct\n"
            "by mask,seven/liver.nii.gz,seven/tumor.nii.gz,seven/portal_mask.nii.gz,seven/hepatic.ves,"
            "seven/landmarks.csv,seven/liver.nii.gz\n");
  const auto run = RunVemohx({ "cohort", "data/manifest.csv", "--out", "out", "--jobs", "1" }, m_Root);
  ASSERT_EQ(run.exitStatus, 0) << run.err << run.out;
  const auto rows = ParseCsv(ReadText(m_Root / "out" / "cohort.csv"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].at("case"), "by mask");
  EXPECT_EQ(rows[0].at("status"), "ok");
  const auto liver = CountVoxels(m_Root / "data" / "seven" / "liver.nii.gz");
  EXPECT_NEAR(Number(rows[0], "organ_ml"), liver.count.at(1) * liver.voxelMl, 1e-3);
  EXPECT_TRUE(fs::exists(m_Root / "out" / "by mask" / "portal_from_mask.ves"));
  EXPECT_NE(ReadText(m_Root / "out" / "by mask" / "scene" / "case.rs").find("\"ct\""), std::string::npos);
  for (const char * view : { "anterior", "posterior", "cranial", "caudal", "dexter", "sinister" })
  {
    EXPECT_GT(fs::file_size(m_Root / "out" / "by mask" / "screenshots" / (std::string("anatomy_") + view + ".png")),
              1000u)
      << view;
  }
  EXPECT_NE(ReadText(m_Root / "out" / "by mask" / "report.html").find("data:image/png;base64,"), std::string::npos);
}

TEST_F(CohortManifestTest, BadManifestsAreRefused)
{
  struct Case
  {
    const char * text;
    const char * message;
  };
  for (const Case & c :
       std::vector<Case>{ { "case,liver\nx,../data/seven/liver.nii.gz\n", "leaves the manifest's folder" },
                          { "case,liver,spleen\nx,seven/liver.nii.gz,seven/liver.nii.gz\n", "unknown column 'spleen'" },
                          { "liver\nseven/liver.nii.gz\n", "no column 'case'" },
                          { "case,liver\nx,seven/liver.nii.gz\nx,seven/liver.nii.gz\n", "appears twice" },
                          { "case,liver\n../x,seven/liver.nii.gz\n", "not a plain folder name" },
                          { "case,liver\nlogs,seven/liver.nii.gz\n", "is kept for the cohort's own folder" } })
  {
    SCOPED_TRACE(c.text);
    WriteText(m_Root / "data" / "manifest.csv", c.text);
    const auto run = RunVemohx({ "cohort", "data/manifest.csv", "--out", "out", "--no-pictures" }, m_Root);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(m_Root / "out" / "cohort.csv"));
  }
  // An absolute path the user wrote is taken as it is.
  WriteText(m_Root / "data" / "manifest.csv",
            "case,liver\nx," + (m_Root / "data" / "seven" / "liver.nii.gz").string() + "\n");
  const auto run = RunVemohx({ "cohort", "data/manifest.csv", "--out", "out", "--no-pictures" }, m_Root);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
}

TEST(CohortUsage, UsageErrorsAndMissingCases)
{
  const fs::path folder = fs::temp_directory_path() / ("vemo_cohort_usage_" + std::to_string(getpid()));
  fs::create_directories(folder / "cases" / "only");
  struct Case
  {
    std::vector<std::string> arguments;
    int exitStatus;
    const char * message;
  };
  for (const Case & c : std::vector<Case>{
         { { "cohort", "cases" }, 2, "missing option '--out'" },
         { { "cohort", "--out", "out" }, 2, "CASES" },
         { { "cohort", "cases", "--out", "out", "--jobs", "0" }, 2, "--jobs" },
         { { "cohort", "cases", "--out", "out", "--run-case", "1", "--no-pictures" }, 2, "below 1" },
         { { "cohort", "cases", "--out", "out", "--run-case", "0", "--gather" }, 2, "exclude each other" },
         { { "cohort", "nothing-here", "--out", "out" }, 1, "nothing-here: no such folder or manifest" },
         { { "cohort", "cases", "--out", "cases" }, 1, "the output folder is the cases' folder" } })
  {
    SCOPED_TRACE(c.arguments.back());
    const auto run = RunVemohx(c.arguments, folder);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // A case folder without a liver fails in its row; the run goes on to the
  // tables. A half-made folder of the case left by a process that is gone
  // (no process has that id) is cleared away.
  fs::create_directories(folder / "out" / ".only.running-2147483000");
  const auto run = RunVemohx({ "cohort", "cases", "--out", "out", "--no-pictures" }, folder);
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_FALSE(fs::exists(folder / "out" / ".only.running-2147483000"));
  EXPECT_NE(ReadText(folder / "out" / "cohort.csv").find("only,failed,the case has no liver file"), std::string::npos);
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}
} // namespace
} // namespace vemo
