#ifndef vemoDicomSegmentationReader_h
#define vemoDicomSegmentationReader_h

#include <string>
#include <vector>

#include "vemoFileReader.h"
#include "vemoImageSource.h"
#include "vemoSegmentationFile.h"

namespace vemo
{
/** Reads a DICOM segmentation object (SOP class 1.2.840.10008.5.1.4.1.1.66.4,
 * binary or fractional; frames of 8 bits may be compressed in any transfer
 * syntax the DICOM library decodes) as a segmentation.
 *
 * Segments come from the Segment Sequence: the segment number is the label
 * value, the Segment Label the name (as UTF-8, see Utf8Text; "Segment N" when empty; a label that an
 * earlier segment already has gets " (N)" appended, N the segment number),
 * the Recommended Display CIELab Value the colour (DicomLabColor; grey
 * without one). Every segment is a layer of its own, as segments may
 * overlap.
 *
 * Frames come from the Per-frame Functional Groups: Segment Identification
 * names the segment, Plane Position places the frame, Plane Orientation and
 * Pixel Measures (per frame, else shared) give its axes and pixel spacing.
 * Frame data of one bit is packed least significant bit first, continuously
 * across frames; a fractional frame is inside where its value is at least
 * half the Maximum Fractional Value.
 *
 * Outputs: one image per segment (or only the one of SetSegmentName), in
 * segment order, unsigned 8-bit with 1 inside, on a grid of the segment's
 * own frames: their axes and pixel spacing, slices along the normal from the
 * lowest to the highest frame position, the slice spacing that of the frame
 * positions (Spacing Between Slices when the positions are whole multiples
 * of it), slices no frame covers empty, frames at one position merged. A
 * segment without frames gets one empty slice on the plane of the file's
 * first frame. Each output's meta-data dictionary holds the segment's name
 * and colour (DataNodeFactory::NodeNameKey, NodeColorKey) and the patient's
 * name and ID (PatientInfo::NameKey, IdKey).
 *
 * Refuses, with an itk::ExceptionObject naming the file and the fault: files
 * the DICOM library cannot read, other SOP classes, compressed frames of one
 * bit, a
 * voxel layout other than one sample of 1 bit (or 8 bits), a segmentation
 * type other than BINARY or FRACTIONAL, a fractional segmentation without a
 * positive Maximum Fractional Value, no segments, two segments of one
 * number, fewer per-frame descriptions than frames (more are ignored, with
 * a warning in the log), frames naming a segment the file does not
 * describe, frames without position, orientation or pixel spacing,
 * non-finite or degenerate geometry, frames of one segment with different
 * axes or spacing, off the normal of their plane or unevenly spaced, pixel
 * data shorter than the frames need, more than ImageFileHeaderCheck::MaxVoxelBytes
 * of 8-bit frames, more than
 * ImageFileHeaderCheck::MaxVoxelBytes of voxels for a segment, and a
 * segment name that is not in the file (the message lists the names).
 *
 * The DICOM library stops the process on some damaged files and allocates
 * what a header declares: it reads the file only in child processes
 * (IsolatedScan), one for the header and one for the frames, which send back
 * the segments, grids and the frames' pixel data; a child that is stopped,
 * or grows beyond a margin plus eight times the file plus three times the
 * frame data the header declares, refuses the file. */
class DicomSegmentationReader
  : public ImageSource
  , public FileReader
{
public:
  vemoClassMacro(DicomSegmentationReader, ImageSource);
  vemoNewMacro(Self);

  using Segment = SegmentationFile::Segment;

  static constexpr const char * SopClassUID = "1.2.840.10008.5.1.4.1.1.66.4";

  /** Far above what a segmentation holds; a hostile file cannot make the
   * reader build millions of segments. */
  static constexpr unsigned int MaxSegments = 1024;

  /** True for a regular file with the DICOM preamble whose file meta
   * information names the segmentation storage class (only the header is
   * read, without the DICOM library). */
  static bool
  IsDicomSegmentation(const std::string & fileName);

  /** Same as IsDicomSegmentation(fileName), for file loading. */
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

  /** The segments a file describes, from its header (no frames are read);
   * throws std::runtime_error naming the file on failure. */
  static std::vector<Segment>
  ReadSegmentList(const std::string & fileName);

  /** The mask of one segment of a file; throws std::runtime_error naming the
   * file on failure. */
  static Image::Pointer
  ReadSegment(const std::string & fileName, const std::string & segmentName);

protected:
  DicomSegmentationReader() = default;
  ~DicomSegmentationReader() override = default;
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
