#ifndef vemoPluginActivatorInterface_h
#define vemoPluginActivatorInterface_h

#include <QtPlugin>

namespace vemo
{
class PluginContext;

/** What a plug-in library gives the plug-in framework: its Qt plug-in entry
 * point (Q_PLUGIN_METADATA with IID vemoPluginActivatorInterface_iid) creates
 * one object implementing this interface, the plug-in's activator.
 *
 * start() is called once the plug-in's required plug-ins are running and is
 * where the plug-in registers what it contributes (extension types); stop()
 * is called in reverse start order when the framework shuts down. Both run on
 * the GUI thread. An exception thrown by start() keeps the plug-in (and the
 * plug-ins requiring it) from running; one thrown by stop() is logged. The
 * context stays valid between start() and stop(). */
class PluginActivatorInterface
{
public:
  virtual ~PluginActivatorInterface() = default;

  virtual void
  start(PluginContext * context) = 0;
  virtual void
  stop(PluginContext * context) = 0;
};
} // namespace vemo

#define vemoPluginActivatorInterface_iid "org.vemo.PluginActivatorInterface/1.0"
Q_DECLARE_INTERFACE(vemo::PluginActivatorInterface, vemoPluginActivatorInterface_iid)

#endif
