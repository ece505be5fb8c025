#ifndef vemoSegmentationNrrdWriter_h
#define vemoSegmentationNrrdWriter_h

#include <string>

#include "vemoImage.h"
#include "vemoResectionProposalDescriptorProperty.h"

namespace vemo
{
/** Writes a label image as NRRD with one segment description per label in the
 * key/value fields that segmentation editors read: for segment N (0, 1, ...
 * in label order) "Segment<N>_ID", "Segment<N>_Name", "Segment<N>_LabelValue",
 * "Segment<N>_Layer" (0), "Segment<N>_Color" ("r g b", 0 to 1) and
 * "Segment<N>_Extent" ("i0 i1 j0 j1 k0 k1", the voxel index box of the label;
 * "0 -1 0 -1 0 -1" for a label without voxels). The voxels are unsigned 8-bit,
 * gzip-compressed. */
class SegmentationNrrdWriter
{
public:
  /** Throws std::runtime_error naming the file when writing fails or the image
   * is not a 3D unsigned 8-bit image. */
  static void
  Write(const Image * labels, const ResectionProposalDescriptorProperty & descriptor, const std::string & fileName);
};
} // namespace vemo

#endif
