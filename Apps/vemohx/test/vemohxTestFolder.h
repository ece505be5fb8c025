#ifndef vemohxTestFolder_h
#define vemohxTestFolder_h

#include <filesystem>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

namespace vemo
{
/** A scratch folder of the running test, unique across test processes that
 * ctest runs in parallel. */
inline std::filesystem::path
TestFolder(const std::string & prefix)
{
  const auto * test = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + "-" + test->test_suite_name() + "-" + test->name() + "-" + std::to_string(getpid());
  for (auto & c : name)
  {
    c = (c == '/') ? '_' : c;
  }
  return std::filesystem::temp_directory_path() / name;
}
} // namespace vemo

#endif
