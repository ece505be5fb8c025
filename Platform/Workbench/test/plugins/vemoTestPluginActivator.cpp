// A plug-in for the plug-in framework tests, built once per symbolic name.
// It records its start and stop as nodes of the workbench's data storage
// ("started <name>", "stopped <name>"), registers a view class and, when built
// with VEMO_TEST_PLUGIN_START_THROWS, fails after registering it.
#include <QLabel>
#include <QObject>

#include <stdexcept>

#include "QvemoFunctionality.h"
#include "vemoDataStorage.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoPluginActivatorInterface.h"
#include "vemoPluginContext.h"

namespace
{
class QvemoTestView : public QvemoFunctionality
{
  Q_OBJECT

public:
  void
  CreateQtPartControl(QWidget * parent) override
  {
    auto * label = new QLabel(VEMO_TEST_PLUGIN_NAME, parent);
    label->setObjectName("testLabel");
  }
};

void
Record(vemo::PluginContext * context, const std::string & what)
{
  if (vemo::DataStorage * storage = context->GetDataStorage())
  {
    auto node = vemo::DataNode::New();
    node->SetName(what + " " + context->GetSymbolicName());
    storage->Add(node);
  }
}

class TestPluginActivator
  : public QObject
  , public vemo::PluginActivatorInterface
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID vemoPluginActivatorInterface_iid)
  Q_INTERFACES(vemo::PluginActivatorInterface)

public:
  void
  start(vemo::PluginContext * context) override
  {
    context->GetExtensionTypeRegistry()->RegisterType(
      context->GetSymbolicName() + "_QvemoTestView",
      [] { return new QvemoTestView(); },
      [](QObject * view) { delete view; });
#ifdef VEMO_TEST_PLUGIN_START_THROWS
    throw std::runtime_error("the test plug-in refuses to start");
#endif
    Record(context, "started");
  }
  void
  stop(vemo::PluginContext * context) override
  {
    Record(context, "stopped");
  }
};
} // namespace

#include "vemoTestPluginActivator.moc"
