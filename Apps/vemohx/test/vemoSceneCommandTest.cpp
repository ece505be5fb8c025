/*
 * Runs the demo command to write a small scene, then checks `scene info --json` on it: the nodes
 * it reports, with their data kind, file, parents and properties. A second test writes broken
 * scene files one after another into the same case.rs. For each one it expects a runtime_error
 * whose message holds every listed fragment, and it expects a UsageError for an unknown
 * subcommand.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "vemoCommandLine.h"
#include "vemoDemoCommand.h"
#include "vemoSceneCommand.h"
#include "vemoTemporaryDirectory.h"

namespace vemo
{
namespace
{
namespace fs = std::filesystem;

class SceneCommandTest : public TemporaryDirectoryTest
{
};

TEST_F(SceneCommandTest, ListsTheDemoSceneWithFilesParentsAndProperties)
{
  const fs::path dir = m_Directory;
  std::ostringstream summary;
  ASSERT_EQ(DemoCommand::Run({ "--out", dir.string(), "--size", "small", "--seed", "3", "--no-pictures" }, summary), 0);

  std::ostringstream out;
  ASSERT_EQ(SceneCommand::Run({ "info", (dir / "scene/case.rs").string(), "--json" }, out), 0);
  const auto scene = nlohmann::json::parse(out.str());
  // Nodes are keyed by name, so a later node with the same name replaces an earlier one;
  // operator[] on a missing name below inserts a null, which fails the comparison instead of
  // throwing.
  std::map<std::string, nlohmann::json> nodes;
  for (const auto & node : scene.at("nodes"))
  {
    nodes[node.at("name").get<std::string>()] = node;
  }
  ASSERT_TRUE(nodes.count("portal vein"));
  EXPECT_EQ(nodes["portal vein"]["data"], "VesselTreeData");
  EXPECT_EQ(nodes["portal vein"]["file"], "portal vein.ves");
  EXPECT_EQ(nodes["portal vein"]["properties"]["Render skeleton"], "false");
  EXPECT_EQ(nodes["safety margin (10 mm)"]["parents"], nlohmann::json::array({ "tumor" }));
  EXPECT_EQ(nodes["Couinaud proposal"]["data"], "Image");
  EXPECT_TRUE(nodes["Couinaud proposal"]["properties"].contains("ResectionProposalDescriptor"));
  EXPECT_EQ(nodes["Couinaud proposal S_I"]["data"], "Surface");
  EXPECT_EQ(nodes["Couinaud proposal S_I"]["parents"], nlohmann::json::array({ "Couinaud proposal" }));
}

TEST_F(SceneCommandTest, FailsClearlyOnBrokenScenes)
{
  const fs::path dir = m_Directory;
  struct Case
  {
    const char * content;
    std::vector<std::string> messages;
  };
  // 60000 opening tags that are never closed; the case expects nesting depth to be the reason
  // given.
  std::string nested;
  for (int i = 0; i < 60000; ++i)
  {
    nested += "<SceneObject>";
  }
  const Case cases[] = {
    { "this is not XML <", { "not a scene file" } },
    { "<?xml version=\"1.0\"?><Version Writer=\"x\" FileVersion=\"1\"/>"
      "<SceneObject type=\"image\" file=\"../../etc/passwd\"/>",
      { "1 of 1 scene objects could not be loaded (",
        "/../../etc/passwd'. The file of a scene object must be a file name inside the scene directory.)" } },
    { "<?xml version=\"1.0\"?><Version Writer=\"x\" FileVersion=\"1\"/>"
      "<SceneObject type=\"image\" file=\"missing.pic\"/>",
      { "1 of 1 scene objects could not be loaded (", "/missing.pic'. The file of a scene object does not exist" } },
    // Each node waits for the other: neither reaches the storage.
    { "<?xml version=\"1.0\"?><Version Writer=\"x\" FileVersion=\"1\"/>"
      "<SceneObject DependenyUID=\"A\"><Source UID=\"B\"/></SceneObject>"
      "<SceneObject DependenyUID=\"B\"><Source UID=\"A\"/></SceneObject>",
      { "2 of 2 scene objects could not be loaded" } },
    { nested.c_str(), { "not a scene file (the XML elements are nested too deeply" } },
  };
  std::ostringstream out;
  for (const auto & c : cases)
  {
    const std::string file = (dir / "case.rs").string();
    // The temporary stream is destroyed at the end of the statement, so the content is flushed and
    // closed before Run reads it; each case overwrites the previous one.
    std::ofstream(file) << c.content;
    try
    {
      SceneCommand::Run({ "info", file }, out);
      // Reached only when a broken scene loads without throwing; the fatal failure leaves the test
      // and prints the offending content.
      FAIL() << c.content;
    }
    catch (const std::runtime_error & e)
    {
      for (const auto & message : c.messages)
      {
        EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
      }
    }
  }
  // A scene path that does not exist is a runtime_error, while the unknown subcommand list gives
  // UsageError.
  EXPECT_THROW(SceneCommand::Run({ "info", (dir / "none.rs").string() }, out), std::runtime_error);
  EXPECT_THROW(SceneCommand::Run({ "list", "x.rs" }, out), UsageError);
}
} // namespace
} // namespace vemo
