#include <gtest/gtest.h>

#include "vemoDicomTestSeries.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"

#include <filesystem>
#include <sstream>

#include "vemoCommandLine.h"
#include "vemoIOUtil.h"
#include "vemoInfoCommand.h"

namespace vemo
{
namespace
{
class InfoCommandTest : public TemporaryDirectoryTest
{
};

TEST_F(InfoCommandTest, PrintsGeometryAndValueRange)
{
  // Values from -7 to 5 * 2 + 3 * 10 + 1 * 100 = 140 on a rotated geometry.
  auto image = TestImages::Make<short>(
    6, 4, 2, [](int x, int y, int z) { return x == 0 && y == 0 && z == 0 ? -7 : 2 * x + 10 * y + 100 * z; });
  Matrix3D matrix;
  matrix.Fill(0.0);
  matrix[0][1] = -0.5; // axis 1 along -x, 0.5 mm
  matrix[1][0] = 0.25; // axis 0 along y, 0.25 mm
  matrix[2][2] = 3.0;
  Point3D origin;
  origin[0] = -12.5;
  origin[1] = 4;
  origin[2] = 100.75;
  image->GetGeometry(0)->SetIndexToWorldMatrixAndOrigin(matrix, origin);
  IOUtil::WriteImage(image, Path("ct.nrrd"));

  std::ostringstream out;
  ASSERT_EQ(InfoCommand::Run({ Path("ct.nrrd") }, out), 0);
  EXPECT_EQ(out.str(),
            "voxel type: short\n"
            "size: 6 4 2\n"
            "spacing: 0.25 0.5 3\n"
            "origin: -12.5 4 100.75\n"
            "direction: 0 -1 0 1 0 0 0 0 1\n"
            "value range: -7 140\n");
}

TEST_F(InfoCommandTest, ListsTheSegmentsOfASegmentation)
{
  WriteBytes(Path("s.seg.nrrd"),
             std::string("NRRD0004\ntype: uint8\ndimension: 3\nsizes: 2 1 1\nencoding: raw\n"
                         "Segment0_Name:=Liver\nSegment0_LabelValue:=3\nSegment0_Color:=1 0.5 0\n\n") +
               std::string("\x03\x00", 2));
  std::ostringstream out;
  ASSERT_EQ(InfoCommand::Run({ Path("s.seg.nrrd") }, out), 0);
  EXPECT_NE(out.str().find("\"Liver\" label 3 layer 0 colour 1 0.5 0\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("value range: 0 1\n"), std::string::npos) << out.str();
  EXPECT_THROW(InfoCommand::Run({}, out), UsageError);
}

TEST_F(InfoCommandTest, SaysInOneLineWhichFilesOfADicomFolderWereSkipped)
{
  TestDicom::SeriesLayout layout;
  TestDicom::WriteSeries(Path("ct"), layout, [](int x, int y, int k) { return 10.0 * x + y - k; });
  WriteBytes(Path("ct/notes.txt"), "exported by hand\n");
  // A copy of a slice whose Transfer Syntax UID declares 65302 bytes: the
  // DICOM library stops the process reading it.
  std::string bytes = ReadBytes(Path("ct/img0.dcm"));
  const std::size_t at = bytes.find(std::string("\x02\x00\x10\x00UI", 6));
  ASSERT_NE(at, std::string::npos);
  bytes[at + 7] = '\xff';
  WriteBytes(Path("ct/damaged.dcm"), bytes);

  std::ostringstream out;
  ASSERT_EQ(InfoCommand::Run({ Path("ct") }, out), 0);
  EXPECT_NE(out.str().find("size: 4 3 5\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\n2 files skipped: 1 the DICOM library cannot read it as DICOM, 1 the DICOM library fails "
                           "on it (stopped by signal 6 (Aborted))\n"),
            std::string::npos)
    << out.str();
  // Nothing skipped, nothing said.
  TestDicom::WriteSeries(Path("clean"), layout, [](int x, int y, int k) { return 10.0 * x + y - k; });
  std::ostringstream clean;
  ASSERT_EQ(InfoCommand::Run({ Path("clean/img1.dcm") }, clean), 0);
  EXPECT_EQ(clean.str().find("skipped"), std::string::npos) << clean.str();
}

TEST_F(InfoCommandTest, ListsTheSegmentsOfADicomSegmentation)
{
  // One liver slice of a binary segmentation another toolkit wrote (in pydicom's test files).
  const std::string file = "/usr/lib/python3/dist-packages/pydicom/data/test_files/liver_1frame.dcm";
  if (!std::filesystem::exists(file))
  {
    GTEST_SKIP() << file << " is not installed";
  }
  for (const std::string & name : { file, file + "#Liver" })
  {
    std::ostringstream out;
    ASSERT_EQ(InfoCommand::Run({ name }, out), 0);
    EXPECT_NE(out.str().find("segments:\n  \"Liver\" label 1 layer 0 colour "), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("voxel type: unsigned char\nsize: 512 512 1\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("value range: 0 1\n"), std::string::npos) << out.str();
  }
}
} // namespace
} // namespace vemo
