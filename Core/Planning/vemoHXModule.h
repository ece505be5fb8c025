#ifndef vemoHXModule_h
#define vemoHXModule_h

#include "vemoModuleRegistry.h"

namespace vemo
{
/** The module's registration with the framework's module registry.
 *
 * Loading the library registers the module description (name and library
 * name "VemoHX", the path of the library as location, the activator symbol
 * "_us_module_activator_instance_VemoHX", which this module does not define,
 * so the hook stays empty); unloading unregisters it. */
class HXModule
{
public:
  /** The module description, made on first use (thread-safe). */
  static ModuleInfo *
  GetModuleInfo();
  /** The description as the module's context: registered first when its
   * identifier is still 0. */
  static ModuleInfo *
  GetModuleContext();
};
} // namespace vemo

#endif
