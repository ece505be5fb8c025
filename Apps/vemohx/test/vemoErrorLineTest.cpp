// The command-line contract for files the libraries cannot read: exit status
// 1 and exactly one line "vemohx: error: ..." naming the file on standard error,
// without what the image and VTK libraries have to say (that goes into the
// log, shown with VEMOHX_LOG=1) and without terminal colour codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "vemoRunVemohx.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
using ErrorLine = TemporaryDirectoryTest;

std::size_t
LineCount(const std::string & text)
{
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

struct BrokenFile
{
  const char * what;
  const char * name;
  std::string content;
  std::vector<std::string> arguments; ///< the file's name is appended
  const char * message;
};

TEST_F(ErrorLine, UnreadableFilesGiveOneLineNamingTheFile)
{
  const BrokenFile cases[] = {
    { "garbage NIfTI",
      "garbage.nii.gz",
      "this is no image",
      { "margin", "--mm", "2", "--out", "m.nii", "--seg" },
      "no NIfTI header" },
    { "NRRD of an unknown type",
      "type.nrrd",
      "NRRD0004\ntype: bogus\ndimension: 3\nsizes: 2 2 2\nencoding: raw\n\n",
      { "margin", "--mm", "2", "--out", "m.nii", "--seg" },
      "couldn't parse type \"bogus\"" },
    { "MetaImage of an unknown type",
      "type.mhd",
      "NDims = 3\nDimSize = 2 2 2\nElementType = MET_BOGUS\nElementDataFile = LOCAL\n12345678",
      { "margin", "--mm", "2", "--out", "m.nii", "--seg" },
      "cannot read image" },
    { "MetaImage naming its data by a format string",
      "pattern.mhd",
      "NDims = 3\nDimSize = 2 2 2\nElementType = MET_UCHAR\nElementDataFile = x%s.raw 1 3 1\n",
      { "margin", "--mm", "2", "--out", "m.nii", "--seg" },
      "pattern" },
    { "poly data with a broken body",
      "tree.vtp",
      "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\" byte_order=\"LittleEndian\">\n"
      "<PolyData><Piece NumberOfPoints=\"2\" NumberOfLines=\"1\"><Points>"
      "<DataArray type=\"Float32\" NumberOfComponents=\"3\" format=\"binary\">@@@@</DataArray>",
      { "tree", "info" },
      "unreadable" },
  };
  for (const BrokenFile & c : cases)
  {
    SCOPED_TRACE(c.what);
    std::ofstream(m_Directory / c.name, std::ios::binary) << c.content;
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back(c.name);
    const VemohxOutcome outcome = RunVemohx(arguments, m_Directory);
    EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
    EXPECT_EQ(LineCount(outcome.err), 1u) << outcome.err;
    EXPECT_EQ(outcome.err.rfind("vemohx: error: ", 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(c.name), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.err.find('\x1b'), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
  }
}

TEST_F(ErrorLine, LibraryMessagesGoIntoTheLogShownOnRequest)
{
  std::ofstream(m_Directory / "tree.vtp", std::ios::binary)
    << "<?xml version=\"1.0\"?>\n<VTKFile type=\"PolyData\" version=\"1.0\"><PolyData><Piece NumberOfPoints=\"2\"";
  const VemohxOutcome quiet = RunVemohx({ "tree", "info", "tree.vtp" }, m_Directory);
  const VemohxOutcome logged = RunVemohx({ "tree", "info", "tree.vtp" }, m_Directory, "VEMOHX_LOG=1");
  EXPECT_EQ(LineCount(quiet.err), 1u) << quiet.err;
  EXPECT_EQ(logged.exitStatus, 1);
  // VTK's parser error is in the log; the error line comes last.
  EXPECT_GT(LineCount(logged.err), 1u) << logged.err;
  EXPECT_NE(logged.err.find("VTK"), std::string::npos) << logged.err;
  EXPECT_EQ(logged.err.substr(logged.err.rfind('\n', logged.err.size() - 2) + 1), quiet.err);
}

TEST_F(ErrorLine, ASuccessPrintsNothingOnStandardError)
{
  std::ofstream(m_Directory / "mask.nrrd", std::ios::binary)
    << "NRRD0004\ntype: uchar\ndimension: 3\nsizes: 3 3 3\nspacings: 1 1 1\nencoding: raw\n\n"
    << std::string(13, '\0') << '\1' << std::string(13, '\0');
  const VemohxOutcome outcome =
    RunVemohx({ "margin", "--seg", "mask.nrrd", "--mm", "1", "--out", "m.nii" }, m_Directory);
  EXPECT_EQ(outcome.exitStatus, 0) << outcome.err;
  EXPECT_EQ(outcome.err, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(m_Directory / "m.nii"));
}
} // namespace
} // namespace vemo
