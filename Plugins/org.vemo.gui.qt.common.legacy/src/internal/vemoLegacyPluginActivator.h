#ifndef vemoLegacyPluginActivator_h
#define vemoLegacyPluginActivator_h

#include <QObject>

#include "vemoPluginActivatorInterface.h"

namespace vemo
{
/** The activator of the plug-in "org.vemo.gui.qt.common.legacy", which views
 * built on the legacy functionality layer (QvemoFunctionality) require: it
 * stands for that layer in the plug-in framework, so that such views start
 * only where the layer is there, after it.
 *
 * The layer's classes live in the workbench library; start() contributes no
 * types, it logs that the layer is available. stop() does nothing. Made once
 * by the library's Qt plug-in entry point. */
class LegacyPluginActivator
  : public QObject
  , public PluginActivatorInterface
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID vemoPluginActivatorInterface_iid)
  Q_INTERFACES(vemo::PluginActivatorInterface)

public:
  void
  start(PluginContext * context) override;
  void
  stop(PluginContext * context) override;
};
} // namespace vemo

#endif
