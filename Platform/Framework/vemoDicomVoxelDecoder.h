#ifndef vemoDicomVoxelDecoder_h
#define vemoDicomVoxelDecoder_h

#include <cstddef>
#include <string>
#include <vector>

#include "vemoDicomFileInfo.h"
#include "vemoPixelType.h"

namespace vemo
{
/** Decodes the voxels of one DICOM file straight into the volume being
 * built: uncompressed voxels (in either byte order) read from where the
 * file's scan found them, all others decoded by the DICOM library (every
 * transfer syntax it decodes: deflate, JPEG, JPEG-LS, JPEG 2000, RLE). Each
 * frame goes to its slice, with its rescale slope and intercept applied, in
 * the volume's voxel type. Of uncompressed voxels only Bits Stored count
 * (the others masked, the sign extended); of decoded ones, a signed value
 * given as Bits Stored bits has its sign extended, and unsigned values
 * beyond Bits Stored (a lossy codec's overshoot) are kept as decoded. When the file's frames are consecutive slices in
 * order (and the volume's voxels at least as large as the stored ones), the
 * library decodes right into the end of their slices and the values are
 * converted in place; otherwise through a buffer of one file.
 *
 * Takes the file, what its scan found (DicomFileInfo) and the target; refuses
 * with an itk::ExceptionObject a file the library cannot decode, or whose
 * decoded size or format differs from its header. The library may stop the
 * process on a damaged file: run Decode in a child process (IsolatedScan)
 * that writes into a shared buffer. */
class DicomVoxelDecoder
{
public:
  struct Target
  {
    void * volume = nullptr;
    PixelType type;
    std::size_t sliceVoxels = 0;
    /** The slice of each frame of the file. */
    std::vector<std::size_t> sliceOfFrame;
  };

  static void
  Decode(const std::string & fileName, const DicomFileInfo & info, const Target & target);

  /** Why the voxels of `info` cannot be read as scalars (several samples,
   * 1-bit or unusual bit depths); empty when they can. */
  static std::string
  FormatFault(const DicomFileInfo & info);

  /** The voxel type of a series stored as `info` says: with one integer
   * rescale (slope and intercept whole numbers) the smallest integer type
   * that holds every rescaled stored value; with no rescale (slope 1,
   * intercept 0) the stored type; float when the rescale varies between
   * slices or is not a whole number. */
  static PixelType
  VoxelType(const DicomFileInfo & info, bool rescaleVaries);
};
} // namespace vemo

#endif
