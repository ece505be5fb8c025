// Images whose geometry lies beyond what floats hold (a NRRD origin of 1e39
// used to read with `info` and then stop `margin` with signal 6; a NIfTI
// origin of 2e38 made every command hang): every command refuses them on
// reading, with exit status 1 and one line naming the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "vemoRunVemohx.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
using GeometryLimits = TemporaryDirectoryTest;

std::string
Nrrd(const std::string & directions, const std::string & origin)
{
  return "NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2 2 2\nencoding: raw\nspace: left-posterior-superior\n"
         "space directions: " +
         directions + "\nspace origin: " + origin + "\n\n" + std::string(8, '\1');
}

TEST_F(GeometryLimits, EveryCommandRefusesGeometryBeyondFloats)
{
  const std::string axes = "(1,0,0) (0,1,0) (0,0,1)";
  struct File
  {
    const char * name;
    std::string content;
  };
  // A NIfTI-1 header whose quaternion origin's x is 2e38.
  std::string nifti(352, '\0');
  const auto put = [&](std::size_t offset, auto value) { std::memcpy(&nifti[offset], &value, sizeof(value)); };
  put(0, 348);
  const short dim[8] = { 3, 2, 2, 2, 1, 1, 1, 1 };
  std::memcpy(&nifti[40], dim, sizeof(dim));
  put(70, short{ 2 });
  put(72, short{ 8 });
  for (int i = 0; i < 8; ++i)
  {
    put(76 + 4 * i, 1.0f);
  }
  put(108, 352.0f);
  put(252, short{ 1 });
  put(268, 2e38f);
  nifti.replace(344, 4, std::string("n+1\0", 4));
  nifti += std::string(8, '\1');

  const File files[] = {
    { "origin.nrrd", Nrrd(axes, "(1e39,0,0)") },
    { "spacing.nrrd", Nrrd("(1e39,0,0) (0,1,0) (0,0,1)", "(0,0,0)") },
    { "direction.nrrd", Nrrd("(1,0,0) (0,1,1e39) (0,0,1)", "(0,0,0)") },
    { "origin.nii", nifti },
  };
  const std::vector<std::vector<std::string>> commands = {
    { "info" },
    { "margin", "--mm", "2", "--out", "out.nii.gz", "--seg" },
    { "smooth", "--out", "out.nii.gz", "--seg" },
    { "convert", "--", "out.nii.gz" },
  };
  for (const File & file : files)
  {
    std::ofstream(m_Directory / file.name, std::ios::binary) << file.content;
    for (const auto & command : commands)
    {
      SCOPED_TRACE(std::string(file.name) + " " + command.front());
      std::vector<std::string> arguments = command;
      const auto slot = std::find(arguments.begin(), arguments.end(), "--");
      if (slot != arguments.end())
      {
        *slot = file.name;
      }
      else
      {
        arguments.push_back(file.name);
      }
      const VemohxOutcome outcome = RunVemohx(arguments, m_Directory);
      EXPECT_EQ(outcome.exitStatus, 1) << outcome.err;
      EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
      EXPECT_EQ(outcome.err.rfind(std::string("vemohx: error: cannot read image \"") + file.name + "\": ", 0), 0u)
        << outcome.err;
      EXPECT_NE(outcome.err.find("beyond the range of coordinates an image may have (1e+35 mm either way)"),
                std::string::npos)
        << outcome.err;
      EXPECT_FALSE(std::filesystem::exists(m_Directory / "out.nii.gz"));
    }
  }
}
} // namespace
} // namespace vemo
