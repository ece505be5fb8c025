/*
 * Tests how FindCriteria discovers validation criteria. The fixture builds a temporary reference
 * tree that holds real criterion folders alongside decoys: a lower-case folder, a criterion-named
 * file, a symbolic link with a criterion name, and a link and a file inside a criterion. Each test
 * calls FindCriteria on the whole tree, on one criterion folder, or on a path that holds no
 * criterion, and checks the criteria found, the reference path and the dataset-folder count in
 * steps. IsCriterionName is checked separately for exact, case-sensitive matching.
 */
#include <filesystem>

#include <gtest/gtest.h>

#include "vemoValidationCriteria.h"
#include "vemoValidationTestFiles.h"

namespace
{
namespace fs = std::filesystem;

/** A reference folder with two criteria (2 and 3 dataset folders), a folder that
 * is no criterion, a criterion-named file, a criterion-named symbolic link and
 * a criterion with a symbolic link and a file among its dataset folders. */
class CriteriaDiscovery : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    const fs::path root = m_Folder.Path();
    // The lower-case "stereo_sd_d_all" folder matches a criterion name only if case is ignored, so
    // it must not be found.
    for (const char * folder : { "Stereo_SD_d_blood/a",
                                 "Stereo_SD_d_blood/b",
                                 "Stereo_SD_d_smoke/a",
                                 "Stereo_SD_d_smoke/b",
                                 "Stereo_SD_d_smoke/c",
                                 "Unrelated/a",
                                 "stereo_sd_d_all" })
    {
      fs::create_directories(root / folder);
    }
    // A regular file with a valid criterion name, which discovery must skip because it is not a
    // folder.
    vemo::test::WriteTextFile((root / "Stereo_SD_d_all").string(), "a file, not a folder");
    // An empty file among the blood dataset folders must not raise that criterion's dataset count.
    vemo::test::WriteTextFile((root / "Stereo_SD_d_blood/mapping.csv").string(), "");
    // A folder link with a valid criterion name at the top level; the expected criteria leave it
    // out.
    fs::create_directory_symlink(root / "Stereo_SD_d_smoke", root / "Stereo_SD_d_complete");
    // A link to a folder inside the blood criterion; the blood step counts below only hold if it
    // is not counted.
    fs::create_directory_symlink(root / "Unrelated/a", root / "Stereo_SD_d_blood/link");
  }

  vemo::test::TemporaryFolder m_Folder;
};

TEST_F(CriteriaDiscovery, FindsCriterionFoldersAndCountsTheirDatasetFolders)
{
  const vemo::CriteriaDiscovery found = vemo::FindCriteria(m_Folder.Path().string());
  EXPECT_EQ(found.referencePath, m_Folder.Path().string());
  std::vector<std::string> criteria = found.criteria;
  std::sort(criteria.begin(), criteria.end()); // the listing order is the file system's
  EXPECT_EQ(criteria, (std::vector<std::string>{ "Stereo_SD_d_blood", "Stereo_SD_d_smoke" }));
  // The blood criterion has 2 dataset folders (a, b; the link and mapping.csv are skipped) and the
  // smoke criterion has 3, giving 5.
  EXPECT_EQ(found.steps, 5u);
}

TEST_F(CriteriaDiscovery, ChosenCriterionFolderIsTheOnlyCriterionAndItsParentTheReference)
{
  // The same criterion folder is passed without and with a trailing separator, and both must give
  // the same result.
  for (const std::string suffix : { "", "/" })
  {
    const vemo::CriteriaDiscovery found = vemo::FindCriteria(m_Folder / "Stereo_SD_d_blood" + suffix);
    EXPECT_EQ(found.criteria, std::vector<std::string>{ "Stereo_SD_d_blood" }) << suffix;
    // The reference path is compared as a path object rather than as text.
    EXPECT_EQ(fs::path(found.referencePath), m_Folder.Path()) << suffix;
    EXPECT_EQ(found.steps, 2u) << suffix;
  }
}

TEST_F(CriteriaDiscovery, FindsNothingInMissingOrUnrelatedFolders)
{
  // Covers an unrelated folder, a missing folder, a criterion name inside a missing folder, and
  // the empty path.
  for (const std::string path :
       { m_Folder / "Unrelated", m_Folder / "missing", m_Folder / "missing/Stereo_SD_d_all", std::string() })
  {
    EXPECT_TRUE(vemo::FindCriteria(path).criteria.empty()) << path;
  }
}

TEST(CriterionNames, AreExactAndCaseSensitive)
{
  for (const char * name : { "Stereo_SD_d_all",
                             "Stereo_SD_d_distance",
                             "Stereo_SD_d_angle",
                             "Stereo_SD_d_smoke",
                             "Stereo_SD_d_blood",
                             "Stereo_SD_d_complete" })
  {
    EXPECT_TRUE(vemo::IsCriterionName(name)) << name;
  }
  // A lower-case name, a trailing space, a bare prefix and the empty string are all rejected.
  for (const char * name : { "stereo_sd_d_all", "Stereo_SD_d_all ", "Stereo_SD_d", "" })
  {
    EXPECT_FALSE(vemo::IsCriterionName(name)) << name;
  }
}
} // namespace
