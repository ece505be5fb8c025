#ifndef vemoDicomFileInfo_h
#define vemoDicomFileInfo_h

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vemo
{
/** What one frame of a DICOM image file says about its place: position and
 * orientation (from the file's top level, or from its functional groups
 * for an enhanced multi-frame file), pixel spacing and rescale. */
struct DicomFrameInfo
{
  bool hasPosition = false;
  std::array<double, 3> position{ { 0, 0, 0 } };
  bool hasOrientation = false;
  std::array<double, 6> orientation{ { 1, 0, 0, 0, 1, 0 } };
  bool hasSpacing = false;
  std::array<double, 2> spacing{ { 1, 1 } }; ///< between columns (x), between rows (y)
  double slope = 1.0;
  double intercept = 0.0;
};

/** The facts the DICOM series reader needs of one file, as plain data: what
 * a child process that scanned the file sends to the reader (Encode, Decode),
 * so that the reader never hands the file to the DICOM library itself.
 *
 * Takes nothing; Decode refuses (returns false on) bytes that are not a
 * complete encoding. */
struct DicomFileInfo
{
  std::string sopClassUid;
  std::string seriesUid;
  std::string transferSyntaxUid;
  std::string imageType;
  std::string patientName;
  std::string patientId;
  std::string tilt; ///< Gantry/Detector Tilt (0018,1120) as written; empty when absent
  /** The file holds pixel data (7FE0,0010) at its top level. */
  bool hasPixels = false;
  unsigned int rows = 0;
  unsigned int columns = 0;
  unsigned int samplesPerPixel = 1;
  unsigned int bitsAllocated = 0;
  unsigned int bitsStored = 0;
  unsigned int highBit = 0;
  unsigned int pixelRepresentation = 0;
  unsigned int numberOfFrames = 1;
  /** Frames placed by functional groups (an enhanced multi-frame file). */
  bool functionalGroups = false;
  /** One per frame. */
  std::vector<DicomFrameInfo> frames;
  /** Uncompressed pixel data that holds every byte it needs: where its
   * value starts in the file (0: compressed, deflated or at fault) and
   * whether its words are big endian. */
  std::uint64_t rawPixelOffset = 0;
  bool bigEndian = false;
  /** Why the pixel data cannot be read as it is (cut short, fragments
   * missing); empty when it holds what the header declares. */
  std::string pixelDataFault;
  /** A DICOMDIR: the Referenced File IDs (0004,1500) of its records, with
   * their components joined by '/', as written. */
  bool isDirectory = false;
  std::vector<std::string> referencedFiles;

  std::string
  Encode() const;
  bool
  Decode(const std::string & bytes);
};
} // namespace vemo

#endif
