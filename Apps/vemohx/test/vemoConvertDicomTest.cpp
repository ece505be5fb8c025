// `vemohx convert` with DICOM: a series pydicom wrote (and GDCM compressed)
// into NIfTI, and segmentations into DICOM SEG on a reference series, read
// back by pydicom. Skips without Debian's python3-pydicom.
#include <gtest/gtest.h>

#include "vemoSystemPython.h"
#include "vemoTemporaryDirectory.h"

#include <filesystem>
#include <sstream>

#include <itkImage.h>
#include <itkImageFileReader.h>

#include "vemoCommandLine.h"
#include "vemoConvertCommand.h"
#include "vemoFrameworkIOFactory.h"

namespace vemo
{
namespace
{
const std::string Scripts = std::string(VEMO_SOURCE_DIR) + "/Apps/vemohx/test/dicom/";

class ConvertDicomTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    if (!SystemPython::Has("pydicom, numpy"))
    {
      GTEST_SKIP() << "Debian's python3-pydicom and python3-numpy are needed";
    }
    std::string output;
    ASSERT_EQ(SystemPython::Run({ Scripts + "write_ct_series.py", m_Directory.string() }, output), 0) << output;
    std::istringstream lines(output);
    std::getline(lines, m_SeriesUid);
    for (double value; lines >> value;)
    {
      m_Voxels.push_back(value);
    }
    ASSERT_EQ(m_Voxels.size(), 5u * 4u * 3u);
  }

  std::string
  Convert(const std::vector<std::string> & arguments)
  {
    std::ostringstream out;
    EXPECT_EQ(ConvertCommand::Run(arguments, out), 0);
    return out.str();
  }

  /** What pydicom reads of a segmentation (read_segmentation.py). */
  static std::string
  ReadWithPydicom(const std::string & file)
  {
    std::string output;
    EXPECT_EQ(SystemPython::Run({ Scripts + "read_segmentation.py", file }, output), 0) << output;
    return output;
  }

  /** A segmentation NRRD on the CT's grid: two layers, label 1 each. */
  void
  WriteSegmentation(const std::string & file, unsigned int liverEnd, unsigned int tumourBegin)
  {
    std::string bytes = "NRRD0004\ntype: uint8\ndimension: 4\nsizes: 2 5 4 3\nkinds: list domain domain domain\n"
                        "space: left-posterior-superior\nspace directions: none (0.5,0,0) (0,0.75,0) (0,0,2.5)\n"
                        "space origin: (-20,10,30)\nencoding: raw\nSegment0_Name:=Liver\nSegment0_Layer:=0\n"
                        "Segment1_Name:=Tumour\nSegment1_Layer:=1\n\n";
    for (unsigned int i = 0; i < 60; ++i)
    {
      bytes += static_cast<char>(i < liverEnd);
      bytes += static_cast<char>(i >= tumourBegin && i < tumourBegin + 5);
    }
    WriteBytes(file, bytes);
  }

  std::string m_SeriesUid;
  std::vector<double> m_Voxels;
};

TEST_F(ConvertDicomTest, ASeriesBecomesNiftiWithTheVoxelsPydicomDecodes)
{
  for (const std::string folder : { "ct", "ct-jpeg" })
  {
    SCOPED_TRACE(folder);
    if (!std::filesystem::exists(Path(folder)))
    {
      continue; // gdcmconv is missing
    }
    EXPECT_EQ(Convert({ Path(folder), Path(folder + ".nii.gz") }),
              "image written to " + Path(folder + ".nii.gz") + "\n");
    RegisterFrameworkIOFactories();
    auto reader = itk::ImageFileReader<itk::Image<double, 3>>::New();
    reader->SetFileName(Path(folder + ".nii.gz"));
    reader->Update();
    const auto * image = reader->GetOutput();
    ASSERT_EQ(image->GetLargestPossibleRegion().GetNumberOfPixels(), m_Voxels.size());
    EXPECT_EQ(std::vector<double>(image->GetBufferPointer(), image->GetBufferPointer() + m_Voxels.size()), m_Voxels);
    const double origin[3] = { -20, 10, 30 };
    const double spacing[3] = { 0.5, 0.75, 2.5 };
    for (unsigned int i = 0; i < 3; ++i)
    {
      EXPECT_NEAR(image->GetOrigin()[i], origin[i], 1e-4) << i;
      EXPECT_NEAR(image->GetSpacing()[i], spacing[i], 1e-5) << i;
      EXPECT_NEAR(image->GetDirection()[i][i], 1.0, 1e-6) << i;
    }
  }
}

TEST_F(ConvertDicomTest, SegmentsBecomeADicomSegmentationOnTheReferenceSeries)
{
  // Liver in voxels 0-19, tumour in 25-29: apart.
  WriteSegmentation(Path("case.seg.nrrd"), 20, 25);
  EXPECT_EQ(Convert({ Path("case.seg.nrrd"), Path("seg.dcm"), "--reference", Path("ct") }),
            "2 segments written to " + Path("seg.dcm") +
              " with the segment numbers 1 \"Liver\", 2 \"Tumour\": the format numbers segments from 1 and keeps no "
              "label values\n");
  EXPECT_EQ(ReadWithPydicom(Path("seg.dcm")), "1\tLiver\t20\n2\tTumour\t5\nseries " + m_SeriesUid + "\n");

  // Overlapping segments (liver 0-29, tumour 25-29) stay apart; no reference: none named.
  WriteSegmentation(Path("overlap.seg.nrrd"), 30, 25);
  Convert({ Path("overlap.seg.nrrd"), Path("overlap.dcm") });
  EXPECT_EQ(ReadWithPydicom(Path("overlap.dcm")), "1\tLiver\t30\n2\tTumour\t5\nseries none\n");

  // A reference is for DICOM segmentations only.
  EXPECT_THROW(Convert({ Path("case.seg.nrrd"), Path("labels.nii.gz"), "--reference", Path("ct") }), UsageError);
  EXPECT_FALSE(std::filesystem::exists(Path("labels.nii.gz")));
}
} // namespace
} // namespace vemo
