/*
 * Implements `vemohx scene info`. It loads a scene into a DataStorage and describes every node:
 * its data class, data file, source nodes and properties. The description is built once as a JSON
 * list. --json prints that list as it is; otherwise the same list is formatted as indented text,
 * so both forms show the same content.
 */
#include "vemoSceneCommand.h"

#include <ostream>

#include <nlohmann/json.hpp>

#include "vemoCommandLine.h"
#include "vemoDataStorage.h"
#include "vemoHostScene.h"

namespace vemo
{

const char *
SceneCommand::Summary()
{
  return "list the nodes of a scene file";
}

void
SceneCommand::PrintHelp(std::ostream & out)
{
  out << "Usage: vemohx scene info SCENE.rs [--json]\n"
         "\n"
         "Loads the scene with its data files and lists every node: name, kind of data,\n"
         "data file, parents (the nodes it was derived from) and global properties.\n";
}

int
SceneCommand::Run(const std::vector<std::string> & arguments, std::ostream & out)
{
  CommandLine line(arguments, { { "--json", 0 } });
  // Requires exactly two positional words, info and the scene file; anything else is a usage
  // error.
  if (line.Positional().size() != 2 || line.Positional()[0] != "info")
  {
    throw UsageError("expected 'scene info SCENE.rs'");
  }
  const std::string sceneFile = line.Positional()[1];
  auto storage = DataStorage::New();
  const HostScene::LoadedScene scene = HostScene::Load(storage, sceneFile);
  const auto & nodes = scene.nodes;

  nlohmann::json list = nlohmann::json::array();
  // scene.dataFiles is read in step with scene.nodes, one file entry per node index.
  for (std::size_t i = 0; i < nodes.size(); ++i)
  {
    const DataNode * node = nodes[i];
    nlohmann::json parents = nlohmann::json::array();
    // A node's parents are its sources in the storage, listed by name.
    const auto sources = storage->GetSources(node);
    for (const auto & parent : *sources)
    {
      parents.push_back(parent->GetName());
    }
    nlohmann::json properties = nlohmann::json::object();
    for (const auto & entry : node->GetPropertyList()->GetMap())
    {
      // A property with no value object is shown as an empty string.
      properties[entry.first] = entry.second ? entry.second->GetValueAsString() : "";
    }
    // An empty data class marks a node without data; the text form prints it as none.
    list.push_back({ { "name", node->GetName() },
                     { "data", node->GetData() ? node->GetData()->GetNameOfClass() : "" },
                     { "file", scene.dataFiles[i] },
                     { "parents", parents },
                     { "properties", properties } });
  }
  if (line.Has("--json"))
  {
    out << nlohmann::json({ { "scene", sceneFile }, { "nodes", list } }).dump(2) << "\n";
    return 0;
  }
  out << sceneFile << ": " << list.size() << " nodes\n";
  for (const auto & n : list)
  {
    out << "\n"
        << n["name"].get<std::string>() << "\n"
        << "  data: " << (n["data"].get<std::string>().empty() ? "none" : n["data"].get<std::string>()) << "\n"
        << "  file: " << (n["file"].get<std::string>().empty() ? "-" : n["file"].get<std::string>()) << "\n"
        << "  parents:";
    for (const auto & p : n["parents"])
    {
      out << " " << p.get<std::string>();
    }
    // A node without parents prints " -" after the label.
    out << (n["parents"].empty() ? " -\n" : "\n") << "  properties:\n";
    for (const auto & p : n["properties"].items())
    {
      out << "    " << p.key() << " = " << p.value().get<std::string>() << "\n";
    }
  }
  return 0;
}
} // namespace vemo
