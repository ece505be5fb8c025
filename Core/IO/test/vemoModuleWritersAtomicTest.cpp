#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cctype>
#include <filesystem>
#include <functional>

#include "vemoDicomSegmentationWriter.h"
#include "vemoFileSizeLimit.h"
#include "vemoSegmentationNrrdWriter.h"
#include "vemoTemporaryDirectory.h"
#include "vemoTestImages.h"
#include "vemoVesselTreeFiles.h"
#include "vemoVesselTreeTestTrees.h"

// The module's writers write through the writers' base: a write that fails
// part way (as on a full disk) leaves neither a partial file nor a temporary
// one and keeps the file it was to replace; a target that cannot be written
// is refused with the system's reason.
namespace vemo
{
namespace
{
namespace fs = std::filesystem;

/** The message of what `write` throws: a framework error, or the
 * std::runtime_error of the vessel tree files; "(no exception)". */
std::string
ErrorOf(const std::function<void()> & write)
{
  try
  {
    write();
  }
  catch (const itk::ExceptionObject & exception)
  {
    return exception.GetDescription();
  }
  catch (const std::exception & exception)
  {
    return exception.what();
  }
  return "(no exception)";
}

/** A tree whose every format is far larger than the file size limit below. */
void
WriteTree(const std::string & path)
{
  std::vector<testtrees::VesselDescription> vessels;
  for (int v = 0; v < 60; ++v)
  {
    testtrees::VesselDescription vessel{ v + 1, v == 0 ? -1 : (v - 1) / 2 };
    for (int e = 0; e < 12; ++e)
    {
      vessel.elements.push_back({ 0.37f * v + e, -1.3f * e, 0.11f * v * e, 1.0f + 0.01f * e });
    }
    vessels.push_back(vessel);
  }
  VesselTreeFiles::Write(testtrees::MakeTree(vessels), path);
}

/** Labels 0 to 3 that no compression shrinks to the limit. */
Image::Pointer
Labels()
{
  return TestImages::Make<unsigned char>(40,
                                         40,
                                         40,
                                         [](int x, int y, int z)
                                         {
                                           std::uint32_t h = static_cast<std::uint32_t>(x + 40 * (y + 40 * z));
                                           h *= 2654435761u;
                                           h ^= h >> 15;
                                           h *= 2246822519u;
                                           h ^= h >> 13;
                                           return static_cast<double>(h >> 30);
                                         });
}

void
WriteSegmentation(const std::string & path)
{
  auto writer = SegmentationNrrdWriter::New();
  writer->SetInput(Labels());
  writer->SetFileName(path);
  writer->Update();
}

void
WriteDicomSegmentation(const std::string & path)
{
  auto writer = DicomSegmentationWriter::New();
  writer->SetInput(Labels());
  writer->SetFileName(path);
  writer->Update();
}

struct Format
{
  const char * fileName;
  std::function<void(const std::string &)> write;
  /** False for the ".ves" writer, whose refusal keeps its older words
   * without the system's reason. */
  bool namesReason = true;
};

void
PrintTo(const Format & format, std::ostream * out)
{
  *out << format.fileName;
}

class ModuleWritersAtomic
  : public TemporaryDirectoryTest
  , public testing::WithParamInterface<Format>
{
protected:
  /** Names in the folder, hidden temporary folders included. */
  std::vector<std::string>
  Entries() const
  {
    std::vector<std::string> names;
    for (const auto & entry : fs::directory_iterator(m_Directory))
    {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_P(ModuleWritersAtomic, AFailedWriteLeavesNothingAndKeepsTheOldFile)
{
  const std::string path = Path(GetParam().fileName);
  GetParam().write(path);
  const std::string old = ReadBytes(path);
  ASSERT_GT(old.size(), 4096u);
  ASSERT_EQ(Entries(), std::vector<std::string>{ GetParam().fileName });

  std::string error;
  {
    FileSizeLimit limit(4096);
    error = ErrorOf([&] { GetParam().write(path); });
  }
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(Entries(), std::vector<std::string>{ GetParam().fileName });
  EXPECT_EQ(ReadBytes(path), old);

  fs::remove(path);
  {
    FileSizeLimit limit(4096);
    ErrorOf([&] { GetParam().write(path); });
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

TEST_P(ModuleWritersAtomic, UnwritableTargetsAreRefusedWithTheReason)
{
  const std::string name = GetParam().fileName;
  WriteBytes(Path("plainfile"), "x");
  fs::create_directories(Path("taken/") + name);
  const std::pair<std::string, const char *> cases[] = {
    { Path("missing/") + name, "No such file or directory" },
    { Path("plainfile/") + name, "Not a directory" },
    { Path("taken/") + name, "it exists and is not a regular file" },
  };
  for (const auto & [path, reason] : cases)
  {
    const std::string error = ErrorOf([&] { GetParam().write(path); });
    EXPECT_NE(error.find(path), std::string::npos) << error;
    if (GetParam().namesReason)
    {
      EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{ "plainfile", "taken" }));
  EXPECT_TRUE(fs::is_empty(Path("taken/") + name));
}

INSTANTIATE_TEST_SUITE_P(Formats,
                         ModuleWritersAtomic,
                         testing::Values(Format{ "tree.ves", WriteTree, false },
                                         Format{ "tree.vtp", WriteTree },
                                         Format{ "tree.swc", WriteTree },
                                         Format{ "tree.tre", WriteTree },
                                         Format{ "labels.seg.nrrd", WriteSegmentation },
                                         Format{ "labels.dcm", WriteDicomSegmentation }),
                         [](const testing::TestParamInfo<Format> & info)
                         {
                           std::string name = info.param.fileName;
                           for (char & c : name)
                           {
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           }
                           return name;
                         });
} // namespace
} // namespace vemo
