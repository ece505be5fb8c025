/*
 * Tests for loading the reconstruction validation plug-in through vemo::PluginFramework. Each test
 * makes a Qt application if none exists yet and a fresh framework. It then installs plug-ins from
 * single paths or from the build's plug-in folder and calls Start. Start must bring up the legacy
 * plug-in before the validation plug-in, which registers its view type and view descriptor. The
 * view can then be created through the extension registry and build its widgets. Stop removes the
 * view type again, and without the legacy plug-in the validation plug-in ends in the Failed state.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMetaMethod>
#include <QPushButton>
#include <QWidget>

#include "vemoExtensionRegistry.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoLogCapture.h"
#include "vemoPluginFramework.h"
#include "vemoViewPart.h"

namespace
{
const std::string Validation = "org.orn.gui.qt.reconstructionvalidation";
const std::string Legacy = "org.vemo.gui.qt.common.legacy";
const std::string ViewId = "org.vemo.views.reconstructionvalidation";

// QApplication keeps argc and argv by reference, so they are static to outlive it. The application
// is made once per process and shared by every test.
void
EnsureApplication()
{
  static int argc = 1;
  static char name[] = "vemoReconstructionValidationPluginTest";
  static char * argv[] = { name, nullptr };
  if (QApplication::instance() == nullptr)
  {
    new QApplication(argc, argv);
  }
}

/** A plug-in framework with its own type registry, so tests do not share types. */
vemo::PluginFramework::Pointer
NewFramework()
{
  // Each test gets its own type registry and data storage, so view types registered by one test
  // are not seen by the next.
  auto framework = vemo::PluginFramework::New();
  framework->SetExtensionTypeRegistry(vemo::ExtensionTypeRegistry::New());
  framework->SetDataStorage(vemo::DataStorage::New());
  return framework;
}

TEST(ValidationPlugin, StartsAfterTheLegacyPluginAndRegistersItsView)
{
  EnsureApplication();
  vemo::LogCapture log;
  auto framework = NewFramework();
  // Installed in the wrong order: the requirement is started first all the same.
  ASSERT_TRUE(framework->Install(VALIDATION_PLUGIN));
  ASSERT_TRUE(framework->Install(LEGACY_PLUGIN));
  framework->Start();
  // The legacy plug-in is listed first even though it was installed second, because start order
  // follows the required plug-ins.
  EXPECT_EQ(framework->GetActivePlugins(), (std::vector<std::string>{ Legacy, Validation }));

  const vemo::PluginFramework::PluginInfo * info = framework->GetPlugin(Validation);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->manifest->GetPluginName(), "Reconstruction Validation");
  EXPECT_EQ(info->manifest->GetVersion(), "0.1");
  EXPECT_EQ(info->manifest->GetRequiredPlugins(), std::vector<std::string>{ Legacy });

  // The only registered type name is the plug-in id joined to the view class name with an
  // underscore.
  EXPECT_EQ(framework->GetExtensionTypeRegistry()->GetTypeNames(),
            std::vector<std::string>{ Validation + "_QvemoReconstructionValidationView" });

  const vemo::ViewDescriptor * descriptor = framework->GetExtensionRegistry()->FindView(ViewId);
  ASSERT_NE(descriptor, nullptr);
  EXPECT_EQ(descriptor->name, "Reconstruction Validation");
  EXPECT_EQ(descriptor->className, "QvemoReconstructionValidationView");
  EXPECT_EQ(descriptor->pluginSymbolicName, Validation);
  const QImage icon(QString::fromStdString(descriptor->iconPath));
  // Loading the icon checks that the descriptor's path resolves to a real image of the expected
  // size.
  EXPECT_EQ(icon.size(), QSize(42, 35)) << descriptor->iconPath;
}

TEST(ValidationPlugin, TheWorkbenchMakesTheViewFromPluginXmlsClass)
{
  EnsureApplication();
  vemo::LogCapture log;
  auto framework = NewFramework();
  // The build's plug-in folder, as the workbench program loads it.
  ASSERT_GE(framework->InstallFolder(VEMO_PLUGIN_FOLDER), 2u);
  framework->Start();
  const std::vector<std::string> active = framework->GetActivePlugins();
  EXPECT_NE(std::find(active.begin(), active.end(), Validation), active.end());
  {
    auto view = framework->GetExtensionRegistry()->CreateView(ViewId);
    ASSERT_NE(view, nullptr);
    EXPECT_STREQ(view->metaObject()->className(), "QvemoReconstructionValidationView");
    EXPECT_TRUE(view->inherits("QvemoFunctionality"));
    EXPECT_EQ(view->GetViewDescriptor().id, ViewId);
    // The slots, in their order, as the workbench sees them.
    const QMetaObject * meta = view->metaObject();
    std::vector<std::string> publicSlots;
    // Starting at methodOffset lists only slots declared by the view's own class, not those of its
    // base classes.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
    {
      if (meta->method(i).methodType() == QMetaMethod::Slot && meta->method(i).access() == QMetaMethod::Public)
      {
        publicSlots.push_back(meta->method(i).methodSignature().toStdString());
      }
    }
    EXPECT_EQ(publicSlots,
              (std::vector<std::string>{ "pushBtnChooseInput()",
                                         "pushBtnChooseReference()",
                                         "pushBtnValidate()",
                                         "checkCover(vemo::PointSet::Pointer,vemo::PointSet::Pointer)" }));

    QWidget parent;
    view->SetDataStorage(framework->GetDataStorage());
    view->CreatePartControl(&parent);
    // The run button is found by its object name, and its text confirms it is the validation
    // button.
    const auto * run = parent.findChild<QPushButton *>("pushButton_3");
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(run->text(), "Run Validation");
  }
  framework->Stop();
  // Stopping the plug-in takes its view type away.
  EXPECT_TRUE(framework->GetExtensionTypeRegistry()->GetTypeNames().empty());
}

TEST(ValidationPlugin, DoesNotStartWithoutTheLegacyPlugin)
{
  EnsureApplication();
  vemo::LogCapture log;
  auto framework = NewFramework();
  ASSERT_TRUE(framework->Install(VALIDATION_PLUGIN));
  framework->Start();
  EXPECT_TRUE(framework->GetActivePlugins().empty());
  const vemo::PluginFramework::PluginInfo * info = framework->GetPlugin(Validation);
  ASSERT_NE(info, nullptr);
  // The plug-in stays installed but in the Failed state, and its problem text names the missing
  // plug-in.
  EXPECT_EQ(info->state, vemo::PluginFramework::State::Failed);
  EXPECT_NE(info->problem.find(Legacy), std::string::npos) << info->problem;
  EXPECT_EQ(framework->GetExtensionRegistry()->FindView(ViewId), nullptr);
}
} // namespace
