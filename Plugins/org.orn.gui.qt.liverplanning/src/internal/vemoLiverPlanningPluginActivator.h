#ifndef vemoLiverPlanningPluginActivator_h
#define vemoLiverPlanningPluginActivator_h

#include <QObject>

#include "vemoPluginActivatorInterface.h"

namespace vemo
{
/** The activator of the liver planning plug-in, made once by the library's Qt
 * plug-in entry point.
 *
 * start() makes the module's data types, readers and display defaults known
 * (HostScene::StartModule) and registers the view class with the context's
 * extension type registry as "<symbolic name>_QvemoLiverPlanningView", so
 * that the workbench makes the view plugin.xml names. stop() does nothing:
 * the framework removes the types a plug-in registered. Refuses nothing. */
class LiverPlanningPluginActivator
  : public QObject
  , public PluginActivatorInterface
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID vemoPluginActivatorInterface_iid)
  Q_INTERFACES(vemo::PluginActivatorInterface)

public:
  static constexpr const char * ViewClassName = "QvemoLiverPlanningView";

  void
  start(PluginContext * context) override;
  void
  stop(PluginContext * context) override;
};
} // namespace vemo

#endif
