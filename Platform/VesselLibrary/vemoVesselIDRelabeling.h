#ifndef vemoVesselIDRelabeling_h
#define vemoVesselIDRelabeling_h

#include "vemoAbstractRelabelingRule.h"
#include "vemoIpPic.h"

namespace vemo
{
/** Turns a vessel-id volume (signed 32-bit voxels, as the supplied-tissue
 * classifier makes it) into a label volume in one pass, sharing the voxels
 * among the cores. Background (0) stays 0. */
class VesselIDRelabeling
{
public:
  /** With `inPlace` false: a new descriptor of unsigned 8-bit labels with the
   * id volume's extents, owned by the caller (vemoIpPicFree). With `inPlace`
   * true: the ids are replaced by their labels in the given descriptor, which
   * is returned. Null when the id volume is missing, is not a signed 32-bit
   * volume with voxels, or memory for the labels cannot be had. */
  static vemoIpPicDescriptor *
  relabel(vemoIpPicDescriptor * idVolume, const AbstractRelabelingRule & rule, bool inPlace);

  /** Writes the labels into an existing unsigned 8-bit descriptor with the
   * same number of voxels (e.g. one referring to an image's own memory).
   * False, with `labels` untouched, when either descriptor does not fit. */
  static bool
  relabelInto(const vemoIpPicDescriptor * idVolume, const AbstractRelabelingRule & rule, vemoIpPicDescriptor * labels);
};
} // namespace vemo

#endif
