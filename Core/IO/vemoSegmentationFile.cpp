/*
 * Dispatches segmentation queries by format. A .seg.nrrd name goes to the NRRD reader, otherwise a
 * DICOM segmentation goes to the DICOM reader, and anything else raises a runtime_error naming the
 * file.
 */
#include "vemoSegmentationFile.h"

#include <stdexcept>

#include "vemoDicomSegmentationReader.h"
#include "vemoSegmentationNrrdReader.h"

namespace vemo
{
bool
SegmentationFile::IsSegmentation(const std::string & fileName)
{
  return SegmentationNrrdReader::CanReadFile(fileName, "", "") ||
         DicomSegmentationReader::IsDicomSegmentation(fileName);
}

std::vector<SegmentationFile::Segment>
SegmentationFile::ReadSegmentList(const std::string & fileName)
{
  // The NRRD test comes first and looks only at the file name, so a file named .seg.nrrd is never
  // handed to the DICOM reader.
  if (SegmentationNrrdReader::CanReadFile(fileName, "", ""))
  {
    return SegmentationNrrdReader::ReadSegmentList(fileName);
  }
  if (DicomSegmentationReader::IsDicomSegmentation(fileName))
  {
    return DicomSegmentationReader::ReadSegmentList(fileName);
  }
  throw std::runtime_error(fileName + ": not a segmentation (.seg.nrrd or DICOM segmentation)");
}

Image::Pointer
SegmentationFile::ReadSegment(const std::string & fileName, const std::string & segmentName)
{
  if (SegmentationNrrdReader::CanReadFile(fileName, "", ""))
  {
    return SegmentationNrrdReader::ReadSegment(fileName, segmentName);
  }
  if (DicomSegmentationReader::IsDicomSegmentation(fileName))
  {
    return DicomSegmentationReader::ReadSegment(fileName, segmentName);
  }
  throw std::runtime_error(fileName + ": not a segmentation (.seg.nrrd or DICOM segmentation)");
}
} // namespace vemo
