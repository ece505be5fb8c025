/*
 * Puts the command-line host's data into a DataStorage and reads or writes whole scene files
 * through SorvanSceneIO. Add, and AddVesselTree through it, and Load call StartModule first, which
 * registers the HX core object factory once per process; Add then gives each node the core object
 * factory's default properties before storing it. Load checks that the file exists, counts its
 * SceneObject elements with TinyXML and fails when the loader returns a different number of nodes.
 * Save reports failure whenever SaveScene does.
 */
#include "vemoHostScene.h"

#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <tinyxml.h>

#include "vemoCoreObjectFactory.h"
#include "vemoDataNodeFactory.h"
#include "vemoHXCoreObjectFactory.h"
#include "vemoSorvanSceneIO.h"
#include "vemoVesselTreeData.h"

namespace vemo
{
namespace
{
void
SplitPath(const std::string & path, std::string & directory, std::string & file)
{
  const std::filesystem::path p(path);
  // A bare file name has no parent path, so its folder becomes ".": "case.rs" gives "." and
  // "case.rs", "scene/case.rs" gives "scene" and "case.rs".
  directory = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  file = p.filename().string();
}

/** The number of objects a scene file describes, or -1 when it is not a readable XML file. */
int
CountSceneObjects(const std::string & sceneFile)
{
  TiXmlDocument document(sceneFile.c_str());
  if (!document.LoadFile())
  {
    return -1;
  }
  int count = 0;
  // Only the document's top-level SceneObject elements are counted; nested ones are not.
  for (const TiXmlElement * e = document.FirstChildElement("SceneObject"); e; e = e->NextSiblingElement("SceneObject"))
  {
    ++count;
  }
  return count;
}
} // namespace

void
HostScene::StartModule()
{
  static std::once_flag started;
  // call_once makes the registration happen once, even when several threads call StartModule at
  // the same time.
  std::call_once(started, [] {
    // The scene reader's IO factory names an older ITK version, which makes
    // ITK warn about a possibly incompatible factory; that is expected here.
    const bool warnings = itk::Object::GetGlobalWarningDisplay();
    itk::Object::GlobalWarningDisplayOff();
    RegisterHXCoreObjectFactory();
    // The previous warning setting is restored, so only the registration's own warnings are
    // hidden.
    itk::Object::SetGlobalWarningDisplay(warnings);
  });
}

DataNode::Pointer
HostScene::Add(DataStorage * storage, BaseData * data, const std::string & name, const DataStorage::SetOfObjects * parents)
{
  StartModule();
  auto node = DataNode::New();
  node->SetData(data);
  node->SetName(name);
  // Properties are set before the node enters the storage, so it is added already carrying them.
  CoreObjectFactory::GetInstance()->SetDefaultProperties(node);
  storage->Add(node, parents);
  return node;
}

DataNode::Pointer
HostScene::AddVesselTree(DataStorage * storage, const VesselTreeHandle & tree, const std::string & fileName)
{
  auto data = VesselTreeData::New();
  data->SetVesselTreeData(tree, 0);
  return Add(storage, data, DataNodeFactory::GetNameFromFileName(fileName));
}

std::vector<DataNode::Pointer>
HostScene::Load(DataStorage * storage, const std::string & sceneFile)
{
  StartModule();
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as not a regular file
  // instead of throwing filesystem_error.
  if (!std::filesystem::is_regular_file(sceneFile, error))
  {
    throw std::runtime_error(sceneFile + ": no such file");
  }
  const int objects = CountSceneObjects(sceneFile);
  if (objects < 0)
  {
    throw std::runtime_error(sceneFile + ": not a scene file (no readable XML)");
  }
  std::string directory, file;
  SplitPath(sceneFile, directory, file);
  auto io = SorvanSceneIO::New();
  if (!io->LoadScene(storage, file, directory))
  {
    throw std::runtime_error(sceneFile + ": the scene could not be loaded");
  }
  const auto & nodes = io->GetNodeList();
  if (static_cast<int>(nodes.size()) != objects)
  {
    // For example 5 scene objects and 3 loaded nodes give "2 of 5 scene objects could not be
    // loaded".
    throw std::runtime_error(sceneFile + ": " + std::to_string(objects - static_cast<int>(nodes.size())) + " of " +
                             std::to_string(objects) + " scene objects could not be loaded");
  }
  return std::vector<DataNode::Pointer>(nodes.begin(), nodes.end());
}

void
HostScene::Save(DataStorage * storage, const std::string & sceneFile)
{
  std::string directory, file;
  SplitPath(sceneFile, directory, file);
  auto io = SorvanSceneIO::New();
  if (!io->SaveScene(storage, file, directory))
  {
    throw std::runtime_error(sceneFile + ": the scene could not be saved completely");
  }
}
} // namespace vemo
