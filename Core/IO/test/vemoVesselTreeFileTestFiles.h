/*
 * Helpers for vessel tree file tests: a temporary folder per test, whole-file binary writing and
 * reading, the text a tree streams to, and a structural comparison of two trees. Tests write
 * StreamOf a tree into TempFolder::File, read it back and compare with SameTree.
 */
#ifndef vemoVesselTreeFileTestFiles_h
#define vemoVesselTreeFileTestFiles_h

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "vemoVesselTree.h"

namespace vemo
{
namespace filetest
{
/** A fresh folder for the files of one test, removed afterwards. */
class TempFolder
{
public:
  TempFolder()
  {
    const auto * info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder is named after the current suite and test, so each test gets its own.
    std::string name = std::string("vemoVesselTreeFileTest_") + info->test_suite_name() + "_" + info->name();
    for (char & c : name)
    {
      if (c == '/')
      {
        // Parameterized test names contain '/', which would otherwise create nested folders.
        c = '_';
      }
    }
    m_Path = std::filesystem::temp_directory_path() / name;
    // Leftovers of an earlier run are removed before the test starts.
    std::filesystem::remove_all(m_Path);
    std::filesystem::create_directories(m_Path);
  }
  ~TempFolder()
  {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing in the destructor.
    std::filesystem::remove_all(m_Path, ignored);
  }
  // Copying is deleted so only one object removes the folder.
  TempFolder(const TempFolder &) = delete;
  TempFolder &
  operator=(const TempFolder &) = delete;

  std::string
  File(const std::string & name) const
  {
    return (m_Path / name).string();
  }

private:
  std::filesystem::path m_Path;
};

inline void
WriteText(const std::string & fileName, const std::string & text)
{
  // trunc replaces earlier content, and binary keeps bytes such as zeros unchanged.
  std::ofstream stream(fileName, std::ios::binary | std::ios::trunc);
  stream << text;
}

inline std::string
ReadText(const std::string & fileName)
{
  std::ifstream stream(fileName, std::ios::binary);
  std::ostringstream text;
  text << stream.rdbuf();
  return text.str();
}

/** The tree stream of a tree, as the library writes it. */
inline std::string
StreamOf(const VesselTreeHandle & tree)
{
  std::ostringstream text;
  text << tree;
  return text.str();
}

/** Same shape (child counts in order) and vessels of the same content. */
inline ::testing::AssertionResult
SameTree(const VesselTreeHandle & a, const VesselTreeHandle & b)
{
  VesselTreeIteratorHandle itA(a->preorderIterator());
  VesselTreeIteratorHandle itB(b->preorderIterator());
  int index = 0;
  // Both iterators advance in lockstep, and child counts are compared after each step.
  while (itA->hasNext() && itB->hasNext())
  {
    const VesselHandle va = itA->next();
    const VesselHandle vb = itB->next();
    if (itA->countChildren() != itB->countChildren())
    {
      return ::testing::AssertionFailure()
             << "node " << index << " has " << itA->countChildren() << " vs " << itB->countChildren() << " children";
    }
    if (!va->hasSameContent(*vb))
    {
      return ::testing::AssertionFailure() << "vessel " << index << " (id " << va->getId() << ") differs";
    }
    ++index;
  }
  // If either iterator still has vessels, the trees differ in size.
  if (itA->hasNext() || itB->hasNext())
  {
    return ::testing::AssertionFailure() << "the trees differ in size after " << index << " vessels";
  }
  // The success message carries the number of vessels compared.
  return ::testing::AssertionSuccess() << index << " vessels";
}
} // namespace filetest
} // namespace vemo

#endif
