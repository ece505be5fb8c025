#ifndef vemoPhantomData_h
#define vemoPhantomData_h

#include <vector>

#include "vemoImage.h"
#include "vemoPhantomCase.h"
#include "vemoVesselTree.h"

namespace vemo
{
/** The phantom's plain data as framework images and vessel trees. */
class PhantomData
{
public:
  /** A 3D unsigned 8-bit image of one of the volume's masks (liver or tumor),
   * with the volume's origin and spacing and identity direction. */
  static Image::Pointer
  ToImage(const PhantomVolume & volume, const std::vector<std::uint8_t> & mask);

  /** The tree with the same vessels, ids, classifications and child order;
   * every sample becomes a vessel element (positions and diameters as float). */
  static VesselTreeHandle
  ToVesselTree(const PhantomTree & tree);
};
} // namespace vemo

#endif
