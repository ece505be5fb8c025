#ifndef vemoPluginActivator_h
#define vemoPluginActivator_h

#include <QObject>

#include "vemoPluginActivatorInterface.h"

namespace vemo
{
/** The activator of the reconstruction validation plug-in, made once by the
 * library's Qt plug-in entry point.
 *
 * start() registers the view class with the extension type registry of the
 * context as "<symbolic name>_QvemoReconstructionValidationView", with a
 * constructor function that makes a new QvemoReconstructionValidationView and
 * a destructor function that deletes it; the workbench then makes the view
 * named by plugin.xml's class attribute. stop() does nothing: the framework
 * removes the types a plug-in registered when it stops it. Refuses nothing; a
 * type already registered under the name is reported by the registry. */
class PluginActivator
  : public QObject
  , public PluginActivatorInterface
{
  Q_OBJECT
  Q_PLUGIN_METADATA(IID vemoPluginActivatorInterface_iid)
  Q_INTERFACES(vemo::PluginActivatorInterface)

public:
  static constexpr const char * ViewClassName = "QvemoReconstructionValidationView";

  void
  start(PluginContext * context) override;
  void
  stop(PluginContext * context) override;
};
} // namespace vemo

#endif
