#ifndef vemoSegmentationNrrdReader_h
#define vemoSegmentationNrrdReader_h

#include <array>
#include <string>
#include <vector>

#include "vemoFileReader.h"
#include "vemoImageSource.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
/** Reads a segmentation file (".seg.nrrd"): a NRRD label image with one or
 * more layers and the segment descriptions segmentation editors write in its
 * key/value fields ("Segment<N>_ID", "_Name", "_LabelValue", "_Layer",
 * "_Color", "_Extent", "_Tags" for N = 0, 1, ...).
 *
 * A file of one layer is a 3D image; a file of several layers is 4D with the
 * layer axis first (kind "list" or "vector"), which the image library reads
 * as components. A segment's voxels are those of its layer whose value is its
 * label value; a segment without "_LabelValue" has 1, one without "_Layer"
 * layer 0.
 *
 * Outputs: one image per segment, in segment order, unsigned 8-bit with 1 in
 * the segment and 0 elsewhere, on the file's geometry. Each output's
 * meta-data dictionary holds the segment's name and colour under
 * DataNodeFactory::NodeNameKey and NodeColorKey, which file loading gives
 * the node. With
 * SetSegmentName only that segment is read.
 *
 * Refuses, with an itk::ExceptionObject naming the file and the fault: a
 * header the framework's header check refuses (see ImageFileHeaderCheck),
 * voxels that are not integers, a dimension other than 3 (after the layer
 * axis), more than MaxSegments segments or layers, a segment field that does
 * not parse (label value outside the voxel type, layer outside the file,
 * colour not three numbers from 0 to 1), two segments with one name, no
 * segment at all, and a segment name that is not in the file (the message
 * lists the names there are). */
class SegmentationNrrdReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(SegmentationNrrdReader, ImageSource);
  vemoNewMacro(Self);

  /** One segment as the file describes it (all fields are used). */
  using Segment = SegmentationFile::Segment;

  /** Far above what an editor writes; a hostile file cannot make the reader
   * scan the image for millions of segments. */
  static constexpr unsigned int MaxSegments = 1024;

  /** True for names ending in ".seg.nrrd" (any case). */
  static bool
  CanReadFile(const std::string & fileName, const std::string & filePrefix, const std::string & filePattern);

  /** Reads only the segment of this name (empty: every segment). */
  itkSetMacro(SegmentName, std::string);
  itkGetConstReferenceMacro(SegmentName, std::string);

  /** The segments the last update found, in file order (all of them, also
   * when one was chosen). */
  const std::vector<Segment> &
  GetSegments() const
  {
    return m_Segments;
  }

  /** The segments a file describes, from its header alone (no voxels are
   * read); throws std::runtime_error naming the file on failure. */
  static std::vector<Segment>
  ReadSegmentList(const std::string & fileName);

  /** The mask of one segment of a file; throws std::runtime_error naming the
   * file on failure. */
  static Image::Pointer
  ReadSegment(const std::string & fileName, const std::string & segmentName);

protected:
  SegmentationNrrdReader() = default;
  ~SegmentationNrrdReader() override = default;
  void
  GenerateData() override;
  void
  PrintSelf(std::ostream & os, itk::Indent indent) const override;

private:
  std::string m_SegmentName;
  std::vector<Segment> m_Segments;
};
} // namespace vemo

#endif
