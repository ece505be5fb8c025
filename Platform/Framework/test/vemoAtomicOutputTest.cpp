/*
 * Checks, for each writer format, how output files are replaced. A write that fails part way,
 * forced by FileSizeLimit, must leave the old file and the folder listing as they were, and with
 * no old file it must leave the folder empty. Targets that cannot be written are refused with a
 * message that names the path and the system's reason. Writing through a symbolic link fills the
 * linked file, and the link stays a link. Each Format pairs a file name with a function that
 * writes sample data and lists the other files that format makes; INSTANTIATE_TEST_SUITE_P runs
 * all three tests once per format.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>

#include <vtkImageData.h>
#include <vtkSphereSource.h>

#include "vemoErrorOf.h"
#include "vemoFileSizeLimit.h"
#include "vemoImageWriter.h"
#include "vemoPointSet.h"
#include "vemoPointSetWriter.h"
#include "vemoScenePngWriter.h"
#include "vemoSurface.h"
#include "vemoSurfaceVtkWriter.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** Large enough that no format fits it into the file size limit below. */
void
WriteImage(const std::string & path)
{
  auto image = Image::New();
  // 64 x 64 x 64 floats are 1,048,576 bytes, far above the 4096-byte limit the tests set.
  const unsigned int dimensions[3] = { 64, 64, 64 };
  image->Initialize(PixelType(PixelType::Float), 3, dimensions);
  auto * voxels = static_cast<float *>(image->GetData());
  for (std::size_t i = 0; i < 64 * 64 * 64; ++i)
  {
    voxels[i] = static_cast<float>((i * 2654435761u) % 1000003u); // not compressible to nothing
  }
  auto writer = ImageWriter::New();
  writer->SetInput(image);
  writer->SetFileName(path);
  writer->Update();
}

void
WriteSurface(const std::string & path)
{
  auto sphere = vtkSmartPointer<vtkSphereSource>::New();
  // A 200 x 200 resolution gives a sphere of tens of thousands of points, well over 4096 bytes in
  // every surface format.
  sphere->SetThetaResolution(200);
  sphere->SetPhiResolution(200);
  sphere->Update();
  auto surface = Surface::New();
  surface->SetVtkPolyData(sphere->GetOutput());
  auto writer = SurfaceVtkWriter::New();
  writer->SetInput(surface);
  writer->SetFileName(path);
  writer->Update();
}

void
WritePointSet(const std::string & path)
{
  auto pointSet = PointSet::New();
  // 2000 points with differing coordinates, so every point-set format outgrows the 4096-byte
  // limit.
  for (int i = 0; i < 2000; ++i)
  {
    Point3D point;
    point[0] = i * 0.1;
    point[1] = -i * 0.37;
    point[2] = i;
    pointSet->InsertPoint(i, point);
  }
  auto writer = PointSetWriter::New();
  writer->SetInput(pointSet);
  writer->SetFileName(path);
  writer->Update();
}

void
WritePicture(const std::string & path)
{
  auto picture = vtkSmartPointer<vtkImageData>::New();
  // 300 x 300 RGB pixels are 270,000 bytes; varied bytes keep PNG compression from getting under
  // 4096.
  picture->SetDimensions(300, 300, 1);
  picture->AllocateScalars(VTK_UNSIGNED_CHAR, 3);
  auto * pixels = static_cast<unsigned char *>(picture->GetScalarPointer());
  for (std::size_t i = 0; i < 300 * 300 * 3; ++i)
  {
    pixels[i] = static_cast<unsigned char>((i * 2654435761u) >> 13);
  }
  ScenePngWriter::WritePng(picture, path);
}

// One parameter of the suite.
struct Format
{
  const char * fileName;
  std::function<void(const std::string &)> write;
  /** Files the format writes besides the named one. */
  std::vector<const char *> companions;
};

/** Test names show the file name instead of the parameter's bytes. */
void
PrintTo(const Format & format, std::ostream * out)
{
  *out << format.fileName;
}

// Combines the temporary folder of TemporaryDirectoryTest with one Format parameter.
class AtomicOutputOfWriters
  : public TemporaryDirectoryTest
  , public testing::WithParamInterface<Format>
{
protected:
  /** Names of the files in the folder, hidden temporary folders included. */
  std::vector<std::string>
  Entries() const
  {
    std::vector<std::string> names;
    for (const auto & entry : fs::directory_iterator(m_Directory))
    {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so that two listings compare equal whatever order directory_iterator yields.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(AtomicOutputOfWriters, AFailedWriteLeavesNothingAndKeepsTheOldFile)
{
  // A first write that succeeds sets the baseline: the file's bytes, and a listing that holds just
  // the file and its companions.
  const std::string path = Path(GetParam().fileName);
  GetParam().write(path);
  const std::string old = ReadBytes(path);
  std::vector<std::string> files = Entries();
  ASSERT_EQ(files.size(), 1 + GetParam().companions.size());

  // Fails part way, as on a full disk (some image libraries only print
  // their write errors: the writer finds the short file itself).
  std::string error;
  {
    // The block confines the limit to the failing write alone.
    FileSizeLimit limit(4096);
    error = ErrorOf([&] { GetParam().write(path); });
  }
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  // The message quotes the path in double quotes.
  EXPECT_NE(error.find("\"" + path + "\""), std::string::npos) << error;
  // An unchanged listing, hidden entries included, shows that no temporary or partial file was
  // left behind.
  EXPECT_EQ(Entries(), files);
  EXPECT_EQ(ReadBytes(path), old);

  // Without an old file the folder stays empty: no header, no data file.
  fs::remove(path);
  for (const char * companion : GetParam().companions)
  {
    fs::remove(Path(companion));
  }
  {
    FileSizeLimit limit(4096);
    // The error text is not checked here; only the folder's content matters.
    ErrorOf([&] { GetParam().write(path); });
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_P(AtomicOutputOfWriters, UnwritableTargetsAreRefusedWithTheReason)
{
  const std::string name = GetParam().fileName;
  // A regular file that the cases below use as if it were a folder.
  WriteBytes(Path("plainfile"), "x");
  // A folder of the file's name, and a link of that name to a device.
  fs::create_directories(Path("taken/") + name);
  fs::create_directory(Path("device"));
  fs::create_symlink("/dev/null", Path("device/") + name);
  struct Case
  {
    std::string path;
    const char * reason;
  };
  // Each target comes with the reason expected for it; "taken" and "device" already hold a
  // non-regular entry with the file's own name.
  const Case cases[] = {
    { Path("missing/") + name, "No such file or directory" },
    { Path("plainfile/") + name, "Not a directory" },
    { Path("taken/") + name, "it exists and is not a regular file" },
    { Path("device/") + name, "it exists and is not a regular file" },
  };
  for (const Case & c : cases)
  {
    const std::string error = ErrorOf([&] { GetParam().write(c.path); });
    // The quoted path must be followed by ": " and then the reason.
    EXPECT_NE(error.find("\"" + c.path + "\": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    // None of these failures may be reported as a lack of disk space.
    EXPECT_EQ(error.find("disk space"), std::string::npos) << error;
  }
  // Only the three prepared entries remain, so no failed write created the folder "missing".
  EXPECT_EQ(Entries(), (std::vector<std::string>{ "device", "plainfile", "taken" }));
  // The folder that stands where the file would go was neither replaced nor filled.
  EXPECT_TRUE(fs::is_empty(Path("taken/") + name));
  // One entry only: no temporary file was left beside the link.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("device")), fs::directory_iterator()), 1);
}

TEST_P(AtomicOutputOfWriters, ALinkedTargetIsWrittenWhereItPointsAndStaysALink)
{
  const std::string real = Path("real/") + GetParam().fileName;
  const std::string link = Path("links/") + GetParam().fileName;
  fs::create_directory(Path("real"));
  fs::create_directory(Path("links"));
  GetParam().write(real);
  const std::string written = ReadBytes(real);
  // Short text that takes the place of the output, so a later full-size file can only come from
  // the write through the link.
  WriteBytes(real, "old");
  fs::create_symlink(real, link);
  GetParam().write(link);
  // The link must not have been replaced by a regular file.
  EXPECT_TRUE(fs::is_symlink(link));
  // The same size as a direct write shows that the full output reached the real file through the
  // link.
  EXPECT_EQ(ReadBytes(real).size(), written.size());
}

// Runs each format once; .mhd also writes image.raw, which is listed as its companion.
INSTANTIATE_TEST_SUITE_P(Formats,
                         AtomicOutputOfWriters,
                         testing::Values(Format{ "image.pic", WriteImage, {} },
                                         Format{ "image.pic.gz", WriteImage, {} },
                                         Format{ "image.nrrd", WriteImage, {} },
                                         Format{ "image.nii.gz", WriteImage, {} },
                                         Format{ "image.mhd", WriteImage, { "image.raw" } },
                                         Format{ "surface.vtp", WriteSurface, {} },
                                         Format{ "surface.vtk", WriteSurface, {} },
                                         Format{ "surface.stl", WriteSurface, {} },
                                         Format{ "surface.obj", WriteSurface, {} },
                                         Format{ "points.mps", WritePointSet, {} },
                                         Format{ "points.mrk.json", WritePointSet, {} },
                                         Format{ "points.csv", WritePointSet, {} },
                                         Format{ "picture.png", WritePicture, {} }),
                         [](const testing::TestParamInfo<Format> & info)
                         {
                           // gtest test names take only letters, digits and underscores;
                           // "image.nii.gz" becomes "image_nii_gz".
                           std::string name = info.param.fileName;
                           for (char & c : name)
                           {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });
} // namespace
} // namespace vemo
