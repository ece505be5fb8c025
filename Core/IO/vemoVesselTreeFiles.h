#ifndef vemoVesselTreeFiles_h
#define vemoVesselTreeFiles_h

#include <string>
#include <vector>

#include "vemoVesselTree.h"

namespace vemo
{
/** Reading and writing a vessel tree file in any registered format, for
 * hosts that hold a tree rather than a data node. Formats are found through
 * the framework's file loading (DataNodeFactory's readers) and the
 * FileWriterRegistry, by file name; RegisterHXFileIOFactories() is called
 * first. Failures throw std::runtime_error with one line of text that names
 * the file. */
class VesselTreeFiles
{
public:
  /** The tree of a file (time step 0 of the vessel tree data its reader
   * gives). Refuses a missing file, a file no reader accepts, a reader's
   * failure and a file that holds something other than a vessel tree (such as
   * a surface ".vtp"). */
  static VesselTreeHandle
  Read(const std::string & fileName);

  /** Writes the tree with the registered writer of its extension. */
  static void
  Write(const VesselTreeHandle & tree, const std::string & fileName);

  /** True when a registered writer writes vessel trees to this file name. */
  static bool
  CanWrite(const std::string & fileName);

  /** The extensions registered writers write vessel trees to. */
  static std::vector<std::string>
  GetWritableExtensions();
};
} // namespace vemo

#endif
