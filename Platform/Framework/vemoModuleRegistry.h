#ifndef vemoModuleRegistry_h
#define vemoModuleRegistry_h

#include <functional>
#include <string>
#include <vector>

namespace vemo
{
/** The description of a loaded module (a shared library that extends the
 * framework). */
struct ModuleInfo
{
  std::string name;
  std::string libraryName;
  /** Path of the shared library that holds the module's code. */
  std::string location;
  /** Name of the activator symbol looked up in the library. */
  std::string activatorHookName;
  /** Called when the module is started; empty for modules without activator. */
  std::function<void()> activatorHook;
  /** Registry identifier; 0 while the module is not registered. */
  long id = 0;
};

/** The process-wide list of registered modules. Thread-safe. The registry
 * does not own the descriptions: a module unregisters its description before
 * it frees it. */
class ModuleRegistry
{
public:
  /** Gives the module a fresh identifier (from 1) and lists it. A null
   * description, or one that is already registered, is ignored. */
  static void
  Register(ModuleInfo * info);
  /** Removes the module and sets its identifier back to 0; an unknown
   * module is ignored. */
  static void
  UnRegister(ModuleInfo * info);
  /** The registered module with that name, or null. */
  static ModuleInfo *
  GetModule(const std::string & name);
  /** The registered module with that identifier, or null. */
  static ModuleInfo *
  GetModule(long id);
  /** The registered modules, in registration order. */
  static std::vector<ModuleInfo *>
  GetModules();
};
} // namespace vemo

#endif
