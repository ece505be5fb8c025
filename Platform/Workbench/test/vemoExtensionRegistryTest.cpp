/*
 * Tests two registries that work together. One reads view declarations from a plug-in's XML
 * document and keeps them under the plug-in's symbolic name. The other maps type names of the form
 * "<plug-in>_<class>" to a factory and a destructor function. CreateView finds a descriptor by id,
 * builds its type name and asks the type registry for an object, which must turn out to be a view
 * part. The last test checks that the view base class passes the host's parent widget to its own
 * hook and reports only real changes of activation.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "QvemoFunctionality.h"
#include "vemoExtensionRegistry.h"
#include "vemoLogCapture.h"
#include "vemoWorkbenchTestApplication.h"

namespace vemo
{
namespace
{
// Only entries under the views extension point become descriptors, so the view under the
// perspectives point must not be found. The first view carries a name and an icon, the second only
// an id and a class.
const std::string viewsXml = R"(<?xml version="1.0" encoding="UTF-8"?>
<?Kiwaframe version="0.1"?>
<plugin>
  <extension point="org.kiwaframe.ui.perspectives">
    <view id="not.a.view" class="Ignored"/>
  </extension>
  <extension point="org.kiwaframe.ui.views">
    <view id="org.example.views.first" name="First View" class="FirstView" icon="resources/first.xpm"/>
    <view id="org.example.views.second" class="SecondView"/>
  </extension>
</plugin>
)";

// Wraps view elements in the smallest document the registry accepts: the processing instruction,
// the plugin root and the views extension point. Each case then differs only in its views.
std::string
WithViews(const std::string & views)
{
  return "<?xml version=\"1.0\"?><?Kiwaframe version=\"0.1\"?><plugin><extension point=\"org.kiwaframe.ui.views\">" +
         views + "</extension></plugin>";
}

TEST(ExtensionRegistry, ReadsTheViewsOfAPluginXml)
{
  auto registry = ExtensionRegistry::New();
  // The symbolic name passed here becomes the prefix of each view's type name and of its icon's
  // resource path.
  registry->AddPluginXml("org.example", viewsXml);
  ASSERT_EQ(registry->GetViews().size(), 2u);
  const ViewDescriptor & first = registry->GetViews()[0];
  EXPECT_EQ(first.id, "org.example.views.first");
  EXPECT_EQ(first.name, "First View");
  EXPECT_EQ(first.className, "FirstView");
  // A relative icon path is rewritten under the plug-in's resource prefix: "resources/first.xpm"
  // in "org.example" gives ":/org.example/resources/first.xpm".
  EXPECT_EQ(first.iconPath, ":/org.example/resources/first.xpm");
  EXPECT_EQ(first.pluginSymbolicName, "org.example");
  // Type name: symbolic name, underscore, class attribute.
  EXPECT_EQ(first.GetTypeName(), "org.example_FirstView");
  const ViewDescriptor & second = registry->GetViews()[1];
  EXPECT_EQ(second.id, "org.example.views.second");
  // A view without an icon attribute gets an empty path, not a resource prefix.
  EXPECT_EQ(second.iconPath, "");
  EXPECT_EQ(registry->FindView("not.a.view"), nullptr);
  // FindView hands back the address of the element GetViews holds, so pointer equality holds.
  EXPECT_EQ(registry->FindView("org.example.views.second"), &second);

  registry->AddPluginXml("org.other", WithViews(R"(<view id="org.other.view" class="OtherView"/>)"));
  // Removing one plug-in drops only its own views.
  registry->RemovePlugin("org.example");
  ASSERT_EQ(registry->GetViews().size(), 1u);
  EXPECT_EQ(registry->GetViews()[0].id, "org.other.view");
}

TEST(ExtensionRegistry, RefusesBrokenDocumentsWithoutAddingAnything)
{
  // Every document here must throw and leave the registry as it was. No view of a refused document
  // may be added, even when the fault comes after a good view.
  const std::vector<std::pair<std::string, std::string>> cases = {
    { "not well-formed", WithViews(R"(<view id="a" class="A">)") },
    { "no processing instruction", R"(<plugin><extension point="org.kiwaframe.ui.views"/></plugin>)" },
    { "wrong root", R"(<?Kiwaframe version="0.1"?><plugins/>)" },
    { "empty", "" },
    { "view without class", WithViews(R"(<view id="a" class=""/>)") },
    { "view without id", WithViews(R"(<view class="A"/>)") },
    { "id repeated in the document", WithViews(R"(<view id="a" class="A"/><view id="a" class="B"/>)") },
    { "id of another plug-in", WithViews(R"(<view id="taken" class="A"/>)") },
    { "icon above the plug-in", WithViews(R"(<view id="a" class="A" icon="../other/icon.xpm"/>)") },
    { "absolute icon", WithViews(R"(<view id="a" class="A" icon="/etc/icon.xpm"/>)") },
    { "icon of another resource", WithViews(R"(<view id="a" class="A" icon=":/other/icon.xpm"/>)") },
  };
  for (const auto & c : cases)
  {
    SCOPED_TRACE(c.first);
    auto registry = ExtensionRegistry::New();
    // A fresh registry per case, already holding the id "taken" from another plug-in. That is what
    // the "id of another plug-in" case collides with, and what the size check compares against.
    registry->AddPluginXml("org.first", WithViews(R"(<view id="taken" class="T"/>)"));
    EXPECT_THROW(registry->AddPluginXml("org.example", c.second), itk::ExceptionObject);
    ASSERT_EQ(registry->GetViews().size(), 1u);
    EXPECT_EQ(registry->GetViews()[0].id, "taken");
  }
}

// A view part that records the parents given to CreateQtPartControl and counts its Activated and
// Deactivated calls.
class CountingView : public QvemoFunctionality
{
public:
  void
  CreateQtPartControl(QWidget * parent) override
  {
    m_Parents.push_back(parent);
  }
  void
  Activated() override
  {
    ++m_Shown;
  }
  void
  Deactivated() override
  {
    ++m_Hidden;
  }

  std::vector<QWidget *> m_Parents;
  int m_Shown = 0;
  int m_Hidden = 0;
};

TEST(ExtensionRegistry, CreatesViewsByRegisteredClassNameAndDeletesThemWithTheRegisteredDestructor)
{
  WorkbenchTestApplication();
  LogCapture capture;
  auto types = ExtensionTypeRegistry::New();
  int destroyed = 0;
  // Counts each call and then deletes, so the count shows that created objects go back through the
  // registered destructor.
  const auto destructor = [&destroyed](QObject * object)
  {
    ++destroyed;
    delete object;
  };
  ASSERT_TRUE(types->RegisterType(
    "org.example_FirstView", [] { return new CountingView(); }, destructor));
  ASSERT_TRUE(types->RegisterType(
    "org.example_SecondView", [] { return new QObject(); }, destructor));
  // A name already registered is refused and the first registration stays; an empty name or a null
  // destructor is refused as well.
  EXPECT_FALSE(types->RegisterType(
    "org.example_FirstView", [] { return new QObject(); }, destructor));
  EXPECT_FALSE(types->RegisterType(
    "", [] { return new QObject(); }, destructor));
  EXPECT_FALSE(types->RegisterType(
    "org.example_Third", [] { return new QObject(); }, nullptr));

  auto registry = ExtensionRegistry::New();
  // CreateView resolves each descriptor's type name through this registry.
  registry->SetExtensionTypeRegistry(types);
  registry->AddPluginXml("org.example", viewsXml);

  {
    // The view lives only in this block; leaving it must delete the view through the destructor
    // function.
    auto view = registry->CreateView("org.example.views.first");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->GetViewDescriptor().id, "org.example.views.first");
    EXPECT_EQ(view->GetPartName(), "First View");
    // The type may go away while its view lives; the view is still deleted by its destructor function.
    types->UnregisterType("org.example_FirstView");
  }
  EXPECT_EQ(destroyed, 1);

  // A type that does not make a view part is deleted at once.
  EXPECT_FALSE(registry->CreateView("org.example.views.second"));
  // The second type makes a plain QObject. The registry deletes it through the destructor at once
  // and returns nothing, which raises the count from one to two.
  EXPECT_EQ(destroyed, 2);
  EXPECT_TRUE(capture.HasLog("type \"org.example_SecondView\" does not make a view part"));
  // The first view's type was unregistered above, so creating that view now fails and is logged.
  EXPECT_FALSE(registry->CreateView("org.example.views.first"));
  EXPECT_TRUE(capture.HasLog("no type \"org.example_FirstView\" makes it"));
  EXPECT_FALSE(registry->CreateView("org.example.views.unknown"));
  EXPECT_TRUE(capture.HasLog("No view with id \"org.example.views.unknown\""));
}

TEST(QvemoFunctionality, BuildsItsControlsOnTheHostsParentAndFollowsShowAndHide)
{
  WorkbenchTestApplication();
  CountingView view;
  QWidget parent;
  // CreatePartControl hands the parent to CreateQtPartControl exactly once and remembers it.
  view.CreatePartControl(&parent);
  EXPECT_EQ(view.m_Parents, std::vector<QWidget *>{ &parent });
  EXPECT_EQ(view.GetParentWidget(), &parent);

  EXPECT_FALSE(view.IsActivated());
  // SetActivated calls the hooks only on a change of state. Two calls with true give one
  // Activated, and two with false give one Deactivated.
  view.SetActivated(true);
  view.SetActivated(true);
  EXPECT_TRUE(view.IsActivated());
  view.SetActivated(false);
  view.SetActivated(false);
  EXPECT_EQ(view.m_Shown, 1);
  EXPECT_EQ(view.m_Hidden, 1);

  auto storage = DataStorage::New();
  view.SetDataStorage(storage);
  EXPECT_EQ(view.GetDefaultDataStorage(), storage.GetPointer());
}
} // namespace
} // namespace vemo
