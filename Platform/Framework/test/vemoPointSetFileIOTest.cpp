/*
 * Tests the XML point-set reader and writer that work with .mps files. Small helpers build points,
 * write a set through PointSetWriter, and read one through PointSetReader. The tests cover an
 * exact round trip of ids, time steps and coordinate bits, and the element layout of a written
 * file checked with TinyXML. They also read a shared example file when it is present. The
 * remaining tests check that malformed input and failed writes give errors that state the reason,
 * with each case written to a file in the fixture's temporary directory.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include <tinyxml.h>

#include "vemoErrorOf.h"
#include "vemoPointSetReader.h"
#include "vemoPointSetWriter.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
Point3D
MakePoint(double x, double y, double z)
{
  Point3D point;
  point[0] = x;
  point[1] = y;
  point[2] = z;
  return point;
}

// Fails the test when the writer reports no success, but still returns, so the caller's read goes
// ahead.
void
WritePointSet(const PointSet * pointSet, const std::string & path)
{
  auto writer = PointSetWriter::New();
  writer->SetInput(pointSet);
  writer->SetFileName(path);
  writer->Update();
  EXPECT_TRUE(writer->GetSuccess());
}

// Does not catch: an error from Update reaches the caller, which lets the refusal tests wrap the
// call in ErrorOf.
PointSet::Pointer
ReadPointSet(const std::string & path)
{
  auto reader = PointSetReader::New();
  reader->SetFileName(path);
  reader->Update();
  return reader->GetOutput();
}

using PointSetFiles = TemporaryDirectoryTest;

TEST_F(PointSetFiles, RoundTripKeepsIdsTimeStepsAndEveryBitOfTheCoordinates)
{
  // Values that are easy to print wrongly: thirds and sevenths, the extremes of the exponent, the
  // smallest denormal, the largest double, negative zero and a long decimal. They survive only if
  // the writer prints every significant digit.
  const double awkward[] = { 0.1,
                             1.0 / 3.0,
                             -2.0 / 7.0,
                             1e300,
                             -1e-300,
                             std::numeric_limits<double>::denorm_min(),
                             std::numeric_limits<double>::max(),
                             -0.0,
                             123456789.123456789,
                             59.0669 };
  auto pointSet = PointSet::New();
  int id = 0;
  for (double value : awkward)
  {
    // Ids step by 7 (0, 7, ... 63), so the ids are not consecutive. y is the negated value and z
    // is half of it, so the sign and the scale vary too.
    pointSet->InsertPoint(id, MakePoint(value, -value, value * 0.5), 0);
    id += 7;
  }
  // A large id shows that ids are kept as given and not renumbered.
  pointSet->InsertPoint(1000000, MakePoint(1, 2, 3), 0);
  // Time step 1 stays empty; time step 2 has a point.
  pointSet->InsertPoint(3, MakePoint(-4.25, 5.5, 6.125), 2);
  // Inserting at time step 2 makes three steps, and the empty step 1 must still be there after the
  // round trip.
  ASSERT_EQ(pointSet->GetTimeSteps(), 3u);

  const std::string path = this->Path("points.mps");
  WritePointSet(pointSet, path);
  PointSet::Pointer read = ReadPointSet(path);
  ASSERT_EQ(read->GetTimeSteps(), 3u);
  for (unsigned int t = 0; t < 3; ++t)
  {
    const auto & expected = pointSet->GetPointMap(t);
    const auto & actual = read->GetPointMap(t);
    ASSERT_EQ(actual.size(), expected.size()) << "time step " << t;
    // Walks both maps side by side. The size check before it keeps a in range, and both maps are
    // visited in id order.
    for (auto e = expected.begin(), a = actual.begin(); e != expected.end(); ++e, ++a)
    {
      EXPECT_EQ(a->first, e->first);
      for (unsigned int k = 0; k < 3; ++k)
      {
        EXPECT_EQ(a->second.position[k], e->second.position[k]) << "point " << e->first << ", coordinate " << k;
        // EXPECT_EQ holds 0.0 and -0.0 equal, so the sign bit is compared on its own.
        EXPECT_EQ(std::signbit(a->second.position[k]), std::signbit(e->second.position[k]));
      }
    }
  }
}

TEST_F(PointSetFiles, WrittenFileHasTheLayoutOfTheExampleFiles)
{
  auto pointSet = PointSet::New();
  // Inserted without a time step, so the file must list the point in time series 0.
  pointSet->InsertPoint(4, MakePoint(1.5, -2, 3e-5));
  const std::string path = this->Path("layout.mps");
  WritePointSet(pointSet, path);

  TiXmlDocument document;
  ASSERT_TRUE(document.LoadFile(path.c_str()));
  TiXmlHandle root(document.RootElement());
  ASSERT_NE(document.RootElement(), nullptr);
  EXPECT_EQ(document.RootElement()->ValueStr(), "point_set_file");
  ASSERT_NE(root.FirstChildElement("file_version").Element(), nullptr);
  EXPECT_STREQ(root.FirstChildElement("file_version").Element()->GetText(), "0.1");
  TiXmlHandle series = root.FirstChildElement("point_set").FirstChildElement("time_series");
  ASSERT_NE(series.FirstChildElement("time_series_id").Element(), nullptr);
  EXPECT_STREQ(series.FirstChildElement("time_series_id").Element()->GetText(), "0");
  TiXmlHandle point = series.FirstChildElement("point");
  ASSERT_NE(point.Element(), nullptr);
  // The expected text of each child of the point. z must appear as "3e-05", so this test fixes the
  // exact text form of a coordinate, not just its value.
  const std::pair<const char *, const char *> expected[] = {
    { "id", "4" }, { PointSetReader::PointKindElement, "0" }, { "x", "1.5" }, { "y", "-2" }, { "z", "3e-05" }
  };
  for (const auto & [name, text] : expected)
  {
    // A missing element gives a null Element(), which is checked before GetText is called on it.
    ASSERT_NE(point.FirstChildElement(name).Element(), nullptr) << name;
    EXPECT_STREQ(point.FirstChildElement(name).Element()->GetText(), text) << name;
  }
}

TEST(PointSetReader, ReadsTheRealCoveragePoints)
{
  const std::string path = SharedDataPath(
    "stereo-reconstruction/Stereo_SD_d_complete/Stereo_SD_d_complete_22/Stereo_SD_d_complete_22_CT_cut_coverage.mps");
  // SharedDataPath gives an empty path when the example data is absent, and the test is then
  // skipped instead of failing.
  if (path.empty())
  {
    GTEST_SKIP() << "shared example data not available";
  }
  PointSet::Pointer pointSet = ReadPointSet(path);
  EXPECT_EQ(pointSet->GetTimeSteps(), 1u);
  ASSERT_EQ(pointSet->GetSize(0), 40);
  EXPECT_TRUE(pointSet->IndexExists(0));
  EXPECT_TRUE(pointSet->IndexExists(39));
  const Point3D first = pointSet->GetPoint(0);
  // Exact equality holds because the parsed text and the double literal denote the same decimal
  // number.
  EXPECT_EQ(first[0], 1.70061);
  EXPECT_EQ(first[1], -2.4862);
  EXPECT_EQ(first[2], 59.0669);
  const Point3D last = pointSet->GetPoint(39);
  EXPECT_EQ(last[0], 15.6556);
  EXPECT_EQ(last[1], -5.33664);
  EXPECT_EQ(last[2], 59.3764);
}

TEST_F(PointSetFiles, MalformedAndHostileFilesAreRefusedWithTheReason)
{
  const std::string kind = PointSetReader::PointKindElement;
  // Builds one well-formed point whose x text is inserted as given, so each case can spoil a
  // single field.
  auto point = [&kind](const std::string & id, const std::string & x)
  { return "<point><id>" + id + "</id><" + kind + ">0</" + kind + "><x>" + x + "</x><y>2</y><z>3</z></point>"; };
  auto file = [](const std::string & pointSetContent)
  {
    return "<?xml version=\"1.0\" ?><point_set_file><file_version>0.1</file_version><point_set>" + pointSetContent +
           "</point_set></point_set_file>";
  };
  auto series = [](const std::string & id, const std::string & points)
  { return "<time_series><time_series_id>" + id + "</time_series_id>" + points + "</time_series>"; };
  const std::string valid = file(series("0", point("0", "1") + point("1", "1.5")));
  // 200 opened and never closed elements. The expected reason is the nesting depth, so the reader
  // must stop on depth before it notices the missing end tags.
  std::string deep = "<point_set_file><point_set>";
  for (int i = 0; i < 200; ++i)
  {
    deep += "<a>";
  }

  struct Case
  {
    const char * what;
    std::string content;
    const char * message;
  };
  // Each case has a label for the trace, the file content, and the text the error must contain.
  // The id and coordinate cases cover signs, fractions, values beyond int, trailing text, a
  // decimal comma, empty text, NaN and overflow.
  const Case cases[] = {
    { "empty file", "", "malformed XML" },
    { "not XML", "point 1 2 3", "malformed XML" },
    { "cut in half", valid.substr(0, valid.size() / 2), "malformed XML" },
    { "other root", "<points/>", "the root element is not \"point_set_file\"" },
    { "no point set", "<point_set_file><file_version>0.1</file_version></point_set_file>", "no \"point_set\" element" },
    { "point without id", file(series("0", "<point><x>1</x><y>2</y><z>3</z></point>")), "has no valid \"id\"" },
    { "negative id", file(series("0", point("-1", "1"))), "has no valid \"id\"" },
    { "fractional id", file(series("0", point("1.5", "1"))), "has no valid \"id\"" },
    { "id beyond int", file(series("0", point("99999999999", "1"))), "has no valid \"id\"" },
    { "coordinate with trailing text", file(series("0", point("0", "1.0abc"))), "has no valid \"x\"" },
    { "decimal comma", file(series("0", point("0", "1,5"))), "has no valid \"x\"" },
    { "empty coordinate", file(series("0", point("0", ""))), "has no valid \"x\"" },
    { "NaN coordinate", file(series("0", point("0", "nan"))), "has no valid \"x\"" },
    { "overflowing coordinate", file(series("0", point("0", "1e999"))), "has no valid \"x\"" },
    { "duplicate id", file(series("0", point("3", "1") + point("3", "2"))), "point id 3 appears twice in time step 0" },
    { "series without id", file("<time_series>" + point("0", "1") + "</time_series>"), "no valid \"time_series_id\"" },
    { "negative series id", file(series("-1", point("0", "1"))), "no valid \"time_series_id\"" },
    { "huge series id", file(series("2000000000", point("0", "1"))), "no valid \"time_series_id\" (0 to 65535)" },
    { "deeply nested elements", deep, "nested too deeply" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same file, and the error must name that path.
    const std::string path = this->Path("broken.mps");
    WriteBytes(path, c.content);
    const std::string error = ErrorOf([&] { ReadPointSet(path); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  // The valid variant of the table's files is read.
  WriteBytes(this->Path("valid.mps"), valid);
  // The unbroken file reads, and the point with id 1 has x = 1.5.
  EXPECT_EQ(ReadPointSet(this->Path("valid.mps"))->GetPoint(1)[0], 1.5);
}

TEST_F(PointSetFiles, PointsDirectlyInThePointSetBelongToTimeStepZero)
{
  // The points sit directly under point_set, with no time_series and no point-kind element. Spaces
  // around a number and a leading + are accepted.
  WriteBytes(this->Path("flat.mps"),
             "<point_set_file><point_set><point><id>2</id><x> 1e-3 </x><y>+2</y><z>-3</z></point></point_set>"
             "</point_set_file>");
  PointSet::Pointer pointSet = ReadPointSet(this->Path("flat.mps"));
  ASSERT_EQ(pointSet->GetSize(0), 1);
  EXPECT_EQ(pointSet->GetPoint(2)[0], 0.001);
  EXPECT_EQ(pointSet->GetPoint(2)[1], 2.0);
}

TEST_F(PointSetFiles, WriterFailuresAreThrownAndLeaveNoSuccess)
{
  // A regular file called plainfile, so that plainfile/a.mps cannot be opened for writing.
  WriteBytes(this->Path("plainfile"), "x");
  auto pointSet = PointSet::New();
  pointSet->InsertPoint(0, MakePoint(1, 2, 3));
  struct Case
  {
    const char * what;
    std::string fileName;
    const PointSet * input;
    const char * message;
  };
  const Case cases[] = {
    { "no input", this->Path("a.mps"), nullptr, "Write:Please specify an input!" },
    { "no file name", "", pointSet, "no file name given" },
    { "directory missing", this->Path("missing/a.mps"), pointSet, "cannot be opened for writing" },
    { "directory is a file", this->Path("plainfile/a.mps"), pointSet, "cannot be opened for writing" },
  };
  for (const Case & c : cases)
  {
    SCOPED_TRACE(c.what);
    auto writer = PointSetWriter::New();
    writer->SetInput(c.input);
    writer->SetFileName(c.fileName);
    const std::string error = ErrorOf([&] { writer->Update(); });
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    // After each failure the writer does not report success.
    EXPECT_FALSE(writer->GetSuccess());
  }
}
} // namespace
} // namespace vemo
