// libFuzzer target for the scene reader: each input is a scene file, loaded
// with SorvanSceneIO::LoadScene into a data storage, as a host loads a scene.
//
// The scene folder holds, besides the input ("scene.rs"), the kinds of data
// files a scene can name: a valid vessel tree ("tree.ves") and point set
// ("points.mps"), a FIFO ("pipe.ves"), a folder ("folder.ves"), a link out of
// the folder ("outside.ves") and a link within it ("inside.ves"). Loading
// either gives nodes or stops with a message; it never crashes, hangs (the
// FIFO), reads outside the folder, recurses without bound (nesting) or leaks.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <itkObject.h>
#include <vtkObject.h>

#include "vemoDataStorage.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoLogger.h"
#include "vemoSorvanSceneIO.h"
#include "vemoVesselTreeData.h"

namespace
{
namespace fs = std::filesystem;

fs::path
MakeFolder()
{
  const char * tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vemo-scene-fuzz-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
  {
    std::abort();
  }
  return pattern;
}

void
WriteFile(const fs::path & path, const std::string & text)
{
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out)
  {
    std::abort();
  }
}

/** The vessel of the tree outside the scene folder, which no load may give. */
constexpr int OutsideVesselId = 7;

/** A vessel tree file of one vessel. */
std::string
TreeText(int vesselId)
{
  return "KORB-ORN 2000 Tree\n{ \n   Vessel " + std::to_string(vesselId) + " 1 0 0 1 1 0 0 -\n}\n";
}

/** The scene folder with its data files; the outside file lies one level up. */
const fs::path &
SceneFolder()
{
  static const fs::path folder = []
  {
    const fs::path root = MakeFolder();
    const fs::path scene = root / "scene";
    fs::create_directory(scene);
    WriteFile(scene / "tree.ves", TreeText(1));
    WriteFile(root / "outside.ves", TreeText(OutsideVesselId));
    WriteFile(scene / "points.mps",
              "<?xml version=\"1.0\" ?><point_set_file><file_version>0.1</file_version><point_set>"
              "<time_series><time_series_id>0</time_series_id><point><id>0</id><x>1</x><y>2</y><z>3</z>"
              "</point></time_series></point_set></point_set_file>\n");
    if (mkfifo((scene / "pipe.ves").c_str(), 0600) != 0)
    {
      std::abort();
    }
    fs::create_directory(scene / "folder.ves");
    fs::create_symlink("../outside.ves", scene / "outside.ves");
    fs::create_symlink("tree.ves", scene / "inside.ves");
    return scene;
  }();
  return folder;
}
} // namespace

extern "C" int
LLVMFuzzerInitialize(int *, char ***)
{
  // Messages are not what is being tested; they would flood the run.
  vemo::Logger::SetConsoleOutput(false);
  itk::Object::GlobalWarningDisplayOff();
  vtkObject::GlobalWarningDisplayOff();
  RegisterHXCoreObjectFactory();
  SceneFolder();
  return 0;
}

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  WriteFile(SceneFolder() / "scene.rs", std::string(reinterpret_cast<const char *>(data), size));
  auto storage = vemo::DataStorage::New();
  auto sceneIO = vemo::SorvanSceneIO::New();
  sceneIO->LoadScene(storage, "scene.rs", SceneFolder().string());
  const auto nodes = storage->GetAll();
  for (const vemo::DataNode::Pointer & node : *nodes)
  {
    const auto * tree = dynamic_cast<const vemo::VesselTreeData *>(node->GetData());
    if (tree != nullptr && tree->GetVesselById(OutsideVesselId))
    {
      std::abort(); // a data file outside the scene folder was read
    }
  }
  return 0;
}
