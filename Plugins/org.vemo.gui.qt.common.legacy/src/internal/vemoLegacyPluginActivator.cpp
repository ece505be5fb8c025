/*
 * Activator that logs on start that the legacy layer is available and does nothing on stop.
 */
#include "vemoLegacyPluginActivator.h"

#include "vemoLogger.h"
#include "vemoPluginContext.h"

namespace vemo
{
void
LegacyPluginActivator::start(PluginContext * context)
{
  ornlog_info << "Plug-in " << context->GetSymbolicName()
              << " started: views on the legacy functionality layer can run";
}

void
LegacyPluginActivator::stop(PluginContext *)
{
}
} // namespace vemo
