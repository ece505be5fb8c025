/*
 * Draws random identifiers from a process-wide registry that every generator shares. The registry
 * holds one engine, seeded once, and the set of every identifier issued, both guarded by one
 * mutex.
 */
#include "vemoUIDGenerator.h"

#include <mutex>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace vemo
{
namespace
{
struct Registry
{
  std::mutex mutex;
  std::mt19937_64 engine{ std::random_device{}() };
  std::unordered_set<std::string> issued;
};

Registry &
GetRegistry()
{
  static Registry registry;
  return registry;
}

constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr unsigned int maximumDraws = 1000;
} // namespace

UIDGenerator::UIDGenerator(const std::string & prefix, unsigned int length)
  : m_Prefix(prefix)
  , m_Length(length)
{
  if (length == 0)
  {
    throw std::invalid_argument("The random part of a UID needs at least one character");
  }
}

std::string
UIDGenerator::GetUID()
{
  Registry & registry = GetRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  // sizeof counts the terminating zero, so the indices run 0..35 over the 36 characters.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof(alphabet) - 2);
  // A short random part can run out of identifiers: length 1 allows 36 per prefix. After those are
  // issued, all 1000 draws collide and the call throws.
  for (unsigned int draw = 0; draw < maximumDraws; ++draw)
  {
    std::string uid = m_Prefix;
    for (unsigned int i = 0; i < m_Length; ++i)
    {
      uid += alphabet[pick(registry.engine)];
    }
    if (registry.issued.insert(uid).second)
    {
      return uid;
    }
  }
  throw std::runtime_error("No unused UID with prefix \"" + m_Prefix + "\" and random part length " +
                           std::to_string(m_Length) + " could be found");
}
} // namespace vemo
