#ifndef vemoSegmentationFile_h
#define vemoSegmentationFile_h

#include <array>
#include <string>
#include <vector>

#include "vemoImage.h"

namespace vemo
{
/** The one place that knows which files are segmentations (files of named
 * segments) and reads them: ".seg.nrrd" (SegmentationNrrdReader) and DICOM
 * segmentation objects (DicomSegmentationReader).
 *
 * Takes a file name (without "#SEGMENT"; see MaskFile). Gives the segments a
 * file describes and the mask (3D unsigned 8-bit, 1 inside) of one of them,
 * carrying its name and colour for file loading (DataNodeFactory::NodeNameKey,
 * NodeColorKey). Refuses, with std::runtime_error naming the file, files of
 * other kinds and whatever the format's reader refuses. */
class SegmentationFile
{
public:
  /** One segment as a file describes it. */
  struct Segment
  {
    /** The file's identifier of the segment (".seg.nrrd": "Segment<N>_ID";
     * DICOM: the segment number as text). */
    std::string id;
    std::string name;
    /** The voxel value of the segment in its layer (DICOM: the segment number). */
    long long labelValue = 1;
    /** Segments of different layers may overlap (DICOM: every segment is a
     * layer of its own). */
    unsigned int layer = 0;
    /** sRGB, 0 to 1. */
    std::array<double, 3> color{ { 0.5, 0.5, 0.5 } };
    /** ".seg.nrrd" only: "i0 i1 j0 j1 k0 k1" as written; empty when the file has none. */
    std::vector<long long> extent;
    /** ".seg.nrrd" only: the segment's tags as written. */
    std::string tags;
  };

  /** True for a ".seg.nrrd" name and for a DICOM file of the segmentation
   * storage class (its header says so; nothing else is read). */
  static bool
  IsSegmentation(const std::string & fileName);

  /** The segments the file describes, in file order, without reading voxels. */
  static std::vector<Segment>
  ReadSegmentList(const std::string & fileName);

  /** The mask of the segment of this name. */
  static Image::Pointer
  ReadSegment(const std::string & fileName, const std::string & segmentName);
};
} // namespace vemo

#endif
