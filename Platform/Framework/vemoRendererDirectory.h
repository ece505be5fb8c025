#ifndef vemoRendererDirectory_h
#define vemoRendererDirectory_h

#include <functional>
#include <string>
#include <vector>

namespace vemo
{
class BaseRenderer;

/** The living renderers by name, for code that reads and writes what belongs
 * to a renderer (a node's per-renderer property lists in scene files) without
 * loading the drawing library.
 *
 * Takes the lookups from the drawing library, which installs them when it
 * loads; gives the renderers of the registered render windows and the
 * renderer of a name. Until the drawing library is loaded no renderer can
 * exist, so both give nothing. */
class RendererDirectory
{
public:
  struct Entry
  {
    const BaseRenderer * renderer = nullptr;
    std::string name;
  };
  struct Lookups
  {
    /** The renderers of the registered render windows, in order of registration. */
    std::function<std::vector<Entry>()> registered;
    /** The first living renderer with the name, or null. */
    std::function<const BaseRenderer *(const std::string &)> byName;
  };

  /** Installs the lookups (the drawing library, once, when it loads). */
  static void
  SetLookups(Lookups lookups);
  /** The renderers of the registered render windows; empty without the drawing library. */
  static std::vector<Entry>
  GetRegisteredRenderers();
  /** The first living renderer with the name; null without the drawing library. */
  static const BaseRenderer *
  GetByName(const std::string & name);
};
} // namespace vemo

#endif
