// libFuzzer target for the tree stream reader: whatever the bytes, reading
// either gives a tree or stops with TreeStreamError; it never crashes, hangs or
// leaks. A tree that was read is written, read and written again, and both
// texts must agree; its deep copy has as many nodes.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "vemoVesselTree.h"
#include "vemoVesselTreeTools.h"

namespace
{
std::string
write(const vemo::VesselTreeHandle & tree)
{
  std::ostringstream os;
  os << tree;
  return os.str();
}
} // namespace

extern "C" int
LLVMFuzzerTestOneInput(const std::uint8_t * data, std::size_t size)
{
  const std::size_t registered = vemo::arBase::counter.size();
  {
    std::istringstream is(std::string(reinterpret_cast<const char *>(data), size));
    vemo::VesselTreeHandle tree;
    try
    {
      is >> tree;
    }
    catch (const vemo::TreeStreamError &)
    {
      if (tree)
      {
        std::abort(); // a failed read hands out no tree
      }
    }
    if (tree)
    {
      const std::string text = write(tree);
      std::istringstream again(text);
      vemo::VesselTreeHandle back;
      again >> back; // throws (and so fails the run) when the writer's text is unreadable
      if (write(back) != text || back->count() != tree->count() ||
          vemo::VesselTreeTools::Clone(back)->count() != tree->count())
      {
        std::abort();
      }
    }
  }
  if (vemo::arBase::counter.size() != registered)
  {
    std::abort(); // a handle outlived its tree
  }
  return 0;
}
