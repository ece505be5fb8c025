/*
 * Checks that the plugin framework starts the liver planning plugin after the plugin it requires,
 * reads its manifest, and registers and builds its view from the extension registry. The test
 * first makes sure a QApplication exists. It then gives the framework its registries and storage,
 * installs the plugins, starts them and queries the result. The view is built on a parent widget
 * as the workbench builds it. It is destroyed before the framework stops.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "QvemoFunctionality.h"
#include "vemoExtensionRegistry.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoLogCapture.h"
#include "vemoPluginFramework.h"

namespace
{
const std::string Planning = "org.orn.gui.qt.liverplanning";
const std::string Legacy = "org.vemo.gui.qt.common.legacy";

void
EnsureApplication()
{
  // argc and argv are static because QApplication keeps references to them for as long as it
  // lives, and locals would be gone after this function returns.
  static int argc = 1;
  static char name[] = "vemoLiverPlanningPluginTest";
  static char * argv[] = { name, nullptr };
  // Only one QApplication may exist in a process, so it is made on the first call and reused by
  // later tests; it is never deleted here and lives until the program ends.
  if (QApplication::instance() == nullptr)
  {
    new QApplication(argc, argv);
  }
}

TEST(LiverPlanningPlugin, StartsAfterItsRequirementAndTheWorkbenchMakesItsViewFromPluginXml)
{
  EnsureApplication();
  vemo::LogCapture log;
  auto framework = vemo::PluginFramework::New();
  // The framework gets its type registry and data storage before any plugin is installed or
  // started.
  framework->SetExtensionTypeRegistry(vemo::ExtensionTypeRegistry::New());
  framework->SetDataStorage(vemo::DataStorage::New());
  // Installed in the wrong order: the requirement starts first all the same.
  ASSERT_TRUE(framework->Install(PLANNING_PLUGIN));
  ASSERT_TRUE(framework->Install(LEGACY_PLUGIN));
  framework->Start();
  // Comparing whole vectors also checks that no other plugin became active.
  EXPECT_EQ(framework->GetActivePlugins(), (std::vector<std::string>{ Legacy, Planning }));
  const auto * info = framework->GetPlugin(Planning);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->manifest->GetPluginName(), "Liver Planning");
  EXPECT_EQ(info->manifest->GetRequiredPlugins(), std::vector<std::string>{ Legacy });

  const vemo::ViewDescriptor * descriptor = framework->GetExtensionRegistry()->FindView("org.orn.views.liverplanning");
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->name, "Liver Planning");
  EXPECT_EQ(descriptor->className, "QvemoLiverPlanningView");

  // Made by plugin.xml's class as the workbench makes it, and built on a parent.
  {
    auto view = framework->GetExtensionRegistry()->CreateView("org.orn.views.liverplanning");
    ASSERT_NE(view, nullptr);
    // qobject_cast yields null when the object made from plugin.xml's class is not a
    // QvemoFunctionality, which the assertion below catches.
    auto * functionality = qobject_cast<QvemoFunctionality *>(view.get());
    ASSERT_NE(functionality, nullptr);
    EXPECT_EQ(functionality->GetPartName(), "Liver Planning");
    functionality->SetDataStorage(framework->GetDataStorage());
    QWidget parent;
    functionality->CreatePartControl(&parent);
    // findChild searches all descendants by object name, so the buttons are found however deeply
    // the layout nests them.
    EXPECT_NE(parent.findChild<QPushButton *>("computeSupplyButton"), nullptr);
    EXPECT_NE(parent.findChild<QPushButton *>("cutButton"), nullptr);
    // The view is destroyed while its parent widget still exists and before the framework stops.
    view.reset();
  }
  framework->Stop();
}
} // namespace
