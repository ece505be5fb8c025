/*
 * Keeps a process-wide list of module descriptions that it does not own, guarded by one mutex.
 * Registration hands out increasing identifiers, and lookups by name or by identifier scan the
 * list linearly.
 */
#include "vemoModuleRegistry.h"

#include <algorithm>
#include <mutex>

namespace vemo
{
namespace
{
struct Registry
{
  std::mutex mutex;
  std::vector<ModuleInfo *> modules;
  long nextId = 1;
};

Registry &
GetRegistry()
{
  // A function-local static is built on first use, and C++11 makes that construction thread-safe.
  static Registry registry;
  return registry;
}
} // namespace

void
ModuleRegistry::Register(ModuleInfo * info)
{
  if (info == nullptr)
  {
    return;
  }
  Registry & registry = GetRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  if (std::find(registry.modules.begin(), registry.modules.end(), info) != registry.modules.end())
  {
    return;
  }
  // nextId only grows, so identifiers are not reused: register A (1), register B (2), unregister
  // A, register A again and it gets 3.
  info->id = registry.nextId++;
  registry.modules.push_back(info);
}

void
ModuleRegistry::UnRegister(ModuleInfo * info)
{
  Registry & registry = GetRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  const auto found = std::find(registry.modules.begin(), registry.modules.end(), info);
  if (found != registry.modules.end())
  {
    registry.modules.erase(found);
    info->id = 0;
  }
}

ModuleInfo *
ModuleRegistry::GetModule(const std::string & name)
{
  Registry & registry = GetRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  // When two modules share a name, the one registered earliest wins.
  for (ModuleInfo * info : registry.modules)
  {
    if (info->name == name)
    {
      return info;
    }
  }
  return nullptr;
}

ModuleInfo *
ModuleRegistry::GetModule(long id)
{
  Registry & registry = GetRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  for (ModuleInfo * info : registry.modules)
  {
    if (info->id == id)
    {
      return info;
    }
  }
  return nullptr;
}

std::vector<ModuleInfo *>
ModuleRegistry::GetModules()
{
  Registry & registry = GetRegistry();
  const std::lock_guard<std::mutex> lock(registry.mutex);
  // Returns a copy made under the lock; the pointers in it are no longer guarded once the lock is
  // released.
  return registry.modules;
}
} // namespace vemo
