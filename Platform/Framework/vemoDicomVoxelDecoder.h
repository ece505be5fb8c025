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
 * beyond Bits Stored (a lossy codec's overshoot) are kept as decoded.
 * Uncompressed voxels are read a piece of 128 KiB at a time and converted
 * from there into their slices, so that the volume's memory is written
 * once. Decoded ones: when the file's frames are consecutive slices in order
 * (and the volume's voxels at least as large as the stored ones), the
 * library decodes right into the end of their slices and the values are
 * converted in place; otherwise through a buffer of one file.
 *
 * Integer voxels saturate at the limits of their type, and the decode gives
 * the range of the rescaled values, so that the caller can tell whether the
 * type held them (Holds) and, when not, which type does (TypeOfRange).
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

  /** The smallest and largest rescaled value a decode gave, before they
   * were fitted into an integer voxel type (none for float voxels). */
  struct Range
  {
    bool any = false;
    double minimum = 0.0;
    double maximum = 0.0;

    void
    Add(double low, double high);
    void
    Add(const Range & other);
    /** As bytes for a child process to send, and back (false on bytes that are no range). */
    std::string
    Encode() const;
    bool
    Decode(const std::string & bytes);
  };

  /** Decodes the file into the target; gives the range of its rescaled values. */
  static Range
  Decode(const std::string & fileName, const DicomFileInfo & info, const Target & target);

  /** Why the voxels of `info` cannot be read as scalars (several samples,
   * 1-bit or unusual bit depths); empty when they can. */
  static std::string
  FormatFault(const DicomFileInfo & info);

  /** The voxel type to decode a series stored as `info` says into, before
   * its values are seen. Float when the rescale varies between slices or is
   * no whole number; with no rescale (slope 1, intercept 0) the stored type;
   * with one whole rescale the smallest integer type that holds every
   * rescaled value the stored bits can give, unless that takes more bytes
   * than the stored words (and two): then the integer type of that size,
   * signed when a rescaled value can be negative, because scanners store
   * 12-bit values in 16 bits and mark all 16 as stored (an unsigned word
   * with intercept -1024 would otherwise need 32 bits). Whether the values
   * fit is known only after decoding: see Holds and TypeOfRange. */
  static PixelType
  VoxelType(const DicomFileInfo & info, bool rescaleVaries);

  /** True when every value of the range fits the voxel type (always for float types and for no range). */
  static bool
  Holds(const PixelType & type, const Range & range);

  /** The smallest integer type that holds the range (unsigned before signed
   * of the same size); double when none does. */
  static PixelType
  TypeOfRange(const Range & range);
};
} // namespace vemo

#endif
