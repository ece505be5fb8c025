#ifndef vemoMaskFile_h
#define vemoMaskFile_h

#include <string>

#include "vemoImage.h"

namespace vemo
{
/** A mask (a 3D image whose voxels above 0 are inside) named the way users
 * name one on a command line or in a scene.
 *
 * A segmentation file (SegmentationFile: ".seg.nrrd" or a DICOM
 * segmentation) gives the voxels of one of its segments: the one named after
 * '#' ("case.seg.nrrd#Liver", "seg.dcm#Liver"), else the one named by
 * `segment`, else its only segment. Any other file is read whole by the
 * framework's file loading (IOUtil::ReadImage).
 *
 * Refuses (std::runtime_error naming the file): a segment name for a file
 * that is no segmentation, two different segment names, a segmentation of
 * several segments without a name (the message lists them), a name the file
 * does not have, and whatever file loading refuses. */
class MaskFile
{
public:
  static Image::Pointer
  Read(const std::string & fileName, const std::string & segment = std::string());

  /** The file part of a name that may carry "#SEGMENT": the name itself when
   * it exists, else the part before the first '#' that names an existing
   * file, else the part up to ".seg.nrrd#", else the name. */
  static std::string
  FilePart(const std::string & fileName);
};
} // namespace vemo

#endif
