/*
 * Holds one process-wide pair of lookup functions. Each query calls the installed function, or
 * returns an empty list or null when none is set.
 */
#include "vemoRendererDirectory.h"

#include <utility>

namespace vemo
{
namespace
{
RendererDirectory::Lookups &
InstalledLookups()
{
  // This is a function-local static, so it is built on the first call. SetLookups therefore finds
  // it ready even when it runs during another library's static initialisation.
  static RendererDirectory::Lookups lookups;
  return lookups;
}
} // namespace

void
RendererDirectory::SetLookups(Lookups lookups)
{
  InstalledLookups() = std::move(lookups);
}

std::vector<RendererDirectory::Entry>
RendererDirectory::GetRegisteredRenderers()
{
  const Lookups & lookups = InstalledLookups();
  return lookups.registered ? lookups.registered() : std::vector<Entry>{};
}

const BaseRenderer *
RendererDirectory::GetByName(const std::string & name)
{
  const Lookups & lookups = InstalledLookups();
  return lookups.byName ? lookups.byName(name) : nullptr;
}
} // namespace vemo
