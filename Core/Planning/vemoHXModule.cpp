/*
 * Registers the module with the module registry for as long as the library is loaded. A file-scope
 * ModuleRegistration registers the description when the library loads; its destructor unregisters
 * and frees it on unload. GetModuleInfo builds the description once under a mutex, using dladdr to
 * find the library path and dlsym to look up the activator.
 */
#include "vemoHXModule.h"

#include <memory>
#include <mutex>

#include <dlfcn.h>

namespace vemo
{
namespace
{
std::mutex moduleInfoMutex;
std::unique_ptr<ModuleInfo> moduleInfo;

/** The path of the shared library that holds this function. */
std::string
LibraryLocation()
{
  Dl_info info{};
  // dladdr on the address of a function in this library reports the file of the shared object that
  // contains it; on failure the location becomes an empty string.
  if (dladdr(reinterpret_cast<void *>(&LibraryLocation), &info) != 0 && info.dli_fname != nullptr)
  {
    return info.dli_fname;
  }
  return "";
}

/** The activator function the library exports under that name, or an empty hook. */
std::function<void()>
LookUpActivator(const std::string & location, const std::string & symbol)
{
  // RTLD_NOLOAD only returns a handle to an object that is already loaded and never loads one. An
  // empty location passes nullptr, which gives the main program's handle. The dlclose below drops
  // only the reference this dlopen added.
  void * library = dlopen(location.empty() ? nullptr : location.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (library == nullptr)
  {
    return {};
  }
  void * address = dlsym(library, symbol.c_str());
  dlclose(library);
  if (address == nullptr)
  {
    return {};
  }
  return reinterpret_cast<void (*)()>(address);
}

/** Registers the module while the library is loaded. */
class ModuleRegistration
{
public:
  // No lock is taken here because GetModuleInfo locks the mutex itself.
  ModuleRegistration() { ModuleRegistry::Register(HXModule::GetModuleInfo()); }
  ~ModuleRegistration()
  {
    const std::lock_guard<std::mutex> lock(moduleInfoMutex);
    if (moduleInfo)
    {
      ModuleRegistry::UnRegister(moduleInfo.get());
      moduleInfo.reset();
    }
  }
  ModuleRegistration(const ModuleRegistration &) = delete;
  ModuleRegistration &
  operator=(const ModuleRegistration &) = delete;
};

const ModuleRegistration registration;
} // namespace

ModuleInfo *
HXModule::GetModuleInfo()
{
  const std::lock_guard<std::mutex> lock(moduleInfoMutex);
  if (!moduleInfo)
  {
    moduleInfo = std::make_unique<ModuleInfo>();
    moduleInfo->name = "VemoHX";
    moduleInfo->libraryName = "VemoHX";
    moduleInfo->location = LibraryLocation();
    const std::string & library = moduleInfo->libraryName.empty() ? moduleInfo->name : moduleInfo->libraryName;
    // With library name "VemoHX" this gives "_us_module_activator_instance_VemoHX".
    moduleInfo->activatorHookName = "_us_module_activator_instance_" + library;
    moduleInfo->activatorHook = LookUpActivator(moduleInfo->location, moduleInfo->activatorHookName);
  }
  return moduleInfo.get();
}

ModuleInfo *
HXModule::GetModuleContext()
{
  ModuleInfo * info = GetModuleInfo();
  if (info->id == 0)
  {
    ModuleRegistry::Register(info);
  }
  return info;
}
} // namespace vemo
