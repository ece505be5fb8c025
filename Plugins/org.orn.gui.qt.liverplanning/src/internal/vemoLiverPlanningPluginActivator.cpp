/*
 * start() initialises the module through HostScene and registers a factory and deleter for the
 * planning view under the plug-in's symbolic name plus ViewClassName; stop() does nothing.
 */
#include "vemoLiverPlanningPluginActivator.h"

#include "QvemoLiverPlanningView.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoHostScene.h"
#include "vemoPluginContext.h"

namespace vemo
{
void
LiverPlanningPluginActivator::start(PluginContext * context)
{
  HostScene::StartModule();
  context->GetExtensionTypeRegistry()->RegisterType(
    context->GetSymbolicName() + "_" + ViewClassName,
    []() -> QObject * { return new QvemoLiverPlanningView; },
    [](QObject * view) { delete view; });
}

void
LiverPlanningPluginActivator::stop(PluginContext *)
{
}
} // namespace vemo
