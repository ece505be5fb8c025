#ifndef vemoHostScene_h
#define vemoHostScene_h

#include <string>

#include "vemoDataStorage.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** Puts the command-line host's data into a data storage the way an
 * interactive host would: nodes with names and the display properties the
 * module gives its data. */
class HostScene
{
public:
  /** Adds a node holding the tree as time step 0 of a vessel tree data object,
   * named after the file (without folder and extension), visible, with the
   * vessel colours computed from the tree. Returns the node. */
  static DataNode::Pointer
  AddVesselTree(DataStorage * storage, const VesselTreeHandle & tree, const std::string & fileName);
};
} // namespace vemo

#endif
