/*
 * Gives each test its own directory under the system temp folder, made in SetUp and removed in
 * TearDown, and joins file names into it with Path. ReadBytes and WriteBytes move whole files as
 * raw bytes, and SharedDataPath returns an empty string when the shared data entry is absent.
 */
#ifndef vemoTemporaryDirectory_h
#define vemoTemporaryDirectory_h

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace vemo
{
/** Test fixture: a fresh directory for the files a test writes, removed afterwards. */
class TemporaryDirectoryTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    // Shared by all fixtures in the process; with the process id, it keeps names distinct when a
    // test repeats or processes run in parallel.
    static std::atomic<int> counter{ 0 };
    const auto * info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized names such as "Prefix/Suite" would otherwise make nested folders.
    for (char & c : name)
    {
      if (c == '/')
      {
        c = '_';
      }
    }
    m_Directory = std::filesystem::temp_directory_path() /
                  ("vemo_" + name + "_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    // Clears any leftover directory of the same name before creating it.
    std::filesystem::remove_all(m_Directory);
    std::filesystem::create_directories(m_Directory);
  }
  void
  TearDown() override
  {
    // The error_code overload keeps a failed removal from throwing during teardown.
    std::error_code ignored;
    std::filesystem::remove_all(m_Directory, ignored);
  }

  std::string
  Path(const std::string & fileName) const
  {
    return (m_Directory / fileName).string();
  }

  static std::string
  ReadBytes(const std::string & path)
  {
    std::ifstream stream(path, std::ios::binary);
    // A file that cannot be opened gives an empty string.
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  }
  static void
  WriteBytes(const std::string & path, const std::string & bytes)
  {
    std::ofstream stream(path, std::ios::binary);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  std::filesystem::path m_Directory;
};

/** The folder of the shared example cases, empty when it is not there. */
inline std::string
SharedDataPath(const std::string & relative)
{
  const std::filesystem::path path = std::filesystem::path(VEMO_SHARED_DATA_DIR) / relative;
  return std::filesystem::exists(path) ? path.string() : std::string();
}
} // namespace vemo

#endif
