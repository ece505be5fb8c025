/*
 * Tests reading and writing landmark point lists in two text formats, JSON markups files and CSV
 * files. Each test writes raw bytes or a PointSet into the fixture's temporary directory through
 * Path, then reads it back with IOUtil::ReadPointSet or a PointListReader. The read positions are
 * turned into plain arrays so that EXPECT_EQ compares whole lists exactly, with no tolerance. The
 * refusal test checks that every error message gives both the reason and the name of the file.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "vemoDataNodeFactory.h"
#include "vemoErrorOf.h"
#include "vemoFileWriterRegistry.h"
#include "vemoIOUtil.h"
#include "vemoPointListReader.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
class PointListFileIOTest : public TemporaryDirectoryTest
{
protected:
  // Copies the positions of time step 0 in the order GetPositions yields them, so that two lists
  // compare element by element with exact double equality.
  static std::vector<std::array<double, 3>>
  Positions(const PointSet * points)
  {
    std::vector<std::array<double, 3>> positions;
    for (const Point3D & p : points->GetPositions(0))
    {
      positions.push_back({ { p[0], p[1], p[2] } });
    }
    return positions;
  }
};

// The same two landmarks, once with LPS axes and once with RAS axes (x and y
// of the other sign), give the same world points; an absent system is LPS.
TEST_F(PointListFileIOTest, MarkupsInLpsAndRasGiveTheSameWorldPoints)
{
  // Every coordinate has few binary digits, so the six decimals std::to_string writes reproduce it
  // exactly and the comparison can use equality.
  const std::vector<std::array<double, 3>> world = { { { 12.5, -40.25, 7 } }, { { -3, 8, -110.75 } } };
  // Builds one markups file in which sign multiplies only x and y. Both defined points carry the
  // same id, and an undefined control point without a position follows them. The reader must skip
  // that point, because only the two world points are expected back.
  const auto file = [&](const std::string & system, double sign)
  {
    std::string points;
    for (const auto & p : world)
    {
      points += std::string(points.empty() ? "" : ",") + "{\"id\": \"x\", \"label\": \"F\", \"position\": [" +
                std::to_string(sign * p[0]) + ", " + std::to_string(sign * p[1]) + ", " + std::to_string(p[2]) +
                "], \"positionStatus\": \"defined\"}";
    }
    return "{\"markups\": [{\"type\": \"Fiducial\", " + system + "\"controlPoints\": [" + points +
           ", {\"id\": \"u\", \"positionStatus\": \"undefined\"}]}]}";
  };
  WriteBytes(Path("lps.mrk.json"), file("\"coordinateSystem\": \"LPS\", ", 1.0));
  WriteBytes(Path("ras.mrk.json"), file("\"coordinateSystem\": \"RAS\", ", -1.0));
  // With no coordinateSystem key the file must read like the LPS one.
  WriteBytes(Path("none.mrk.json"), file("", 1.0));
  for (const char * name : { "lps.mrk.json", "ras.mrk.json", "none.mrk.json" })
  {
    EXPECT_EQ(Positions(IOUtil::ReadPointSet(Path(name))), world) << name;
  }
}

TEST_F(PointListFileIOTest, WrittenListsReadBackExactly)
{
  auto points = PointSet::New();
  // 1e-300 and 1/3 compare equal only if the writer prints enough digits to give back the same
  // double.
  const std::vector<std::array<double, 3>> world = { { { 0.1, 1e-300, -2.5 } }, { { 1.0 / 3.0, 1e6, 0 } } };
  for (unsigned int i = 0; i < world.size(); ++i)
  {
    Point3D p;
    p[0] = world[i][0];
    p[1] = world[i][1];
    p[2] = world[i][2];
    // Ids 0 and 1 are given without a time step, so Positions finds them in step 0.
    points->InsertPoint(static_cast<int>(i), p);
  }
  for (const char * name : { "out.mrk.json", "out.csv" })
  {
    // The same PointSet is written once under each extension and must read back exactly in both
    // formats.
    FileWriterRegistry::Write(points, Path(name));
    EXPECT_EQ(Positions(IOUtil::ReadPointSet(Path(name))), world) << name;
  }
  const std::string json = ReadBytes(Path("out.mrk.json"));
  EXPECT_NE(json.find("\"coordinateSystem\": \"LPS\""), std::string::npos) << json;
  // The CSV output begins with the header line that names the columns.
  EXPECT_EQ(ReadBytes(Path("out.csv")).substr(0, 6), "x,y,z\n");
}

TEST_F(PointListFileIOTest, CsvColumnsByHeaderOrByPosition)
{
  // The header names the columns in the order z,y,x after a label column, so row A (3,2,1) must
  // give (1,2,3). The blank line and the # line are not points.
  WriteBytes(Path("named.csv"), "label,z,y,x\nA,3,2,1\n\n# comment\nB,6,5,4\n");
  // Without a header the three fields are taken by position. The separators here are ; and tab,
  // and the second line ends in CRLF.
  WriteBytes(Path("plain.csv"), "1;2;3\n4\t5\t6\r\n");
  const std::vector<std::array<double, 3>> expected = { { { 1, 2, 3 } }, { { 4, 5, 6 } } };
  EXPECT_EQ(Positions(IOUtil::ReadPointSet(Path("named.csv"))), expected);
  EXPECT_EQ(Positions(IOUtil::ReadPointSet(Path("plain.csv"))), expected);
}

TEST_F(PointListFileIOTest, RefusesMalformedLists)
{
  struct Case
  {
    const char * name;
    std::string text;
    const char * expected;
  };
  // Each case gives a file name, the file's text, and a piece of text the error must contain. Two
  // cases are extreme on purpose: g nests 100000 brackets and l has a 100000-digit coordinate.
  const std::vector<Case> cases = {
    { "a.mrk.json", "{\"markups\": [", "not valid JSON" },
    { "b.mrk.json", "[1, 2]", "no \"markups\" list" },
    { "c.mrk.json",
      "{\"markups\": [{\"coordinateSystem\": \"XYZ\", \"controlPoints\": []}]}",
      "unknown coordinate system" },
    { "d.mrk.json", "{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2]}]}]}", "not three numbers" },
    { "e.mrk.json", "{\"markups\": [{\"controlPoints\": [{\"position\": [1, \"2\", 3]}]}]}", "three finite numbers" },
    { "f.mrk.json", "{\"markups\": [{\"controlPoints\": [{\"position\": [1, 2, 1e999]}]}]}", "not valid JSON" },
    { "g.mrk.json", std::string(100000, '['), "not valid JSON" },
    { "h.csv", "x,y,z\n1,2,3\n1,2\n", "line 3" },
    { "i.csv", "1,2,nan\n", "line 1: a coordinate is not a finite number" },
    { "j.csv", "1,2,1e400\n", "not a finite number" },
    // x named twice: no named columns (found by fuzzing: the columns of the
    // unusable header were used anyway).
    { "k.csv", "x,oy,-y2`,x,-\nR6,x,-\nR;e3\n", "line 2" },
    { "l.csv", "x,y,z\n1," + std::string(100000, '1') + ",3\n", "line 2" },
  };
  for (const auto & c : cases)
  {
    WriteBytes(Path(c.name), c.text);
    auto reader = PointListReader::New();
    reader->SetFileName(Path(c.name));
    // The error text of Update as ErrorOf gives it. The next two checks look for the reason and
    // for the file name in it.
    const std::string error = ErrorOf([&] { reader->Update(); });
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    EXPECT_NE(error.find(c.name), std::string::npos) << c.name << ": " << error;
  }
}
} // namespace
} // namespace vemo
