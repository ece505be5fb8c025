#ifndef vemoImageSummary_h
#define vemoImageSummary_h

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "vemoImage.h"

namespace vemo
{
/** What `vemohx info` shows of an image file, for text and JSON alike.
 *
 * Of() takes an image: voxel type, size, spacing, origin and direction
 * (time step 0), and the value range of every voxel of every time step
 * over the finite values only: NaN voxels are counted in nanCount, infinite
 * ones in infiniteCount, and neither moves the range; an image without a
 * finite voxel has no range (hasRange false). OfFile() reads a file the way
 * every command reads a mask (MaskFile: any image format, a DICOM series, a
 * segment of a segmentation, "FILE#SEGMENT") and adds the segments a
 * segmentation file describes (SegmentationFile) and the files of a DICOM
 * folder the reader skipped; without a segment name a segmentation is
 * summarised by its first segment. Refuses what
 * MaskFile refuses (std::runtime_error naming the file).
 *
 * ToText() gives one "name: value" line per field ("NaN voxels: N" and
 * "infinite voxels: N" only when N > 0; "value range: none" without a finite
 * voxel; the skipped files' summary line when a DICOM reader skipped some,
 * passed on in the image's meta-data dictionary), ToJson() one JSON object with every field ("valueRange": null
 * without a finite voxel; "nanCount", "infiniteCount", "segments" and
 * "skippedFiles" always, possibly empty). */
struct ImageSummary
{
  struct Segment
  {
    std::string name;
    long long labelValue = 1;
    unsigned int layer = 0;
    std::array<double, 3> color{ { 0.5, 0.5, 0.5 } };
  };
  /** A file of a DICOM folder that was not read, and why. */
  struct SkippedFile
  {
    std::string file;
    std::string reason;
  };

  std::string voxelType;
  std::vector<unsigned int> size;
  std::array<double, 3> spacing{ { 1, 1, 1 } };
  std::array<double, 3> origin{ { 0, 0, 0 } };
  /** Row by row; the columns are the axes. */
  std::array<double, 9> direction{ { 1, 0, 0, 0, 1, 0, 0, 0, 1 } };
  bool hasRange = false;
  double minimum = 0.0;
  double maximum = 0.0;
  std::uint64_t nanCount = 0;
  std::uint64_t infiniteCount = 0;
  std::vector<Segment> segments;
  std::vector<SkippedFile> skippedFiles;
  /** One line: how many files were skipped and why (DicomSeriesReader); empty when none were. */
  std::string skippedSummary;

  static ImageSummary
  Of(const Image * image);

  static ImageSummary
  OfFile(const std::string & fileName, const std::string & segment = std::string());

  std::string
  ToText() const;
  std::string
  ToJson() const;
};
} // namespace vemo

#endif
