#ifndef vemoSorvanSceneTestSupport_h
#define vemoSorvanSceneTestSupport_h

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vemoDataStorage.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoLogCapture.h"
#include "vemoSorvanSceneIO.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace scenetest
{
/** A scene directory per test; the module's factories registered (they load
 * ".ves" and ".rs" files and give vessel tree nodes their defaults). */
class SceneTest : public TemporaryDirectoryTest
{
protected:
  void
  SetUp() override
  {
    TemporaryDirectoryTest::SetUp();
    RegisterHXCoreObjectFactory();
  }

  /** The messages of the log records captured since the last m_Log.Clear(), one per line. */
  std::string
  LogText() const
  {
    std::string text;
    for (const Logger::Record & record : m_Log.LogRecords())
    {
      text += record.message + "\n";
    }
    return text;
  }

  std::string
  Directory() const
  {
    return m_Directory.string();
  }

  void
  WriteFile(const std::string & name, const std::string & text) const
  {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  std::vector<std::string>
  FilesInDirectory() const
  {
    std::vector<std::string> names;
    for (const auto & entry : std::filesystem::directory_iterator(m_Directory))
    {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  /** Loads a scene file of the directory (or of a subdirectory) into a new storage. */
  DataStorage::Pointer
  Load(const std::string & fileName,
       bool expectSuccess = true,
       SorvanSceneIO::NodeList * nodes = nullptr,
       const std::string & subdirectory = "") const
  {
    auto storage = DataStorage::New();
    auto sceneIO = SorvanSceneIO::New();
    const std::string directory = subdirectory.empty() ? Directory() : Path(subdirectory);
    EXPECT_EQ(sceneIO->LoadScene(storage, fileName, directory), expectSuccess);
    if (nodes != nullptr)
    {
      *nodes = sceneIO->GetNodeList();
    }
    return storage;
  }

  /** A scene file of the given top-level elements after the declaration and version. */
  void
  WriteScene(const std::string & name, const std::string & elements) const
  {
    WriteFile(name,
              "<?xml version=\"1.0\" ?>\n<Version Writer=\"x\" CVSRevision=\"$Revision$\" FileVersion=\"1\" />\n" +
                elements);
  }

  /** Scene reading and writing report through the framework log. */
  LogCapture m_Log;
};

inline std::vector<std::string>
NamesOf(const DataStorage::SetOfObjects * nodes)
{
  std::vector<std::string> names;
  for (const DataNode::Pointer & node : *nodes)
  {
    names.push_back(node->GetName());
  }
  return names;
}
} // namespace scenetest
} // namespace vemo

#endif
