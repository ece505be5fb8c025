/*
 * Registers the view class on start under the plug-in's symbolic name joined to ViewClassName,
 * with functions that create and delete view instances; stop does nothing.
 */
#include "vemoPluginActivator.h"

#include "QvemoReconstructionValidationView.h"
#include "vemoExtensionTypeRegistry.h"
#include "vemoPluginContext.h"

namespace vemo
{
void
PluginActivator::start(PluginContext * context)
{
  context->GetExtensionTypeRegistry()->RegisterType(
    context->GetSymbolicName() + "_" + ViewClassName,
    []() -> QObject * { return new QvemoReconstructionValidationView; },
    [](QObject * view) { delete view; });
}

void
PluginActivator::stop(PluginContext *)
{
}
} // namespace vemo
