/*
 * Keeps the process-wide list of mapper creators behind one mutex, each paired with its id.
 * Register appends with the next id, Unregister erases by id, and GetAll copies the functions out
 * so that callers can run them without holding the lock.
 */
#include "vemoMapperCreators.h"

#include <mutex>
#include <utility>

namespace vemo
{
namespace
{
struct Registry
{
  std::mutex mutex;
  std::vector<std::pair<MapperCreators::CreatorId, MapperCreators::Creator>> creators;
  // Ids start at 1 so that 0 can mean a refused creator; an id is not reused after removal.
  MapperCreators::CreatorId nextId = 1;
};

Registry &
GetRegistry()
{
  // This function-local static is built on first use, so registration from other static
  // initialisers finds it ready.
  static Registry registry;
  return registry;
}
} // namespace

MapperCreators::CreatorId
MapperCreators::Register(Creator creator)
{
  if (!creator)
  {
    return 0;
  }
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const CreatorId id = registry.nextId++;
  registry.creators.emplace_back(id, std::move(creator));
  return id;
}

bool
MapperCreators::Unregister(CreatorId id)
{
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  for (auto it = registry.creators.begin(); it != registry.creators.end(); ++it)
  {
    if (it->first == id && id != 0)
    {
      registry.creators.erase(it);
      return true;
    }
  }
  return false;
}

std::vector<MapperCreators::Creator>
MapperCreators::GetAll()
{
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::vector<Creator> creators;
  creators.reserve(registry.creators.size());
  for (const auto & entry : registry.creators)
  {
    creators.push_back(entry.second);
  }
  return creators;
}
} // namespace vemo
