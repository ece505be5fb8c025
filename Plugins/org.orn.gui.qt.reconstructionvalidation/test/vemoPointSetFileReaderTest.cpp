/*
 * Tests for vemo::ReadPointSetFile, which reads an XML point set file into a point container. Each
 * test writes its input into a TemporaryFolder with WriteTextFile and then reads it back. The
 * tests cover three kinds of behaviour: only time series 0 is read, with its points ordered by id;
 * empty sets give zero points; and every malformed or missing file raises an itk::ExceptionObject.
 * A last test reads a real example file when the shared data folder holds it.
 */
#include <gtest/gtest.h>
#include <itkMacro.h>

#include "vemoPointSetFileReader.h"
#include "vemoValidationTestFiles.h"

namespace
{
// XML declaration, root element and file version. Each test appends a point_set element and, where
// the case needs one, the closing root tag.
const std::string Header = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<point_set_file><file_version>0.1</file_version>";

// Builds one point element from raw strings, so a test can put malformed ids or coordinates into
// the file unchanged.
std::string
Point(const std::string & id, const std::string & x, const std::string & y, const std::string & z)
{
  return "<point><id>" + id + "</id><specification>0</specification><x>" + x + "</x><y>" + y + "</y><z>" + z +
         "</z></point>";
}

TEST(PointSetFileReader, ReadsTimeStepZeroOrderedById)
{
  vemo::test::TemporaryFolder folder;
  const std::string path = folder / "points.mps";
  // Time series 1 comes first and holds a 9, 9, 9 point that must not appear. Time series 0 lists
  // id 5 before id 2, so the expected x of 4 at index 0 shows the points are sorted by id, not
  // kept in file order. The values " 4 " and "3e1" check that surrounding blanks and exponents
  // parse, giving 4 and 30.
  vemo::test::WriteTextFile(path, Header + "<point_set><time_series><time_series_id>1</time_series_id>" +
                                    Point("0", "9", "9", "9") + "</time_series><time_series><time_series_id>0" +
                                    "</time_series_id>" + Point("5", "1.5", "-2", "3e1") + Point("2", " 4 ", "5", "6") +
                                    "</time_series></point_set></point_set_file>");
  const auto points = vemo::ReadPointSetFile(path);
  ASSERT_EQ(points->GetNumberOfPoints(), 2);
  EXPECT_EQ(points->GetPoint(0)[0], 4.0);
  EXPECT_EQ(points->GetPoint(1)[0], 1.5);
  EXPECT_EQ(points->GetPoint(1)[1], -2.0);
  EXPECT_EQ(points->GetPoint(1)[2], 30.0);
}

TEST(PointSetFileReader, ReadsEmptyPointSets)
{
  vemo::test::TemporaryFolder folder;
  // Two forms of an empty set: a self-closing point_set, and a time series 0 that holds no points.
  for (const std::string body : { "<point_set/>", "<point_set><time_series><time_series_id>0</time_series_id>"
                                                  "</time_series></point_set>" })
  {
    vemo::test::WriteTextFile(folder / "empty.mps", Header + body + "</point_set_file>");
    EXPECT_EQ(vemo::ReadPointSetFile(folder / "empty.mps")->GetNumberOfPoints(), 0) << body;
  }
}

class PointSetFileReaderMalformed : public ::testing::TestWithParam<std::string>
{
};

TEST_P(PointSetFileReaderMalformed, StopsWithAnErrorNamingTheFile)
{
  vemo::test::TemporaryFolder folder;
  const std::string path = folder / "bad.mps";
  vemo::test::WriteTextFile(path, GetParam());
  try
  {
    vemo::ReadPointSetFile(path);
    FAIL() << "no error for " << GetParam();
  }
  catch (const itk::ExceptionObject & error)
  {
    // The description must contain the file path, so a failure can be traced to its file.
    EXPECT_NE(std::string(error.GetDescription()).find(path), std::string::npos) << error.GetDescription();
  }
}

// The cases are, in order: an empty file; XML cut off 30 characters into a point; no point_set; a
// wrong root element; a non-numeric y; an empty z; a z with a unit suffix; a z that overflows a
// double; a non-numeric id; and a point with no id and no z.
INSTANTIATE_TEST_SUITE_P(
  Cases, PointSetFileReaderMalformed,
  ::testing::Values(std::string(), Header + "<point_set><time_series><time_series_id>0</time_series_id>" + // truncated
                                     Point("0", "1", "2", "3").substr(0, 30),
                    Header + "</point_set_file>",                                                     // no point_set
                    "<?xml version=\"1.0\"?><other><point_set/></other>",                             // wrong root
                    Header + "<point_set>" + Point("0", "1", "abc", "3") + "</point_set></point_set_file>",
                    Header + "<point_set>" + Point("0", "1", "2", "") + "</point_set></point_set_file>",
                    Header + "<point_set>" + Point("0", "1", "2", "3mm") + "</point_set></point_set_file>",
                    Header + "<point_set>" + Point("0", "1", "2", "1e999") + "</point_set></point_set_file>",
                    Header + "<point_set>" + Point("x", "1", "2", "3") + "</point_set></point_set_file>",
                    Header + "<point_set><point><x>1</x><y>2</y></point></point_set></point_set_file>"));

TEST(PointSetFileReader, ThrowsForMissingFile)
{
  // Only the exception type is checked here, not the path in the message.
  EXPECT_THROW(vemo::ReadPointSetFile("/nonexistent/folder/points.mps"), itk::ExceptionObject);
}

TEST(PointSetFileReader, ReadsTheRealCoverageFile)
{
  const std::string path = std::string(VEMO_SHARED_DATA_DIR) +
                           "/stereo-reconstruction/Stereo_SD_d_complete/Stereo_SD_d_complete_22/"
                           "Stereo_SD_d_complete_22_CT_cut_coverage.mps";
  // The test is skipped, not failed, on machines without the example data.
  if (!std::filesystem::exists(path))
  {
    GTEST_SKIP() << "example data not available: " << path;
  }
  const auto points = vemo::ReadPointSetFile(path);
  ASSERT_EQ(points->GetNumberOfPoints(), 40);
  // EXPECT_DOUBLE_EQ allows a few units in the last place, since the file's decimal text need not
  // round-trip exactly.
  EXPECT_DOUBLE_EQ(points->GetPoint(0)[0], 1.70061);
  EXPECT_DOUBLE_EQ(points->GetPoint(0)[2], 59.0669);
  EXPECT_DOUBLE_EQ(points->GetPoint(39)[1], -5.33664);
}
} // namespace
