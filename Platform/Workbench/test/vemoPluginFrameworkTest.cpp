/*
 * Tests the plug-in framework against the test plug-in libraries built into VEMO_TEST_PLUGIN_DIR.
 * It covers installing single files or a folder, starting plug-ins after their requirements, and
 * logging exactly one error for each plug-in that cannot run. It also covers registering and
 * withdrawing view types and view descriptors, and stopping in reverse start order. Each test gets
 * its own framework, wired before any install to its own type registry and data storage. The test
 * plug-ins add a node to that storage when they start and when they stop.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QWidget>

#include <algorithm>

#include "QvemoFunctionality.h"
#include "vemoLogCapture.h"
#include "vemoPluginFramework.h"
#include "vemoWorkbenchTestApplication.h"

namespace vemo
{
namespace
{
// Folder of the built test plug-ins, passed in at build time.
const std::string pluginDir = VEMO_TEST_PLUGIN_DIR;

// Node names in storage order, which is the order in which the plug-ins recorded their starts and
// stops.
std::vector<std::string>
NodeNames(const DataStorage * storage)
{
  std::vector<std::string> names;
  const auto all = storage->GetAll();
  for (const auto & node : *all)
  {
    names.push_back(node->GetName());
  }
  return names;
}

/** Error records whose message mentions the text. */
std::vector<std::string>
ErrorsAbout(const LogCapture & capture, const std::string & text)
{
  // Only error-level records whose message contains the text; other levels are ignored.
  std::vector<std::string> errors;
  for (const auto & record : capture.LogRecords())
  {
    if (record.level == Logger::Level::Error && record.message.find(text) != std::string::npos)
    {
      errors.push_back(record.message);
    }
  }
  return errors;
}

class PluginFrameworkTest : public ::testing::Test
{
protected:
  void
  SetUp() override
  {
    WorkbenchTestApplication();
    // Set before any plug-in starts, so the view types the plug-ins register and the nodes they
    // record land here.
    m_Framework->SetExtensionTypeRegistry(m_Types);
    m_Framework->SetDataStorage(m_Storage);
  }

  LogCapture m_Capture;
  DataStorage::Pointer m_Storage = DataStorage::New();
  ExtensionTypeRegistry::Pointer m_Types = ExtensionTypeRegistry::New();
  PluginFramework::Pointer m_Framework = PluginFramework::New();
};

TEST_F(PluginFrameworkTest, StartsRequirementsFirstAndReportsEveryPluginThatCannotRun)
{
  // The folder scan installs seven plug-ins: lib, app, badxml, orphan, cyclea, cycleb and failing.
  // The broken manifest and the library without an entry point are passed over.
  EXPECT_EQ(m_Framework->InstallFolder(pluginDir), 7u);
  EXPECT_FALSE(m_Framework->Install(pluginDir + "/liborg_vemo_test_missing.so"));
  // A folder scan passes over a library without plug-in entry point; naming it is an error.
  EXPECT_TRUE(ErrorsAbout(m_Capture, "noentry").empty());
  // Named directly, a library without an entry point is refused and logged.
  EXPECT_FALSE(m_Framework->Install(pluginDir + "/liborg_vemo_test_noentry.so"));
  m_Framework->Start();

  // The app plug-in is installed before the library it requires (file-name order) but starts after it.
  const std::vector<std::string> started = { "org.vemo.test.lib", "org.vemo.test.app", "org.vemo.test.badxml" };
  // Failing, orphan and the cycle members are absent. badxml runs, because only its extensions are
  // refused.
  EXPECT_EQ(m_Framework->GetActivePlugins(), started);
  EXPECT_EQ(NodeNames(m_Storage),
            (std::vector<std::string>{
              "started org.vemo.test.lib", "started org.vemo.test.app", "started org.vemo.test.badxml" }));

  // One error line for each plug-in that does not run, saying why.
  const std::string cycle = "(org.vemo.test.cyclea -> org.vemo.test.cycleb -> org.vemo.test.cyclea)";
  // The first string picks out exactly one error record; the record must continue with the second
  // string, the reason.
  const std::vector<std::pair<std::string, std::string>> problems = {
    { "liborg_vemo_test_brokenmanifest.so\" is not loaded",
      ": its manifest is broken: Manifest line 2 is not a \"Name: value\" header" },
    { "liborg_vemo_test_noentry.so\" is not loaded", ": it is not a plug-in library" },
    { "liborg_vemo_test_missing.so\" is not loaded", ": the file does not exist" },
    { "Plug-in org.vemo.test.orphan is not started", ": it requires org.vemo.test.absent, which is not installed" },
    { "Plug-in org.vemo.test.cyclea is not started", ": its requirements form a cycle " + cycle },
    { "Plug-in org.vemo.test.cycleb is not started", ": its requirements form a cycle " + cycle },
    { "Plug-in org.vemo.test.failing is not started", ": its start failed: the test plug-in refuses to start" },
    { "extensions of plug-in org.vemo.test.badxml are not available",
      ": The plugin.xml of org.vemo.test.badxml is not well-formed" },
  };
  for (const auto & problem : problems)
  {
    SCOPED_TRACE(problem.first);
    const auto errors = ErrorsAbout(m_Capture, problem.first);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors.front().find(problem.first + problem.second), std::string::npos) << errors.front();
  }
  // A plug-in whose start threw stays installed in the Failed state. The one with a broken
  // manifest was never installed.
  EXPECT_EQ(m_Framework->GetPlugin("org.vemo.test.failing")->state, PluginFramework::State::Failed);
  EXPECT_EQ(m_Framework->GetPlugin("org.vemo.test.brokenmanifest"), nullptr);

  // The running plug-ins' view classes are registered; the failing one's registration is undone.
  EXPECT_EQ(m_Types->GetTypeNames(),
            (std::vector<std::string>{ "org.vemo.test.app_QvemoTestView",
                                       "org.vemo.test.badxml_QvemoTestView",
                                       "org.vemo.test.lib_QvemoTestView" }));
  // View ids come in start order, and badxml contributes none because its plugin.xml is not
  // well-formed.
  std::vector<std::string> viewIds;
  for (const auto & view : m_Framework->GetExtensionRegistry()->GetViews())
  {
    viewIds.push_back(view.id);
  }
  EXPECT_EQ(viewIds, (std::vector<std::string>{ "org.vemo.test.views.lib", "org.vemo.test.views.app" }));

  // Stopping runs in reverse start order. The stop nodes follow the three start nodes, hence the
  // slice from the fourth name on.
  m_Framework->Stop();
  const auto names = NodeNames(m_Storage);
  EXPECT_EQ(std::vector<std::string>(names.begin() + 3, names.end()),
            (std::vector<std::string>{
              "stopped org.vemo.test.badxml", "stopped org.vemo.test.app", "stopped org.vemo.test.lib" }));
  // Stopping withdraws every registered type and view.
  EXPECT_TRUE(m_Types->GetTypeNames().empty());
  EXPECT_TRUE(m_Framework->GetExtensionRegistry()->GetViews().empty());
  EXPECT_TRUE(m_Framework->GetActivePlugins().empty());
}

TEST_F(PluginFrameworkTest, CreatesAPluginsViewFromItsDescriptor)
{
  ASSERT_TRUE(m_Framework->Install(pluginDir + "/liborg_vemo_test_lib.so"));
  m_Framework->Start();
  const ViewDescriptor * descriptor = m_Framework->GetExtensionRegistry()->FindView("org.vemo.test.views.lib");
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->name, "Test view lib");
  EXPECT_EQ(descriptor->className, "QvemoTestView");
  // The icon path points into the resources the plug-in brings along; QFile::exists confirms they
  // can be read through that path.
  EXPECT_EQ(descriptor->iconPath, ":/org.vemo.test.lib/resources/lib.xpm");
  EXPECT_TRUE(QFile::exists(QString::fromStdString(descriptor->iconPath)));

  // The view is made by the factory the plug-in registered for its QvemoTestView class.
  auto view = m_Framework->GetExtensionRegistry()->CreateView("org.vemo.test.views.lib");
  ASSERT_TRUE(view);
  auto * functionality = qobject_cast<QvemoFunctionality *>(view.get());
  ASSERT_NE(functionality, nullptr);
  EXPECT_EQ(view->GetPartName(), "Test view lib");
  QWidget parent;
  view->CreatePartControl(&parent);
  EXPECT_EQ(view->GetParentWidget(), &parent);
  const auto * label = parent.findChild<QLabel *>("testLabel");
  ASSERT_NE(label, nullptr);
  // The label text is the symbolic name the plug-in was built with.
  EXPECT_EQ(label->text(), "org.vemo.test.lib");
  // Deleted here through the destructor function the plug-in registered, while the plug-in is
  // still loaded.
  view.reset();
}

TEST_F(PluginFrameworkTest, StartsAPluginOnceItsRequirementIsInstalled)
{
  ASSERT_TRUE(m_Framework->Install(pluginDir + "/liborg_vemo_test_app.so"));
  m_Framework->Start();
  // app requires lib, so with lib missing nothing starts and one error is logged.
  EXPECT_TRUE(m_Framework->GetActivePlugins().empty());
  EXPECT_EQ(ErrorsAbout(m_Capture, "it requires org.vemo.test.lib, which is not installed").size(), 1u);

  ASSERT_TRUE(m_Framework->Install(pluginDir + "/liborg_vemo_test_lib.so"));
  // A second Start picks up the now complete requirements and starts lib before app.
  m_Framework->Start();
  EXPECT_EQ(m_Framework->GetActivePlugins(), (std::vector<std::string>{ "org.vemo.test.lib", "org.vemo.test.app" }));
  // A second install of the same symbolic name is refused and logged once.
  EXPECT_FALSE(m_Framework->Install(pluginDir + "/liborg_vemo_test_lib.so"));
  EXPECT_EQ(ErrorsAbout(m_Capture, "org.vemo.test.lib is already installed").size(), 1u);
}

TEST(PluginFramework, SymbolicNameFromLibraryFileName)
{
  // The directory, the "lib" prefix and the ".so" suffix are stripped, and underscores become
  // dots, so "libsingle.so" gives "single".
  EXPECT_EQ(
    PluginFramework::SymbolicNameFromLibraryFileName("/opt/plugins/liborg_orn_gui_qt_reconstructionvalidation.so"),
    "org.orn.gui.qt.reconstructionvalidation");
  EXPECT_EQ(PluginFramework::SymbolicNameFromLibraryFileName("libsingle.so"), "single");
}
} // namespace
} // namespace vemo
