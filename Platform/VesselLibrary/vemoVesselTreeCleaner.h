#ifndef vemoVesselTreeCleaner_h
#define vemoVesselTreeCleaner_h

#include <cstddef>

#include "vemoVesselTree.h"

namespace vemo
{
/** Base of the cleaners that remove vessels of little use (for instance side
 * branches that skeletonization leaves behind) from a vessel tree. A cleaner
 * changes the tree it is given in place; callers that must keep the original
 * clean a deep copy (VesselTreeTools::Clone). */
class VesselTreeCleaner
{
public:
  virtual ~VesselTreeCleaner();

  /** Removes vessels from `tree` in place and returns how many vessels were
   * removed. A null handle or an empty tree is left alone (0). */
  virtual std::size_t
  clean(const VesselTreeHandle & tree) = 0;

protected:
  VesselTreeCleaner() = default;
  VesselTreeCleaner(const VesselTreeCleaner &) = default;
  VesselTreeCleaner &
  operator=(const VesselTreeCleaner &) = default;
};
} // namespace vemo

#endif
